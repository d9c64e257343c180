// One printer's detail: each raised error as the touch screen shows it (title, body, remedy),
// its answer buttons, the results of this page's answers, and the printer's history.
import {el} from './dom.js';
import {age, seconds} from './format.js';
import {condition, raised} from './plant.js';

export class Detail {
  // answer(id, guid, word, comment) and history(id, limit) return promises of the host's reply;
  // watch(id) has the printer's records read.
  constructor(dialog, plant, actions) {
    this.dialog = dialog;
    this.plant = plant;
    this.actions = actions;
    this.id = null;
    this.readOnly = '';
    this.results = [];
    this.$ = (id) => dialog.querySelector('#' + id);
    this.$('detail-close').addEventListener('click', () => dialog.close());
    this.$('history-load').addEventListener('click', () => this.loadHistory());
    dialog.addEventListener('close', () => { this.id = null; });
  }

  open(id) {
    this.id = id;
    this.actions.watch(id);
    this.results = [];
    this.draw();
    if (!this.dialog.open) this.dialog.showModal();
    this.loadHistory();
  }

  // Called with the printers that changed; redraws when this one is among them.
  changed(ids) {
    if (this.id !== null && ids.has(this.id)) this.draw();
  }

  setReadOnly(why) {
    this.readOnly = why;
    if (this.id !== null) this.draw();
  }

  draw() {
    const printer = this.plant.printers.get(this.id);
    this.$('detail-title').textContent = `Printer ${this.id}`;
    this.$('detail-link').textContent = printer
      ? `Host ${printer.status || 'not heard of'}, printer ${condition(printer)}` : 'Gone from the broker';
    const box = this.$('detail-errors');
    box.replaceChildren();
    const errors = printer ? raised(printer) : [];
    if (!errors.length) box.append(el('p', {text: 'Nothing is raised.'}));
    for (const error of errors) box.append(this.errorCard(error));
    if (this.readOnly) box.append(el('p', {className: 'why', text: this.readOnly}));
    const log = el('ul', {className: 'results', 'aria-live': 'polite'});
    for (const line of this.results) log.append(el('li', {className: line.kind, text: line.text}));
    box.append(log);
  }

  errorCard(error) {
    const buttons = el('div', {className: 'answers', role: 'group', 'aria-label': `Answers to ${error.title}`});
    for (const word of error.answers) {
      const button = el('button', {type: 'button', text: word === 'Reactivate' ? 'Check again' : word,
        dataWord: word, disabled: Boolean(this.readOnly), title: this.readOnly || false});
      button.addEventListener('click', () => this.answer(error, word));
      buttons.append(button);
    }
    const answered = error.answered
      ? `${error.answered.answer} by ${error.answered.by || 'someone unnamed'} (${error.answered.source})`
      : 'unanswered';
    return el('article', {className: `error ${error.kind}`, dataGuid: error.guid},
      el('h4', {text: error.title}),
      el('p', {className: 'meta'}, `${error.kind === 'fault' ? 'Fault' : 'Reminder'}, raised `,
        el('span', {className: 'age', dataSince: String(error.since), text: age(Date.now() - error.since)}),
        ` ago; ${answered}`),
      el('p', {className: 'body', text: error.body}),
      el('p', {className: 'remedy', text: error.remedy}),
      buttons);
  }

  async answer(error, word) {
    const id = this.id;
    const comment = this.$('detail-comment').value;
    const label = `${word} to ${error.title}`;
    this.note(label, 'pending', 'sent');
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

  async loadHistory() {
    const id = this.id;
    const status = this.$('history-status');
    const table = this.$('history');
    const limit = Math.min(100, Math.max(1, Number(this.$('history-limit').value) || 20));
    status.textContent = 'Asking the host for its journal…';
    try {
      const reply = await this.actions.history(id, limit);
      if (this.id !== id) return;
      if (!reply.ok) {
        status.textContent = `The host refused: ${reply.reason}`;
        table.hidden = true;
        return;
      }
      const rows = this.$('history-rows');
      rows.replaceChildren(...reply.occurrences.map(historyRow));
      table.hidden = false;
      const count = reply.occurrences.length;
      status.textContent = `${count} occurrence${count === 1 ? '' : 's'}, oldest first` +
        (reply.truncated ? ' (older ones left out)' : '');
    } catch (problem) {
      if (this.id === id) status.textContent = `No history: ${problem.message}`;
    }
  }
}

function historyRow(o) {
  const cells = [String(o.id), o.raised, o.error, o.answer ?? '', o.source ?? '', o.by ?? '',
    seconds(o.to_answer_s), o.cleared ?? '', seconds(o.to_clear_s)];
  return el('tr', {}, ...cells.map((text) => el('td', {text})));
}
