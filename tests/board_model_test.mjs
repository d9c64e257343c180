// The board's model without a browser: what the retained topics make of a printer, the order
// that puts trouble first, what it counts, when answers are blocked, and what it refuses to
// read. Summaries are shaped as hosts publish them. Run by node's test runner.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {answerBlock, compareKeys, condition, counts, Plant, searchText, sortKey, standing} from '../board/plant.js';
import {localTime} from '../board/format.js';

const CUTTER = '9FB14D87-6D7E-482C-A5C6-2C82EB087F28';
const DOOR = 'EE95874F-B16C-4AF3-829B-0AB9B5C838C4';
const CLEANING = 'DEC2E92E-F5E7-4E61-A0BF-560E490AE22F';
const OK_AND_CHECK = [{answer: 'OK', label: 'OK'}, {answer: 'Reactivate', label: 'Check again'}];

// A summary entry as a host writes it; acknowledged, when given, is who answered.
function entry(guid, raisedAt, {kind = 'fault', acknowledged = null, title = `title ${guid}`,
  name = `name ${guid}`, offered = kind === 'fault' ? OK_AND_CHECK : [{answer: 'OK', label: 'OK'}]} = {}) {
  return {name, guid, state: acknowledged ? acknowledged.answer : 'Active', parameters: [], title,
    body: 'What happened.', remedy: 'What to do.', raised_since: raisedAt, kind,
    alarm: acknowledged ? 'acknowledged' : 'unacknowledged', raised_at: raisedAt,
    acknowledged: acknowledged && {label: acknowledged.answer, source: 'mqtt', comment: '', id: '',
      at: '2026-12-14T11:00:00.000Z', ...acknowledged},
    offered};
}

function summaryOf(faults = [], maintenance = []) {
  const standingFaults = faults.length;
  const open = faults.filter((f) => f.alarm === 'unacknowledged');
  return {faults_raised: open.length, maintenance_due: maintenance.length, printer_link: 'connected',
    newest: null, faults_standing: standingFaults, faults_unacknowledged: open.length,
    oldest_unacknowledged_since: open.length ? open[open.length - 1].raised_at : null,
    faults, maintenance};
}

// A printer as its host leaves it on the broker: status, link and summary.
function printer(plant, id, {status = 'online', link = 'connected', faults = [], maintenance = []} = {}) {
  plant.take(`${plant.prefix}/${id}/status`, status);
  plant.take(`${plant.prefix}/${id}/printer`, link);
  plant.take(`${plant.prefix}/${id}/summary`, JSON.stringify(summaryOf(faults, maintenance)));
  return plant.printers.get(id);
}

test('trouble comes first: down, unreadable, unacknowledged faults oldest first, acknowledged faults, reminders, the rest', () => {
  const plant = new Plant('printers');
  printer(plant, 'a-clear');
  printer(plant, 'b-reminder', {maintenance: [entry(CLEANING, '2026-12-14T08:00:00.000Z', {kind: 'maintenance_reminder'})]});
  printer(plant, 'c-acknowledged', {faults: [entry(CUTTER, '2026-12-14T07:00:00.000Z',
    {acknowledged: {answer: 'OK', by: 'night shift'}})]});
  printer(plant, 'd-new-fault', {faults: [entry(CUTTER, '2026-12-14T10:00:00.000Z')]});
  // Its newer fault is unacknowledged; its older one is acknowledged and does not count for
  // the order.
  printer(plant, 'e-newer-fault', {faults: [entry(DOOR, '2026-12-14T10:30:00.000Z'),
    entry(CUTTER, '2026-12-14T05:00:00.000Z', {acknowledged: {answer: 'OK', by: 'x'}})]});
  printer(plant, 'f-killed', {status: 'offline'});
  printer(plant, 'g-stopped', {link: 'unresponsive'});
  printer(plant, 'h-off', {link: 'unreachable', faults: [entry(CUTTER, '2026-12-14T06:00:00.000Z')]});
  printer(plant, 'i-garbled');
  plant.take('printers/i-garbled/summary', '{"faults": []}');
  const order = [...plant.printers.values()].sort((x, y) => compareKeys(sortKey(x), sortKey(y)))
    .map((p) => p.id);
  assert.deepEqual(order, ['f-killed', 'g-stopped', 'h-off', 'i-garbled', 'd-new-fault', 'e-newer-fault',
    'c-acknowledged', 'b-reminder', 'a-clear']);
});

