// The list of printers: one row per printer, kept and only redrawn when its printer changed,
// put in order (trouble first) after every batch of messages.
import {el} from './dom.js';
import {age} from './format.js';
import {compareKeys, condition, isDown, raised, searchText, sortKey} from './plant.js';

export class PrinterList {
  constructor(plant, body, onOpen) {
    this.plant = plant;
    this.body = body;
    this.onOpen = onOpen;
    this.rows = new Map();
    this.filter = '';
  }

  // Redraws the rows of the printers named, then orders and filters all of them.
  update(changed) {
    for (const id of changed) {
      const printer = this.plant.printers.get(id);
      const old = this.rows.get(id);
      if (!printer) {
        if (old) old.row.remove();
        this.rows.delete(id);
        continue;
      }
      const errors = raised(printer);
      const row = this.draw(printer, errors);
      if (old) old.row.replaceWith(row);
      // What the order, the filter and the counts need, worked out once per change.
      this.rows.set(id, {row, key: sortKey(printer, errors), text: searchText(printer, errors),
        down: isDown(printer) ? 1 : 0, faults: errors.filter((e) => e.kind === 'fault').length,
        unanswered: errors.filter((e) => !e.answered).length});
    }
    const order = [...this.rows.values()].sort((a, b) => compareKeys(a.key, b.key));
    let previous = null;
    for (const entry of order) {
      entry.row.hidden = this.filter !== '' && !entry.text.includes(this.filter);
      const expected = previous ? previous.nextSibling : this.body.firstChild;
      if (expected !== entry.row) {
        if (previous) previous.after(entry.row);
        else this.body.prepend(entry.row);
      }
      previous = entry.row;
    }
    const counts = {printers: order.length, down: 0, faults: 0, unanswered: 0};
    for (const entry of order) {
      counts.down += entry.down;
      counts.faults += entry.faults;
      counts.unanswered += entry.unanswered;
    }
    return counts;
  }

  setFilter(text) {
    this.filter = text.trim().toLowerCase();
    this.update([]);
  }

  draw(printer, errors) {
    const word = condition(printer);
    const kind = isDown(printer) ? 'down' : errors.some((e) => e.kind === 'fault') ? 'fault'
      : errors.length ? 'reminder' : 'ok';
    const open = el('button', {type: 'button', className: 'open', text: printer.id,
      'aria-label': `${printer.id}: details`});
    open.addEventListener('click', () => this.onOpen(printer.id));
    const list = el('ul', {className: 'errors'});
    for (const error of errors) list.append(errorLine(error));
    if (!errors.length) list.append(el('li', {className: 'none', text: 'nothing raised'}));
    return el('tr', {className: `printer ${kind}`, dataPrinter: printer.id},
      el('th', {scope: 'row'}, open),
      el('td', {}, el('span', {className: `link ${word}`, text: word})),
      el('td', {}, list));
  }
}

export function errorLine(error) {
  const answer = error.answered
    ? el('span', {className: 'answered',
      text: `${error.answered.answer}${error.answered.by ? ' by ' + error.answered.by : ''}`})
    : el('span', {className: 'unanswered', text: 'unanswered'});
  return el('li', {className: error.kind},
    el('span', {className: 'title', text: error.title}), ' ',
    el('span', {className: 'age', dataSince: String(error.since), text: age(Date.now() - error.since)}),
    ' ', answer);
}

// Ages tick: only their text changes, once a second.
export function tickAges(root) {
  const now = Date.now();
  for (const node of root.querySelectorAll('.age[data-since]')) {
    node.textContent = age(now - Number(node.dataset.since));
  }
}
