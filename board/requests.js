// MQTT 5 request and response: a publish that names a reply topic of this page and a
// correlation number, and the reply matched back to it. Answers and history requests go this
// way. Each printer's host replies on a topic of its own (REPLIES/PRINTER-ID), which the broker
// lets only that host write: a reply elsewhere answers nothing.

const TIMEOUT_MS = 10000;

export class Requests {
  constructor(client) {
    this.client = client;
    this.next = 1;
    this.waiting = new Map();
  }

  // Resolves with the reply's JSON, or rejects with an Error whose message says why: the
  // broker's refusal of the publish (its reason code), or no reply in time.
  send(topic, body, replyTopic) {
    const key = `${Date.now().toString(36)}-${this.next++}`;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.waiting.delete(key);
        reject(new Error('no reply from the printer\'s host within 10 s'));
      }, TIMEOUT_MS);
      this.waiting.set(key, {resolve, reject, timer, replyTopic});
      const properties = {responseTopic: replyTopic, correlationData: key};
      this.client.publish(topic, JSON.stringify(body), {qos: 1, properties}, (error) => {
        if (!error) return;
        this.settle(key, null, new Error(refusal(error)));
      });
    });
  }

  // Takes a message on a reply topic; false when it answers nothing this page asked there.
  take(topic, packet, text) {
    const data = packet.properties && packet.properties.correlationData;
    if (!data) return false;
    const key = new TextDecoder().decode(data);
    if (this.waiting.get(key)?.replyTopic !== topic) return false;
    try {
      this.settle(key, JSON.parse(text), null);
    } catch {
      this.settle(key, null, new Error('the reply is no JSON'));
    }
    return true;
  }

  settle(key, value, error) {
    const entry = this.waiting.get(key);
    if (!entry) return;
    this.waiting.delete(key);
    clearTimeout(entry.timer);
    if (error) entry.reject(error);
    else entry.resolve(value);
  }

  // A lost connection loses the replies too: whoever waits is told at once.
  dropAll(reason) {
    for (const key of [...this.waiting.keys()]) this.settle(key, null, new Error(reason));
  }
}

// The broker's reason code as words: 135 is what Mosquitto's access rules give.
export function refusal(error) {
  if (error && error.code === 135) return 'the broker does not let this account answer (not authorised)';
  if (error && typeof error.code === 'number') return `the broker refused it (reason code ${error.code})`;
  return (error && error.message) || String(error);
}