test('the word a printer shows: a host gone is not a printer gone', () => {
  const cases = [
    // status, link, shown
    ['online', 'connected', 'connected'],
    ['offline', 'connected', 'host offline'],
    ['offline', 'unreachable', 'host offline'],
    ['online', 'unresponsive', 'unresponsive'],
    ['online', 'reconnecting', 'reconnecting'],
    ['online', 'unreachable', 'unreachable'],
    ['online', 'not-a-link-word', 'unknown'],
  ];
  for (const [status, link, shown] of cases) {
    const plant = new Plant('printers');
    assert.equal(condition(printer(plant, 'p', {status, link})), shown, `${status} + ${link}`);
  }
});

test('answers are blocked, with the reason, unless broker, host and printer link are all there', () => {
  const cases = [
    // status, link, broker lost at, the reason holds
    ['online', 'connected', '', null],
    ['online', 'connected', '10:42:07', 'since 10:42:07'],
    ['offline', 'connected', '', 'host is offline'],
    ['online', 'unresponsive', '', 'printer is unresponsive'],
    ['online', 'reconnecting', '', 'printer is reconnecting'],
    ['online', 'connecting', '', 'printer is connecting'],
  ];
  for (const [status, link, lost, reason] of cases) {
    const plant = new Plant('printers');
    const why = answerBlock(printer(plant, 'p', {status, link}), lost);
    if (reason === null) assert.equal(why, '', `${status} + ${link}`);
    else assert.match(why, new RegExp(reason), `${status} + ${link} + ${lost}`);
  }
});

test('an acknowledged fault stays, with who answered and its age from when it was raised', () => {
  const plant = new Plant('site-a/printers');
  const p = printer(plant, 'p', {faults: [
    entry(DOOR, '2026-12-14T09:00:00.000Z'),
    entry(CUTTER, '2026-12-14T08:00:00.000Z', {title: 'Cutter jammed',
      acknowledged: {answer: 'OK', by: 'night shift', comment: 'blade swapped', at: '2026-12-14T08:30:00.000Z'}}),
  ]});
  const errors = standing(p);
  assert.deepEqual(errors.map((e) => [e.title, e.alarm, e.acknowledged?.by ?? null]),
    [['Cutter jammed', 'acknowledged', 'night shift'], [`title ${DOOR}`, 'unacknowledged', null]]);
  // Raised at 08:00, not at the answer's 08:30.
  assert.equal(errors[0].raisedAt, Date.parse('2026-12-14T08:00:00.000Z'));
  assert.equal(errors[0].acknowledged.comment, 'blade swapped');
  assert.match(searchText(p), /night shift/);
});

test('what is offered and what is counted come from the host\'s words, not from the names', () => {
  const plant = new Plant('printers');
  // A fault whose name sounds like a reminder is a fault; a reminder offers what its host says.
  const p = printer(plant, 'p', {
    faults: [entry(CUTTER, '2026-12-14T08:00:00.000Z', {name: 'Cutter Maintenance reminder'}),
      entry(DOOR, '2026-12-14T08:01:00.000Z', {acknowledged: {answer: 'Reactivate', label: 'Check again', by: 'a'}})],
    maintenance: [entry(CLEANING, '2026-12-14T07:00:00.000Z', {kind: 'maintenance_reminder'})]});
  assert.deepEqual(counts(p), {down: 0, faults: 2, unacknowledged: 1, reminders: 1});
  const byGuid = new Map(standing(p).map((e) => [e.guid, e]));
  assert.deepEqual(byGuid.get(CLEANING).offered, [{answer: 'OK', label: 'OK'}]);
  assert.deepEqual(byGuid.get(CUTTER).offered, OK_AND_CHECK);
  assert.equal(byGuid.get(CUTTER).kind, 'fault');
});

