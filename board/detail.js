// One printer's detail: each standing error as the touch screen shows it (title, body, remedy),
// the answers the screen offers for it, the results of this page's answers, and the printer's
// history. Everything is changed in place, so that a focused button or a screen reader's place
// survives the messages that keep coming.
import {el, setAttribute, setClass, setText, syncChildren} from './dom.js';
import {localTime, seconds, zoneName} from './format.js';
import {drawAge} from './list.js';
import {alarmText, condition, standing} from './plant.js';

export class Detail {
  // actions: answer(id, guid, word, comment) and history(id, limit) return promises of the
  // host's reply; blocked(printer) says why answers cannot go now, or ''; asOf() is when the
  // page lost the broker, or null.
  constructor(dialog, plant, actions) {
    this.dialog = dialog;
    this.plant = plant;
    this.actions = actions;
    this.id = null;
    this.results = [];
    this.history = {loading: false, again: false};
    this.$ = (id) => dialog.querySelector('#' + id);
    this.$('detail-close').addEventListener('click', () => dialog.close());
    this.$('history-load').addEventListener('click', () => this.loadHistory());
    dialog.addEventListener('close', () => { this.id = null; });
  }

  open(id) {
    if (this.id !== id) {
      this.results = [];
      this.$('detail-comment').value = '';
      this.$('history').hidden = true;
      this.$('history-rows').replaceChildren();
      setText(this.$('history-status'), 'Asking the host for its journal…');
    }
    this.id = id;
    this.draw();
    if (!this.dialog.open) this.dialog.showModal();
    this.loadHistory();
  }

  // Called with the printers that changed. The history is read again too: an answer or a
  // clear is in the journal before the host publishes its summary.
  changed(ids) {
    if (this.id === null || !ids.has(this.id)) return;
    this.draw();
    if (this.plant.printers.has(this.id)) this.loadHistory();
  }

  // Something that blocks answers or freezes ages changed (the broker, the account).
  refresh() {
    if (this.id !== null) this.draw();
  }

  draw() {
    const printer = this.plant.printers.get(this.id);
    setText(this.$('detail-title'), `Printer ${this.id}`);
    setText(this.$('detail-link'), linkLine(printer));
    // A gone host's errors are its last word: greyed, as the list shows them.
    this.dialog.classList.toggle('host-gone', printer?.status === 'offline');
    const why = this.actions.blocked(printer);
    this.why = why;
    const whyNode = this.$('detail-why');
    setText(whyNode, why);
    whyNode.hidden = !why;
    const errors = printer ? standing(printer) : [];
    const none = this.$('detail-none');
    setText(none, printer?.problem ? `The host's summary is unreadable: ${printer.problem}`
      : printer?.errors ? 'Nothing is standing.' : 'Nothing heard of its errors yet.');
    none.hidden = errors.length > 0;
    const asOf = this.actions.asOf();
    syncChildren(this.$('detail-errors'), errors, (e) => e.guid, (e) => this.createCard(e),
      (node, e) => this.drawCard(node, e, printer, asOf));
    syncChildren(this.$('detail-results'), this.results, (r) => r.label,
      () => el('li'), (node, r) => { setClass(node, r.kind); setText(node, r.text); });
  }

  createCard(error) {
    const card = el('article', {className: 'error', dataGuid: error.guid},
      el('h4', {className: 'title'}),
      el('p', {className: 'meta'}, el('span', {className: 'kind'}), ', raised ',
        el('span', {className: 'age'}), el('span', {className: 'ago'}), '; ', el('span', {className: 'alarm'})),
      el('p', {className: 'comment'}),
      el('p', {className: 'body'}),
      el('p', {className: 'remedy'}),
      el('div', {className: 'answers', role: 'group'}));
    return card;
  }

  drawCard(card, error, printer, asOf) {
    card.error = error;
    setClass(card, `error ${error.kind} ${error.alarm}`);
    setText(card.querySelector('.title'), error.title);
    setText(card.querySelector('.kind'), error.kind === 'fault' ? 'Fault' : 'Maintenance reminder');
    const hostGone = printer.status === 'offline';
    drawAge(card.querySelector('.age'), error.raisedAt, hostGone, asOf, 'at ');
    setText(card.querySelector('.ago'), hostGone ? '' : ' ago');
    const a = error.acknowledged;
    setText(card.querySelector('.alarm'), a ? `${alarmText(error)} (${a.source})` : alarmText(error));
    const comment = card.querySelector('.comment');
    setText(comment, a && a.comment ? `Comment: ${a.comment}` : '');
    comment.hidden = !(a && a.comment);
    setText(card.querySelector('.body'), error.body);
    setText(card.querySelector('.remedy'), error.remedy);
    const group = card.querySelector('.answers');
    setAttribute(group, 'aria-label', `Answers to ${error.title}`);
    syncChildren(group, error.offered, (o) => o.answer, (o) => {
      const button = el('button', {type: 'button', dataWord: o.answer});
      // The card's error as it stands when pressed, not as it stood when the button was made.
      button.addEventListener('click', () => this.answer(card.error, o.answer));
      return button;
    }, (button, o) => {
      setText(button, o.label);
      // aria-disabled rather than disabled: the button keeps the focus, and says why.
      setAttribute(button, 'aria-disabled', this.why ? 'true' : null);
      setAttribute(button, 'aria-describedby', this.why ? 'detail-why' : null);
    });
  }

