// The list of printers: one row per printer, built once and changed in place when its printer
// changes, put in order (trouble first) after every batch of messages.
import {el, setAttribute, setClass, setText, syncChildren} from './dom.js';
import {age, clock, when} from './format.js';
import {alarmText, compareKeys, condition, counts, isDown, isFault, isUnacknowledgedFault,
  searchText, sortKey, standing} from './plant.js';

export class PrinterList {
  constructor(plant, body, onOpen) {
    this.plant = plant;
    this.body = body;
    this.onOpen = onOpen;
    this.rows = new Map();
    this.filter = '';
    // When the page lost the broker (ms), or null while what it shows is live.
    this.asOf = null;
  }

  // Changes the rows of the printers named, then orders and filters all of them; returns the
  // header's counts.
  update(changed) {
    for (const id of changed) {
      const printer = this.plant.printers.get(id);
      let entry = this.rows.get(id);
      if (!printer) {
        if (entry) entry.row.remove();
        this.rows.delete(id);
        continue;
      }
      if (!entry) {
        entry = {row: this.create(id)};
        this.rows.set(id, entry);
      }
      const errors = standing(printer);
      this.draw(entry.row, printer, errors);
      // What the order, the filter and the counts need, worked out once per change.
      Object.assign(entry, {key: sortKey(printer, errors), text: searchText(printer, errors),
        counts: counts(printer, errors)});
    }
    const order = [...this.rows.values()].sort((a, b) => compareKeys(a.key, b.key));
    let previous = null;
    for (const entry of order) {
      entry.row.hidden = this.filter !== '' && !entry.text.includes(this.filter);
      const expected = previous ? previous.nextElementSibling : this.body.firstElementChild;
      if (expected !== entry.row) {
        if (previous) previous.after(entry.row);
        else this.body.prepend(entry.row);
      }
      previous = entry.row;
    }
    const total = {printers: order.length, down: 0, faults: 0, unacknowledged: 0, reminders: 0};
    for (const entry of order) {
      for (const key of ['down', 'faults', 'unacknowledged', 'reminders']) total[key] += entry.counts[key];
    }
    return total;
  }

  setFilter(text) {
    this.filter = text.trim().toLowerCase();
    this.update([]);
  }

  // asOf: when the page lost the broker, or null once it is back. Every row says so, and the
  // ages stop where they stood then.
  setStale(asOf) {
    this.asOf = asOf;
    this.body.classList.toggle('stale', asOf !== null);
    for (const {row} of this.rows.values()) {
      const mark = row.querySelector('.asof');
      setText(mark, asOf === null ? '' : `as of ${clock(asOf)}`);
      mark.hidden = asOf === null;
    }
    tickAges(this.body, asOf ?? Date.now());
  }

  create(id) {
    const open = el('button', {type: 'button', className: 'open', text: id, 'aria-label': `${id}: details`});
    open.addEventListener('click', () => this.onOpen(id));
    const mark = el('span', {className: 'asof', text: this.asOf === null ? '' : `as of ${clock(this.asOf)}`});
    mark.hidden = this.asOf === null;
    return el('tr', {dataPrinter: id},
      el('th', {scope: 'row'}, open),
      el('td', {}, el('span', {className: 'link'}), ' ', mark),
      el('td', {}, el('ul', {className: 'errors'})));
  }

  draw(row, printer, errors) {
    const word = condition(printer);
    const kind = isDown(printer) ? 'down' : printer.problem ? 'unreadable'
      : errors.some(isUnacknowledgedFault) ? 'fault' : errors.some(isFault) ? 'acknowledged'
        : errors.length ? 'reminder' : 'ok';
    setClass(row, `printer ${kind}${printer.status === 'offline' ? ' stale' : ''}`);
    const link = row.querySelector('.link');
    setText(link, word);
    setAttribute(link, 'data-word', word);
    const items = errors.length ? errors
      : [{guid: printer.problem ? '-unreadable' : printer.errors ? '-none' : '-unknown'}];
    syncChildren(row.querySelector('ul.errors'), items, (e) => e.guid, createLine,
      (node, e) => drawLine(node, e, printer, this.asOf));
  }
}

const NOTES = {'-none': 'nothing standing', '-unreadable': 'summary unreadable',
  '-unknown': 'nothing heard of its errors yet'};

function createLine(error) {
  if (error.guid in NOTES) return el('li', {className: `note${error.guid}`, text: NOTES[error.guid]});
  return el('li', {}, el('span', {className: 'title'}), ' ', el('span', {className: 'age'}), ' ',
    el('span', {className: 'alarm'}));
}

function drawLine(node, error, printer, asOf) {
  if (error.guid in NOTES) return;
  setClass(node, `${error.kind} ${error.alarm}`);
  setText(node.querySelector('.title'), error.title);
  drawAge(node.querySelector('.age'), error.raisedAt, printer.status === 'offline', asOf);
  setText(node.querySelector('.alarm'), alarmText(error));
}

// An age that ticks; or, where the host is gone and nothing says whether the error still
// stands, the time it was raised, after lead ("raised ").
export function drawAge(node, raisedAt, hostGone, asOf, lead = 'raised ') {
  setAttribute(node, 'data-raised', String(raisedAt));
  setAttribute(node, 'data-frozen', hostGone);
  setText(node, hostGone ? `${lead}${when(raisedAt)}` : age((asOf ?? Date.now()) - raisedAt));
}

// Ages tick: only their text changes, once a second, counted to now or to when the page lost
// the broker.
export function tickAges(root, reference) {
  for (const node of root.querySelectorAll('.age[data-raised]:not([data-frozen])')) {
    setText(node, age(reference - Number(node.dataset.raised)));
  }
}
