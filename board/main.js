// The board: connects to the broker over WebSockets with MQTT 5, keeps the plant's state from
// the retained topics and draws it. Settings come from the address:
//   ?prefix=printers  the topic levels in front of the printer ids
//   &broker=ws://host:port/  the broker, by default the server that served this page
// The build maps it to the package's own browser build (dist/mqtt.esm.js).
import mqtt from 'mqtt';
import {Detail} from './detail.js';
import {setText} from './dom.js';
import {clock} from './format.js';
import {PrinterList, tickAges} from './list.js';
import {answerBlock, Plant} from './plant.js';
import {Requests} from './requests.js';

const params = new URLSearchParams(location.search);
const prefix = params.get('prefix') || 'printers';
const brokerUrl = params.get('broker') ||
  `${location.protocol === 'https:' ? 'wss' : 'ws'}://${location.host}/mqtt`;
const clientId = `vorel-board-${Math.random().toString(36).slice(2, 12)}`;
// Replies come back outside the prefix (hosts refuse response topics under it), one topic per
// printer: the broker lets each host write only its own (packaging/mosquitto/vorel-board.acl).
const replies = `vorel-board/${clientId}/replies`;
const replyTopic = (id) => `${replies}/${id}`;
// A probe answer to a printer id no host has: the broker's PUBACK says whether this account
// may answer, and nothing reaches a printer either way.
const probeTopic = `${prefix}/vorel-board-probe/answer`;
// How long after the broker took the subscriptions an empty plant means an empty prefix: its
// retained messages follow the acknowledgement at once.
const EMPTY_AFTER_MS = 1500;

const $ = (id) => document.getElementById(id);
const plant = new Plant(prefix, (line) => console.warn(`vorel-board: ${line}`));
const changed = new Set();
let client = null;
let requests = null;
// When the page lost the broker, or null while what it shows is live.
let brokerLost = null;
// What the broker lets this account do: unknown until the probe's acknowledgement.
const account = {checked: false, readOnly: ''};
let subscribedAt = null;

const detail = new Detail($('detail'), plant, {
  answer: (id, guid, word, comment) => withOperator().then((by) =>
    requests.send(`${prefix}/${id}/errors/${guid}/answer`, {answer: word, by, comment}, replyTopic(id))),
  history: (id, limit) => requests.send(`${prefix}/${id}/history/request`, {limit}, replyTopic(id)),
  blocked: (printer) => account.readOnly || answerBlock(printer, brokerLost === null ? '' : clock(brokerLost)),
  asOf: () => brokerLost,
});
const list = new PrinterList(plant, $('rows'), (id) => detail.open(id));

// Drawing waits for the next frame, so that a burst of retained messages is drawn once; in a
// tab in the background, which gets no frames, for a timer, so that its title still counts.
let drawPending = false;
// What the bench reads: how much the page did and what it cost.
const stats = window.boardStats = {messages: 0, messageMs: 0, draws: 0, drawMs: 0};
function scheduleDraw() {
  if (drawPending) return;
  drawPending = true;
  if (document.hidden) setTimeout(draw, 250);
  else requestAnimationFrame(draw);
}
document.addEventListener('visibilitychange', () => {
  if (drawPending && document.hidden) setTimeout(draw, 0);
});

function draw() {
  if (!drawPending) return;
  drawPending = false;
  const began = performance.now();
  const ids = new Set(changed);
  changed.clear();
  const c = list.update(ids);
  detail.changed(ids);
  for (const [key, value] of Object.entries(c)) {
    const count = $(`count-${key}`);
    setText(count, String(value));
    const label = count.nextElementSibling;
    if (label) setText(label, value === 1 ? label.dataset.one : label.dataset.many);
  }
  document.title = c.unacknowledged ? `(${c.unacknowledged}) Printers` : 'Printers';
  showEmpty();
  window.boardDrawn = {at: Date.now(), printers: c.printers};
  stats.draws++;
  stats.drawMs += performance.now() - began;
}

// A prefix nothing was published under says so, and names the prefix.
function showEmpty() {
  const empty = $('empty');
  const shown = plant.printers.size === 0 && subscribedAt !== null &&
    Date.now() - subscribedAt >= EMPTY_AFTER_MS;
  empty.hidden = !shown;
  if (shown) {
    empty.textContent = `No printer has published under the prefix "${prefix}" on this broker. ` +
      'The hosts\' prefix is their --mqtt-prefix; the address takes another: ?prefix=site-a/printers.';
  }
}

function setConnection(state, text) {
  const node = $('connection');
  node.dataset.state = state;
  node.textContent = text;
}

// The broker is gone: what the page shows is as of now, and says so until it is back.
function lost() {
  if (brokerLost !== null) return;
  brokerLost = Date.now();
  document.body.classList.add('stale');
  list.setStale(brokerLost);
  detail.refresh();
  setConnection('reconnecting', `no broker since ${clock(brokerLost)}; reconnecting…`);
}

function operator() {
  return localStorage.getItem('vorel-board.operator') || '';
}

