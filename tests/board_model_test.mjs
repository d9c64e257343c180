// The board's model without a browser: what the retained topics make of a printer, and the
// order that puts trouble first. Run by node's test runner.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {compareKeys, condition, Plant, raised, sortKey} from '../board/plant.js';

const CUTTER = '9FB14D87-6D7E-482C-A5C6-2C82EB087F28';
const DOOR = 'EE95874F-B16C-4AF3-829B-0AB9B5C838C4';
const CLEANING = 'DEC2E92E-F5E7-4E61-A0BF-560E490AE22F';

function fault(guid, since) {
  return {name: `fault ${guid}`, guid, state: 'Active', title: `title ${guid}`, raised_since: since};
}

// A printer as its host leaves it on the broker: status, link, summary and records.
function printer(plant, id, {status = 'online', link = 'connected', faults = [], maintenance = [],
  answered = {}} = {}) {
  plant.take(`printers/${id}/status`, status);
  plant.take(`printers/${id}/printer`, link);
  plant.take(`printers/${id}/summary`, JSON.stringify({faults, maintenance}));
  for (const entry of [...faults, ...maintenance]) {
    plant.take(`printers/${id}/errors/${entry.guid}`, JSON.stringify({name: entry.name,
      guid: entry.guid, active: true, state: 'Active', title: entry.title, since: entry.raised_since,
      answers: ['OK', 'Reactivate'], answered: answered[entry.guid] || null}));
  }
}

test('trouble comes first: down, unanswered faults oldest first, answered faults, reminders, the rest', () => {
  const plant = new Plant('printers');
  printer(plant, 'a-clear');
  printer(plant, 'b-reminder', {maintenance: [fault(CLEANING, '2026-12-14T08:00:00.000Z')]});
  printer(plant, 'c-answered', {faults: [fault(CUTTER, '2026-12-14T07:00:00.000Z')],
    answered: {[CUTTER]: {answer: 'OK', by: 'night shift'}}});
  printer(plant, 'd-new-fault', {faults: [fault(CUTTER, '2026-12-14T10:00:00.000Z')]});
  printer(plant, 'e-old-fault', {faults: [fault(DOOR, '2026-12-14T09:00:00.000Z')]});
  printer(plant, 'f-killed', {status: 'offline'});
  printer(plant, 'g-stopped', {link: 'unresponsive'});
  printer(plant, 'h-off', {link: 'unreachable', faults: [fault(CUTTER, '2026-12-14T06:00:00.000Z')]});
  const order = [...plant.printers.values()].sort((x, y) => compareKeys(sortKey(x), sortKey(y)))
    .map((p) => p.id);
  assert.deepEqual(order, ['f-killed', 'g-stopped', 'h-off', 'e-old-fault', 'd-new-fault',
    'c-answered', 'b-reminder', 'a-clear']);
});

test('the word a printer shows', () => {
  const cases = [
    // status, link, shown
    ['online', 'connected', 'connected'],
    ['offline', 'connected', 'unreachable'],
    ['online', 'unresponsive', 'unresponsive'],
    ['online', 'reconnecting', 'reconnecting'],
    ['online', 'unreachable', 'unreachable'],
    ['offline', 'unresponsive', 'unreachable'],
  ];
  for (const [status, link, shown] of cases) {
    const plant = new Plant('printers');
    printer(plant, 'p', {status, link});
    assert.equal(condition(plant.printers.get('p')), shown, `${status} + ${link}`);
  }
});

test('a raised error carries its record\'s answer; one put away by its answer still stands, a cleared one does not', () => {
  const plant = new Plant('site-a/printers');
  plant.take('site-a/printers/p/status', 'online');
  plant.take('site-a/printers/p/summary', JSON.stringify({faults: [fault(DOOR, '2026-12-14T09:00:00.000Z')]}));
  plant.take(`site-a/printers/p/errors/${DOOR}`, JSON.stringify({guid: DOOR, active: true,
    state: 'Active', title: 'Door open', answered: {answer: 'Reactivate', by: 'day shift'}}));
  // OK on an error that acts on no answer leaves it active but out of the summary.
  plant.take(`site-a/printers/p/errors/${CUTTER}`, JSON.stringify({guid: CUTTER, active: true,
    state: 'OK', name: 'Sensor cutter cannot find home', title: 'Cutter jammed',
    since: '2026-12-14T08:00:00.000Z', answered: {answer: 'OK', by: 'night shift'}}));
  // A cleared one keeps its retained record, which must not put it back on the board.
  plant.take(`site-a/printers/p/errors/${CLEANING}`, JSON.stringify({guid: CLEANING, active: false,
    standing: false, alarm: 'cleared', state: 'Inactive', name: 'Cutter Maintenance reminder',
    title: 'Clean the cutter', since: '2026-12-14T07:00:00.000Z',
    answered: {answer: 'OK', by: 'night shift'}}));
  const errors = raised(plant.printers.get('p'));
  assert.deepEqual(errors.map((e) => [e.title, e.answered.by]),
    [['Cutter jammed', 'night shift'], ['Door open', 'day shift']]);
});

test('messages it does not read change nothing, and a retired printer goes', () => {
  const plant = new Plant('printers');
  assert.equal(plant.take('other/p/status', 'online'), null);
  assert.equal(plant.take('printers/p/events', '{}'), null);
  assert.equal(plant.printers.size, 0);
  plant.take('printers/p/status', 'online');
  plant.take('printers/p/summary', 'not json');
  assert.equal(plant.printers.get('p').summary, null);
  assert.equal(plant.take('printers/p/status', ''), 'p');
  assert.equal(plant.printers.size, 0);
});