test('a summary it cannot read is unreadable, with the reason told, never a made-up value', () => {
  const good = () => summaryOf([entry(CUTTER, '2026-12-14T08:00:00.000Z')]);
  const cases = [
    // what is wrong, the summary, a phrase of the reason
    ['not JSON', 'not json', /no JSON/],
    ['a list', '[]', /no JSON object/],
    ['no faults', JSON.stringify({maintenance: []}), /"faults" is missing/],
    ['no raise time', (() => { const s = good(); s.faults[0].raised_at = null; return JSON.stringify(s); })(), /raised_at/],
    ['a raise time that is no time', (() => { const s = good(); s.faults[0].raised_at = 'yesterday'; return JSON.stringify(s); })(), /raised_at/],
    ['no kind', (() => { const s = good(); delete s.faults[0].kind; return JSON.stringify(s); })(), /kind/],
    ['a reminder among the faults', (() => { const s = good(); s.faults[0].kind = 'maintenance_reminder'; return JSON.stringify(s); })(), /kind/],
    ['a cleared error standing', (() => { const s = good(); s.faults[0].alarm = 'cleared'; return JSON.stringify(s); })(), /alarm/],
    ['acknowledged without who', (() => { const s = good(); s.faults[0].alarm = 'acknowledged'; return JSON.stringify(s); })(), /acknowledged/],
    ['no offered answers', (() => { const s = good(); delete s.faults[0].offered; return JSON.stringify(s); })(), /offered/],
    ['an offered answer without its label', (() => { const s = good(); s.faults[0].offered = [{answer: 'OK'}]; return JSON.stringify(s); })(), /offered\[0\]/],
  ];
  for (const [what, text, reason] of cases) {
    const told = [];
    const plant = new Plant('printers', (line) => told.push(line));
    plant.take('printers/p/status', 'online');
    plant.take('printers/p/summary', text);
    const p = plant.printers.get('p');
    assert.match(p.problem, reason, what);
    assert.equal(p.errors, null, what);
    assert.deepEqual(standing(p), [], what);
    assert.equal(told.length, 1, what);
    assert.match(told[0], /^printers\/p\/summary: the summary is unreadable: /, what);
    // A good one mends it.
    plant.take('printers/p/summary', JSON.stringify(good()));
    assert.equal(p.problem, '', what);
    assert.equal(standing(p).length, 1, what);
  }
});

test('messages it does not read change nothing, and a retired printer goes', () => {
  const plant = new Plant('printers');
  assert.equal(plant.take('other/p/status', 'online'), null);
  assert.equal(plant.take('printers/p/events', '{}'), null);
  assert.equal(plant.take(`printers/p/errors/${CUTTER}`, '{}'), null);
  assert.equal(plant.printers.size, 0);
  plant.take('printers/p/status', 'online');
  assert.equal(plant.take('printers/p/status', ''), 'p');
  assert.equal(plant.printers.size, 0);
});

test('journal times are shown in local time with the zone', () => {
  const zone = process.env.TZ;
  try {
    const cases = [
      ['Europe/Berlin', '2026-12-14T10:42:07.123Z', '2026-12-14 11:42:07 UTC+01:00'],
      ['Europe/Berlin', '2026-07-01T23:30:00.000Z', '2026-07-02 01:30:00 UTC+02:00'],
      ['America/New_York', '2026-12-14T02:00:00.000Z', '2026-12-13 21:00:00 UTC-05:00'],
      ['Asia/Kolkata', '2026-12-14T10:00:00.000Z', '2026-12-14 15:30:00 UTC+05:30'],
      ['UTC', '2026-12-14T10:42:07.000Z', '2026-12-14 10:42:07 UTC'],
    ];
    for (const [tz, iso, shown] of cases) {
      process.env.TZ = tz;
      assert.equal(localTime(Date.parse(iso)), shown, tz);
    }
  } finally {
    if (zone === undefined) delete process.env.TZ;
    else process.env.TZ = zone;
  }
});
