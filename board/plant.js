// What the retained topics say of every printer under one prefix, and the order that puts
// trouble first. Plain data, no DOM: one entry per printer, bounded by the topics a host
// publishes (status, link, summary, 24 records).

const DOWN_LINKS = new Set(['unreachable', 'unresponsive', 'reconnecting']);

export class Plant {
  constructor(prefix) {
    this.prefix = prefix;
    this.printers = new Map();
  }

  // The subscriptions for every printer: presence, link and what is raised, three retained
  // messages a printer.
  topics() {
    const p = this.prefix;
    return [`${p}/+/status`, `${p}/+/printer`, `${p}/+/summary`];
  }

  // A printer's 24 records, wanted once something is raised on it (who answered, the words
  // each error takes): most printers of a plant stand clear, and their records would be 90% of
  // what a page reads at start.
  recordTopic(id) {
    return `${this.prefix}/${id}/errors/+`;
  }

  hasRaised(id) {
    const summary = this.printers.get(id)?.summary;
    return Boolean(summary && ((summary.faults || []).length || (summary.maintenance || []).length));
  }

  // Takes one message; returns the printer id it changed, or null.
  take(topic, text) {
    if (!topic.startsWith(this.prefix + '/')) return null;
    const levels = topic.slice(this.prefix.length + 1).split('/');
    const id = levels[0];
    const kind = levels.length === 2 && ['status', 'printer', 'summary'].includes(levels[1]) ? levels[1]
      : levels.length === 3 && levels[1] === 'errors' ? 'record' : null;
    if (!kind) return null;
    let printer = this.printers.get(id);
    if (text === '') {
      // An empty retained message deletes: a retired printer's topics go one by one.
      if (!printer) return null;
      if (kind === 'status') {
        this.printers.delete(id);
        return id;
      }
    }
    if (!printer) {
      printer = {id, status: null, link: null, summary: null, records: new Map()};
      this.printers.set(id, printer);
    }
    if (kind === 'status') printer.status = text;
    else if (kind === 'printer') printer.link = text;
    else if (kind === 'summary') printer.summary = parse(text);
    else {
      const record = parse(text);
      if (record) printer.records.set(levels[2], record);
      else printer.records.delete(levels[2]);
    }
    return id;
  }
}

function parse(text) {
  try {
    const value = JSON.parse(text);
    return value && typeof value === 'object' ? value : null;
  } catch {
    return null;
  }
}

// The word that says whether a printer can be trusted now: its host gone, or its link not up.
export function condition(printer) {
  if (printer.status === 'offline') return 'unreachable';
  if (printer.link && DOWN_LINKS.has(printer.link)) return printer.link;
  if (printer.status === null && printer.link === null) return 'unknown';
  return printer.link || 'unknown';
}

export function isDown(printer) {
  const word = condition(printer);
  return word !== 'connected' && word !== 'unknown';
}

// The raised errors of a printer, each with its record, its kind and since when it stands.
// The summary says what is raised and of what kind; the record adds the answer.
export function raised(printer) {
  const summary = printer.summary;
  const out = [];
  const add = (entry, kind) => {
    const record = printer.records.get(entry.guid) || {};
    out.push({
      guid: entry.guid,
      kind,
      name: entry.name,
      title: record.title || entry.title || entry.name,
      body: record.body || entry.body || '',
      remedy: record.remedy || entry.remedy || '',
      since: Date.parse(entry.raised_since || record.since) || 0,
      answers: Array.isArray(record.answers) ? record.answers : [],
      answered: record.answered || null,
      state: entry.state,
    });
  };
  if (summary) {
    for (const entry of summary.faults || []) add(entry, 'fault');
    for (const entry of summary.maintenance || []) add(entry, 'reminder');
  }
  // An answer that does not clear its error puts it away from the summary; it still stands.
  const listed = new Set(out.map((e) => e.guid));
  for (const [guid, record] of printer.records) {
    if (!record.active || listed.has(guid)) continue;
    const kind = /maintenance reminder/i.test(record.name || '') ? 'reminder' : 'fault';
    add({guid, name: record.name, state: record.state, raised_since: record.since}, kind);
  }
  out.sort((a, b) => a.since - b.since);
  return out;
}

// What the list sorts by: a rank (down, faults, reminders, the rest) and within it a time.
// Faults with an unanswered one go first, the oldest unanswered first.
export function sortKey(printer, errors = raised(printer)) {
  if (isDown(printer)) return [0, 0, printer.id];
  const faults = errors.filter((e) => e.kind === 'fault');
  if (faults.length) {
    const open = faults.filter((e) => !e.answered);
    if (open.length) return [1, open[0].since, printer.id];
    return [2, faults[0].since, printer.id];
  }
  if (errors.length) return [3, errors[0].since, printer.id];
  return [4, 0, printer.id];
}

export function compareKeys(a, b) {
  if (a[0] !== b[0]) return a[0] - b[0];
  if (a[1] !== b[1]) return a[1] - b[1];
  return a[2] < b[2] ? -1 : a[2] > b[2] ? 1 : 0;
}

// The text a filter is matched against: id, link and every raised error with who answered.
export function searchText(printer, errors = raised(printer)) {
  const parts = [printer.id, condition(printer)];
  for (const error of errors) {
    parts.push(error.title, error.name);
    if (error.answered) parts.push(error.answered.answer, error.answered.by || '');
  }
  return parts.join(' ').toLowerCase();
}
