// The board: connects to the broker over WebSockets with MQTT 5, keeps the plant's state from
// the retained topics and draws it. Settings come from the address:
//   ?prefix=printers  the topic levels in front of the printer ids
//   &broker=ws://host:port/  the broker, by default the server that served this page
// The build maps it to the package's own browser build (dist/mqtt.esm.js).
import mqtt from 'mqtt';
import {Detail} from './detail.js';
import {PrinterList, tickAges} from './list.js';
import {Plant} from './plant.js';
import {Requests, refusal} from './requests.js';

const params = new URLSearchParams(location.search);
const prefix = params.get('prefix') || 'printers';
const brokerUrl = params.get('broker') ||
  `${location.protocol === 'https:' ? 'wss' : 'ws'}://${location.host}/mqtt`;
const clientId = `vorel-board-${Math.random().toString(36).slice(2, 12)}`;
// Replies come back outside the prefix: hosts refuse response topics under it.
const replyTopic = `vorel-board/${clientId}/replies`;
// A probe answer to a printer id no host has: the broker's PUBACK says whether this account
// may answer, and nothing reaches a printer either way.
const probeTopic = `${prefix}/vorel-board-probe/answer`;

const $ = (id) => document.getElementById(id);
const plant = new Plant(prefix);
const changed = new Set();
let client = null;
let requests = null;
// Printers whose records this page reads; kept for the page's life, and at most every printer.
const recordsWatched = new Set();

function watchRecords(id) {
  if (recordsWatched.has(id)) return;
  recordsWatched.add(id);
  if (client && client.connected) client.subscribe(plant.recordTopic(id), {qos: 0});
}

const detail = new Detail($('detail'), plant, {
  watch: watchRecords,
  answer: (id, guid, word, comment) => withOperator().then((by) =>
    requests.send(`${prefix}/${id}/errors/${guid}/answer`, {answer: word, by, comment})),
  history: (id, limit) => requests.send(`${prefix}/${id}/history/request`, {limit}),
});
const list = new PrinterList(plant, $('rows'), (id) => detail.open(id));

// Drawing waits for the next frame, so that a burst of retained messages is drawn once.
let drawPending = false;
// What the bench reads: how much the page did and what it cost.
const stats = window.boardStats = {messages: 0, messageMs: 0, draws: 0, drawMs: 0};
function scheduleDraw() {
  if (drawPending) return;
  drawPending = true;
  requestAnimationFrame(() => {
    drawPending = false;
    const began = performance.now();
    const ids = new Set(changed);
    changed.clear();
    const c = list.update(ids);
    detail.changed(ids);
    $('count-printers').textContent = c.printers;
    $('count-down').textContent = c.down;
    $('count-faults').textContent = c.faults;
    $('count-unanswered').textContent = c.unanswered;
    $('empty').hidden = c.printers > 0;
    window.boardDrawn = {at: Date.now(), printers: c.printers};
    stats.draws++;
    stats.drawMs += performance.now() - began;
  });
}

function setConnection(state, text) {
  const node = $('connection');
  node.dataset.state = state;
  node.textContent = text;
}

function operator() {
  return localStorage.getItem('vorel-board.operator') || '';
}

function showOperator() {
  $('operator').textContent = operator() || 'nobody yet';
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
      showOperator();
      resolve(name);
    }, {once: true});
  });
}

function setReadOnly(why) {
  const note = $('read-only');
  note.hidden = !why;
  note.textContent = why;
  detail.setReadOnly(why);
}

function probe() {
  client.publish(probeTopic, '', {qos: 1}, (error) => {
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
  client = mqtt.connect(brokerUrl, options);
  requests = new Requests(client, replyTopic);
  client.on('connect', () => {
    window.boardConnectedAt = Date.now();
    setConnection('connected', `connected to ${brokerUrl.replace(/\/mqtt$/, '')}`);
    $('sign-in').hidden = true;
    // Subscribing again after every connection hands over the retained state anew. QoS 0 for
    // the state: nothing is lost on a live connection, and a new one brings it all again.
    client.subscribe([...plant.topics(), ...[...recordsWatched].map((id) => plant.recordTopic(id))],
      {qos: 0});
    client.subscribe(replyTopic, {qos: 1});
    probe();
  });
  client.on('message', (topic, payload, packet) => {
    const began = performance.now();
    stats.messages++;
    stats.lastMessageAt = Date.now();
    const text = new TextDecoder().decode(payload);
    if (topic === replyTopic) {
      requests.take(packet, text);
      return;
    }
    const id = plant.take(topic, text);
    if (id !== null) {
      if (plant.hasRaised(id)) watchRecords(id);
      changed.add(id);
      scheduleDraw();
    }
    stats.messageMs += performance.now() - began;
  });
  client.on('reconnect', () => setConnection('reconnecting', 'reconnecting…'));
  client.on('offline', () => {
    setConnection('reconnecting', 'reconnecting…');
    requests.dropAll('the connection to the broker was lost; send it again');
  });
  client.on('error', (error) => {
    // A refused login does not mend by trying again: ask who signs in.
    if (error.code === 134 || error.code === 135 || error.code === 4 || error.code === 5) {
      client.end(true);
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
  if (client) client.end(true);
  connect();
});
$('sign-in-open').addEventListener('click', () => {
  $('sign-in-reason').textContent = 'Sign in with a broker account that may answer.';
  $('sign-in').hidden = false;
  $('sign-in-user').focus();
});
$('filter').addEventListener('input', (event) => list.setFilter(event.target.value));
$('change-operator').addEventListener('click', () => askOperator());
setInterval(() => tickAges(document), 1000);
showOperator();
connect();