function showAccount() {
  const user = sessionStorage.getItem('vorel-board.user');
  const who = user ? `signed in as ${user}` : 'anonymous';
  $('account').hidden = !account.checked;
  $('account-text').textContent = account.readOnly ? `Read only (${who})`
    : `Answering as ${operator() || 'the name asked at the first answer'} (${who})`;
  $('change-operator').hidden = Boolean(account.readOnly);
}

// The operator's name, asked for once and kept in this browser.
function withOperator() {
  if (operator()) return Promise.resolve(operator());
  return askOperator().then((name) => name || Promise.reject(new Error('no name given')));
}

function askOperator() {
  const dialog = $('operator-dialog');
  $('operator-name').value = operator();
  dialog.showModal();
  return new Promise((resolve) => {
    dialog.addEventListener('close', () => {
      const name = $('operator-name').value.trim();
      if (name) localStorage.setItem('vorel-board.operator', name);
      showAccount();
      resolve(name);
    }, {once: true});
  });
}

function setReadOnly(why) {
  account.checked = true;
  account.readOnly = why;
  const note = $('read-only');
  note.hidden = !why;
  note.textContent = why;
  showAccount();
  detail.refresh();
}

function probe(c) {
  c.publish(probeTopic, '', {qos: 1}, (error) => {
    if (c !== client) return;
    if (error && error.code === 135) {
      setReadOnly('Answering is off: this broker account may only read ' +
        '(the broker refused a test answer: not authorised).');
    } else setReadOnly('');
  });
}

function connect() {
  const user = sessionStorage.getItem('vorel-board.user');
  const options = {protocolVersion: 5, clientId, clean: true, reconnectPeriod: 1000,
    connectTimeout: 5000, keepalive: 30, resubscribe: false};
  if (user) {
    options.username = user;
    options.password = sessionStorage.getItem('vorel-board.password') || '';
  }
  // Each handler minds only its own client: a sign-in ends the one before.
  const c = client = mqtt.connect(brokerUrl, options);
  requests = new Requests(c);
  c.on('connect', () => {
    if (c !== client) return;
    window.boardConnectedAt = Date.now();
    if (brokerLost !== null) {
      brokerLost = null;
      document.body.classList.remove('stale');
      list.setStale(null);
    }
    setConnection('connected', `connected to ${brokerUrl.replace(/\/mqtt$/, '')}`);
    $('sign-in').hidden = true;
    account.checked = false;
    showAccount();
    detail.refresh();
    // Subscribing again after every connection hands over the retained state anew. QoS 0 for
    // the state: nothing is lost on a live connection, and a new one brings it all again.
    subscribedAt = null;
    c.subscribe(plant.topics(), {qos: 0}, () => {
      if (c !== client) return;
      subscribedAt = Date.now();
      setTimeout(showEmpty, EMPTY_AFTER_MS);
    });
    c.subscribe(`${replies}/+`, {qos: 1});
    probe(c);
  });
  c.on('message', (topic, payload, packet) => {
    if (c !== client) return;
    const began = performance.now();
    stats.messages++;
    stats.lastMessageAt = Date.now();
    const text = new TextDecoder().decode(payload);
    if (topic.startsWith(replies + '/')) {
      requests.take(topic, packet, text);
      return;
    }
    const id = plant.take(topic, text);
    if (id !== null) {
      changed.add(id);
      scheduleDraw();
    }
    stats.messageMs += performance.now() - began;
  });
  c.on('close', () => {
    if (c !== client) return;
    requests.dropAll('the connection to the broker was lost; send it again');
    if (window.boardConnectedAt) lost();
  });
  c.on('error', (error) => {
    if (c !== client) return;
    // A refused login does not mend by trying again: ask who signs in.
    if (error.code === 134 || error.code === 135 || error.code === 4 || error.code === 5) {
      c.end(true);
      setConnection('refused', 'not signed in');
      $('sign-in-reason').textContent = `The broker refused the connection (${error.message}, ` +
        `reason code ${error.code}). Sign in with a broker account.`;
      $('sign-in').hidden = false;
    }
  });
}

$('sign-in').addEventListener('submit', (event) => {
  event.preventDefault();
  sessionStorage.setItem('vorel-board.user', $('sign-in-user').value);
  sessionStorage.setItem('vorel-board.password', $('sign-in-password').value);
  // The old connection's handlers stand down; a refused sign-in closes the new one, which
  // then marks the page stale.
  const previous = client;
  client = null;
  if (previous) {
    requests.dropAll('signed in again; send it again');
    previous.end(true);
  }
  connect();
});
$('sign-in-open').addEventListener('click', () => {
  $('sign-in-reason').textContent = 'Sign in with a broker account that may answer.';
  $('sign-in').hidden = false;
  $('sign-in-user').focus();
});
$('filter').addEventListener('input', (event) => list.setFilter(event.target.value));
$('change-operator').addEventListener('click', () => askOperator());
setInterval(() => {
  if (brokerLost === null) tickAges(document, Date.now());
}, 1000);
connect();
