// A host's summary (PREFIX/ID/summary), read strictly: either every standing error with what
// the board shows of it, or why it cannot be read. A field that is missing or of the wrong
// kind makes the whole summary unreadable rather than a guess on the screen.

const RFC3339_UTC = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?Z$/;
const KINDS = {faults: 'fault', maintenance: 'maintenance_reminder'};
const STANDING_ALARMS = new Set(['unacknowledged', 'acknowledged']);

class Unreadable extends Error {}

function need(condition, problem) {
  if (!condition) throw new Unreadable(problem);
}

const isString = (v) => typeof v === 'string';

function time(value, what) {
  need(isString(value) && RFC3339_UTC.test(value), `${what} is no RFC 3339 UTC time: ${JSON.stringify(value)}`);
  const ms = Date.parse(value);
  need(Number.isFinite(ms), `${what} is no time: ${JSON.stringify(value)}`);
  return ms;
}

function entry(value, list, index) {
  const at = `${list}[${index}]`;
  need(value && typeof value === 'object', `${at} is no object`);
  for (const key of ['guid', 'name', 'title', 'body', 'remedy', 'state']) {
    need(isString(value[key]), `${at}.${key} is missing or no text`);
  }
  need(value.kind === KINDS[list], `${at}.kind is ${JSON.stringify(value.kind)}, not "${KINDS[list]}"`);
  need(STANDING_ALARMS.has(value.alarm),
    `${at}.alarm is ${JSON.stringify(value.alarm)}, not "unacknowledged" or "acknowledged"`);
  const raisedAt = time(value.raised_at, `${at}.raised_at`);
  need(Array.isArray(value.offered), `${at}.offered is no list`);
  const offered = value.offered.map((o, i) => {
    need(o && isString(o.answer) && isString(o.label), `${at}.offered[${i}] lacks its answer or label`);
    return {answer: o.answer, label: o.label};
  });
  let acknowledged = null;
  if (value.alarm === 'acknowledged') {
    const a = value.acknowledged;
    need(a && typeof a === 'object', `${at} is acknowledged but its "acknowledged" is ${JSON.stringify(a)}`);
    for (const key of ['answer', 'label', 'source', 'by', 'comment']) {
      need(isString(a[key]), `${at}.acknowledged.${key} is missing or no text`);
    }
    acknowledged = {answer: a.answer, label: a.label, source: a.source, by: a.by, comment: a.comment,
      at: time(a.at, `${at}.acknowledged.at`)};
  } else {
    need(value.acknowledged === null, `${at} is unacknowledged but carries "acknowledged"`);
  }
  return {guid: value.guid, name: value.name, kind: value.kind, title: value.title, body: value.body,
    remedy: value.remedy, alarm: value.alarm, raisedAt, acknowledged, offered};
}

// {errors: [...]} with every standing error, faults then reminders, each as the summary has
// them; or {problem: '...'}.
export function readSummary(text) {
  try {
    let value;
    try {
      value = JSON.parse(text);
    } catch (error) {
      throw new Unreadable(`no JSON (${error.message})`);
    }
    need(value && typeof value === 'object' && !Array.isArray(value), 'no JSON object');
    const errors = [];
    for (const list of Object.keys(KINDS)) {
      need(Array.isArray(value[list]), `"${list}" is missing or no list`);
      value[list].forEach((v, i) => errors.push(entry(v, list, i)));
    }
    return {errors};
  } catch (error) {
    if (error instanceof Unreadable) return {problem: error.message};
    throw error;
  }
}