  async answer(error, word) {
    if (this.why) return;
    const id = this.id;
    const option = error.offered.find((o) => o.answer === word);
    const input = this.$('detail-comment');
    // Each answer has its own comment: what was typed goes with this one only.
    const comment = input.value.trim();
    input.value = '';
    const label = `${option ? option.label : word} to ${error.title}`;
    this.note(label, 'pending', comment ? `sent with the comment "${comment}"` : 'sent');
    try {
      const result = await this.actions.answer(id, error.guid, word, comment);
      if (result.taken) this.note(label, 'taken', 'taken');
      else this.note(label, 'refused', `refused: ${result.reason}`);
    } catch (problem) {
      this.note(label, 'refused', `refused: ${problem.message}`);
    }
  }

  // The newest result of each answer first; a few are enough to see what happened.
  note(label, kind, outcome) {
    const others = this.results.filter((r) => r.label !== label);
    this.results = [{label, kind, text: `${label}: ${outcome}`}, ...others].slice(0, 10);
    if (this.id !== null) this.draw();
  }

  // One request at a time; asked again meanwhile, it goes once more when the reply is in.
  async loadHistory() {
    if (this.plant.printers.get(this.id)?.status === 'offline') {
      setText(this.$('history-status'), 'The host is offline: nobody is there to read its journal.');
      this.$('history').hidden = true;
      return;
    }
    if (this.history.loading) {
      this.history.again = true;
      return;
    }
    this.history.loading = true;
    this.history.again = false;
    const id = this.id;
    const status = this.$('history-status');
    const table = this.$('history');
    const limit = Math.min(100, Math.max(1, Number(this.$('history-limit').value) || 20));
    if (table.hidden) setText(status, 'Asking the host for its journal…');
    try {
      const reply = await this.actions.history(id, limit);
      if (this.id !== id) return;
      if (!reply.ok) {
        setText(status, `The host refused: ${reply.reason}`);
        table.hidden = true;
        return;
      }
      const problem = historyProblem(reply);
      if (problem) {
        console.warn(`the history of ${id} is unreadable: ${problem}`);
        setText(status, `The host's history is unreadable: ${problem}`);
        table.hidden = true;
        return;
      }
      syncChildren(this.$('history-rows'), reply.occurrences, (o) => String(o.id),
        () => el('tr', {}, ...HISTORY_CELLS.map(() => el('td'))),
        (row, o) => HISTORY_CELLS.forEach((cell, i) => setText(row.cells[i], cell(o))));
      table.hidden = false;
      const count = reply.occurrences.length;
      setText(status, `${count} occurrence${count === 1 ? '' : 's'}, oldest first` +
        (reply.truncated ? ' (older ones left out)' : '') + `; times in ${zoneName()}`);
    } catch (problem) {
      if (this.id === id) setText(status, `No history: ${problem.message}`);
    } finally {
      this.history.loading = false;
      if (this.history.again && this.id !== null) this.loadHistory();
    }
  }
}

function linkLine(printer) {
  if (!printer) return 'Gone from the broker.';
  if (printer.status === 'offline') {
    return 'Host offline: the errors below are the last its host published; whether they still stand is not known.';
  }
  return `Host ${printer.status || 'not heard of'}; printer link ${condition(printer)}.`;
}

const time = (value) => (typeof value === 'string' ? localTime(Date.parse(value)) : '');

// The history's columns, as the cards speak: the card's title, the button's label, local times.
const HISTORY_CELLS = [
  (o) => String(o.id), (o) => time(o.raised), (o) => o.title, (o) => o.answer_label ?? '',
  (o) => o.source ?? '', (o) => o.by ?? '', (o) => o.comment ?? '', (o) => seconds(o.to_answer_s),
  (o) => time(o.cleared), (o) => seconds(o.to_clear_s),
];

function historyProblem(reply) {
  if (!Array.isArray(reply.occurrences)) return '"occurrences" is no list';
  for (const [i, o] of reply.occurrences.entries()) {
    if (!o || typeof o !== 'object') return `occurrence ${i} is no object`;
    if (typeof o.title !== 'string') return `occurrence ${i} has no title`;
    if (!('answer_label' in o)) return `occurrence ${i} has no answer_label`;
    if (!Number.isFinite(Date.parse(o.raised))) return `occurrence ${i} has no raise time`;
  }
  return '';
}
