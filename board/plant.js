// What the retained topics say of every printer under one prefix, and the order that puts
// trouble first. Plain data, no DOM: one entry per printer, bounded by the three topics a
// host publishes that the page reads (status, link, summary); the summary carries every
// standing error with its texts, its answers and who acknowledged it.
import {readSummary} from './summary.js';

const LINKS = new Set(['connecting', 'connected', 'unresponsive', 'reconnecting', 'unreachable']);
const DOWN_LINKS = new Set(['unreachable', 'unresponsive', 'reconnecting']);
export const HOST_OFFLINE = 'host offline';

export class Plant {
  // warn(line) hears of every message the page cannot read (console.warn in the page).
  constructor(prefix, warn = () => {}) {
    this.prefix = prefix;
    this.warn = warn;
    this.printers = new Map();
  }

  // The subscriptions for every printer: presence, link and what stands.
  topics() {
    const p = this.prefix;
    return [`${p}/+/status`, `${p}/+/printer`, `${p}/+/summary`];
  }

  // Takes one message; returns the printer id it changed, or null.
  take(topic, text) {
    if (!topic.startsWith(this.prefix + '/')) return null;
    const levels = topic.slice(this.prefix.length + 1).split('/');
    if (levels.length !== 2 || !['status', 'printer', 'summary'].includes(levels[1])) return null;
    const [id, kind] = levels;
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
      printer = {id, status: null, link: null, errors: null, problem: ''};
      this.printers.set(id, printer);
    }
    if (kind === 'status') {
      printer.status = text === 'online' || text === 'offline' ? text : null;
      if (!printer.status && text !== '') this.warn(`${topic}: unreadable status ${JSON.stringify(text)}`);
    } else if (kind === 'printer') {
      printer.link = LINKS.has(text) ? text : null;
      if (!printer.link && text !== '') this.warn(`${topic}: unreadable link word ${JSON.stringify(text)}`);
    } else if (text === '') {
      printer.errors = null;
      printer.problem = '';
    } else {
      const read = readSummary(text);
      printer.errors = read.errors || null;
      printer.problem = read.problem || '';
      if (read.problem) this.warn(`${topic}: the summary is unreadable: ${read.problem}`);
    }
    return id;
  }
}

// The word a printer's row shows: its host gone, or its link.
export function condition(printer) {
  if (printer.status === 'offline') return HOST_OFFLINE;
  return printer.link || 'unknown';
}

export function isDown(printer) {
  return printer.status === 'offline' || DOWN_LINKS.has(printer.link);
}

// The standing errors, oldest first; empty while the summary is unknown or unreadable.
export function standing(printer) {
  return [...(printer.errors || [])].sort((a, b) => a.raisedAt - b.raisedAt);
}

export const isFault = (e) => e.kind === 'fault';
export const isUnacknowledgedFault = (e) => e.kind === 'fault' && e.alarm === 'unacknowledged';
export const isReminder = (e) => e.kind === 'maintenance_reminder';

// What the header counts of one printer.
export function counts(printer, errors = standing(printer)) {
  return {
    down: isDown(printer) ? 1 : 0,
    faults: errors.filter(isFault).length,
    unacknowledged: errors.filter(isUnacknowledgedFault).length,
    reminders: errors.filter(isReminder).length,
  };
}

// Why this printer cannot be answered now, in words; '' when it can. brokerLost is when the
// page lost the broker ("10:42:07"), or ''.
export function answerBlock(printer, brokerLost = '') {
  if (brokerLost) return `No connection to the broker since ${brokerLost}: no answer can be sent.`;
  if (!printer) return 'The printer is gone from the broker.';
  if (printer.status === 'offline') return 'The printer\'s host is offline: nobody is there to apply an answer.';
  if (printer.link !== 'connected') {
    return `The printer is ${printer.link || 'of unknown link'}: its host applies answers only while the link is connected.`;
  }
  return '';
}

// What the list sorts by: a rank and within it a time. Down first; then a summary that cannot
// be read; faults with an unacknowledged one, the oldest unacknowledged first; faults all
// acknowledged; due reminders; the rest, by id.
export function sortKey(printer, errors = standing(printer)) {
  if (isDown(printer)) return [0, 0, printer.id];
  if (printer.problem) return [1, 0, printer.id];
  const open = errors.filter(isUnacknowledgedFault);
  if (open.length) return [2, open[0].raisedAt, printer.id];
  const faults = errors.filter(isFault);
  if (faults.length) return [3, faults[0].raisedAt, printer.id];
  if (errors.length) return [4, errors[0].raisedAt, printer.id];
  return [5, 0, printer.id];
}

export function compareKeys(a, b) {
  if (a[0] !== b[0]) return a[0] - b[0];
  if (a[1] !== b[1]) return a[1] - b[1];
  return a[2] < b[2] ? -1 : a[2] > b[2] ? 1 : 0;
}

// The text a filter is matched against: id, link and every standing error with who
// acknowledged it.
export function searchText(printer, errors = standing(printer)) {
  const parts = [printer.id, condition(printer)];
  for (const error of errors) {
    parts.push(error.title, error.name, error.alarm);
    if (error.acknowledged) parts.push(error.acknowledged.label, error.acknowledged.by);
  }
  return parts.join(' ').toLowerCase();
}

// How an error's acknowledgement reads: "unacknowledged", "acknowledged, OK by night shift".
export function alarmText(error) {
  const a = error.acknowledged;
  if (!a) return error.kind === 'fault' ? 'unacknowledged' : 'due';
  return `acknowledged, ${a.label} by ${a.by || 'someone unnamed'}`;
}
