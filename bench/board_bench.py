"""The board at plant scale in headless Chromium: 500 printers' retained topics published straight
to a real Mosquitto (as 500 hosts would leave them), then the page's first full view, the time
from a printer's change on the broker to its row, the page's memory across thousands of changes,
and a broker restart. Prints one JSON object of figures (docs/performance.md).
Usage: board_bench.py BUILD_DIR [PRINTERS] [CHANGES]"""
import json
import os
import random
import statistics
import sys
import time

import paho.mqtt.client as paho
from paho.mqtt.properties import Properties
from paho.mqtt.packettypes import PacketTypes

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests'))
import board_plant  # noqa: E402
from board_plant import wait_until  # noqa: E402

BUILD = sys.argv[1]
PRINTERS = int(sys.argv[2]) if len(sys.argv) > 2 else 500
CHANGES = int(sys.argv[3]) if len(sys.argv) > 3 else 200
CUTTER = '9FB14D87-6D7E-482C-A5C6-2C82EB087F28'


def now_iso():
    t = time.time()
    return time.strftime('%Y-%m-%dT%H:%M:%S', time.gmtime(t)) + f'.{int(t * 1000) % 1000:03d}Z'


OFFERED = [{'answer': 'OK', 'label': 'OK'}, {'answer': 'Reactivate', 'label': 'Check again'}]


def record(guid, n, active, title):
    return {'name': f'Error {n}', 'guid': guid, 'state': 'Active' if active else 'Inactive',
            'active': active, 'parameters': [], 'title': title, 'body': 'What happened.',
            'remedy': 'What to do.', 'title_source': 'host', 'body_source': 'host',
            'remedy_source': 'host', 'answers': ['OK', 'Reactivate'], 'since': now_iso(),
            'printer_state_reason': 'other', 'answered': None, 'kind': 'fault',
            'alarm': 'unacknowledged' if active else 'cleared', 'standing': active,
            'raised_at': now_iso() if active else None, 'occurrence': 0, 'acknowledged': None,
            'offered': OFFERED}


def summary(fault_title):
    raised = now_iso()
    faults = [] if fault_title is None else [{
        'name': 'Sensor cutter cannot find home', 'guid': CUTTER, 'state': 'Active',
        'parameters': [], 'title': fault_title, 'body': 'b', 'remedy': 'r',
        'raised_since': raised, 'kind': 'fault', 'alarm': 'unacknowledged', 'raised_at': raised,
        'acknowledged': None, 'offered': OFFERED}]
    return {'faults_raised': len(faults), 'maintenance_due': 0, 'printer_link': 'connected',
            'newest': None, 'faults_standing': len(faults), 'faults_unacknowledged': len(faults),
            'oldest_unacknowledged_since': raised if faults else None, 'faults': faults,
            'maintenance': []}


class Publisher:
    def __init__(self, port):
        self.client = paho.Client(client_id='board-bench', protocol=paho.MQTTv5)
        self.client.username_pw_set('bench', 'bench-secret')
        self.client.connect('127.0.0.1', port)
        self.client.loop_start()

    def send(self, topic, payload, retain=True):
        text = payload if isinstance(payload, str) else json.dumps(payload)
        return self.client.publish(topic, text, qos=1, retain=retain)

    def printer(self, n):
        pid = f'line-{n:03d}'
        last = None
        self.send(f'printers/{pid}/status', 'online')
        self.send(f'printers/{pid}/printer', 'connected' if n % 50 else 'unreachable')
        faulty = n % 10 == 0
        for e in range(24):
            guid = CUTTER if e == 0 else f'00000000-0000-4000-8000-{e:012d}'
            last = self.send(f'printers/{pid}/errors/{guid}', record(guid, e, faulty and e == 0, 'Cutter jammed'))
        self.send(f'printers/{pid}/summary', summary('Cutter jammed' if faulty else None))
        return last

    def close(self):
        self.client.loop_stop()
        self.client.disconnect()


def main():
    # One client of the bench's own stands in for 500 hosts: it may write every printer.
    plant = board_plant.Plant(BUILD, plugin=None, printers=0,
                              broker_extra='persistence true\npersistence_location {folder}/\n',
                              acl_extra='\nuser bench\ntopic readwrite printers/#\n',
                              users={'bench': 'bench-secret'})
    figures = {'printers': PRINTERS}
    try:
        publisher = Publisher(plant.broker.port)
        for n in range(1, PRINTERS + 1):
            last = publisher.printer(n)
        last.wait_for_publish()
        driver = plant.driver
        js = driver.execute_script

        # First full view: from the page's navigation to every retained message taken and drawn.
        driver.get(plant.url())
        # Status, link and summary of each: the page reads no records.
        everything = PRINTERS * 3
        assert wait_until(lambda: js(
            'const s = window.boardStats, d = window.boardDrawn; return s && d && '
            f's.messages >= {everything} && d.printers === {PRINTERS} && d.at >= s.lastMessageAt'), 60, 0.01)
        figures['first_full_view_ms'] = js(
            'return window.boardDrawn.at - performance.timeOrigin')
        figures['script_loaded_ms'] = js(
            "return performance.getEntriesByName(new URL('board.js', location).href)[0].responseEnd")
        figures['connected_ms'] = js('return window.boardConnectedAt - performance.timeOrigin')
        figures['first_view_page_work'] = js('return window.boardStats')
        driver.execute_cdp_cmd('HeapProfiler.collectGarbage', {})
        figures['heap_after_first_view_mb'] = js('return performance.memory.usedJSHeapSize') / 1e6

        # A change: a fault with a new title on one printer; the page notes when its row shows it.
        js("""window.seen = {};
            new MutationObserver(() => {
              for (const row of document.querySelectorAll('#rows tr')) {
                const m = /bench-(\\d+)/.exec(row.cells[2].textContent);
                if (m && !(m[1] in window.seen)) window.seen[m[1]] = Date.now();
              }
            }).observe(document.getElementById('rows'), {childList: true, subtree: true, characterData: true});""")
        latencies = []
        for k in range(CHANGES):
            n = random.randint(1, PRINTERS)
            sent = time.time() * 1000
            publisher.send(f'printers/line-{n:03d}/errors/{CUTTER}', record(CUTTER, 0, True, f'bench-{k}'))
            publisher.send(f'printers/line-{n:03d}/summary', summary(f'bench-{k}'))
            assert wait_until(lambda: js(f'return window.seen[{k}]'), 5, 0.002), k
            latencies.append(js(f'return window.seen[{k}]') - sent)
            publisher.send(f'printers/line-{n:03d}/errors/{CUTTER}', record(CUTTER, 0, False, 'Cutter jammed'))
            publisher.send(f'printers/line-{n:03d}/summary', summary(None))
            time.sleep(0.02)
        latencies.sort()
        figures['change_shown_p50_ms'] = statistics.median(latencies)
        figures['change_shown_p95_ms'] = latencies[int(0.95 * (len(latencies) - 1))]
        figures['change_shown_max_ms'] = latencies[-1]

        # Memory: thousands more changes on the printers with faults (records, which the page
        # does not read, and summaries), then a collection: the heap must not grow with what
        # went by.
        churn = 20 * PRINTERS
        for k in range(churn // 2):
            n = random.randrange(10, PRINTERS + 1, 10)
            publisher.send(f'printers/line-{n:03d}/errors/{CUTTER}', record(CUTTER, 0, True, f'churn-{k}'))
            last = publisher.send(f'printers/line-{n:03d}/summary', summary(f'churn-{k}'))
        last.wait_for_publish()
        time.sleep(3)
        driver.execute_cdp_cmd('HeapProfiler.collectGarbage', {})
        figures['churn_messages'] = churn
        figures['heap_after_churn_mb'] = js('return performance.memory.usedJSHeapSize') / 1e6

        # A broker restart: the page says reconnecting, then shows the plant again by itself.
        publisher.close()
        plant.broker.stop()
        state = lambda: js("return document.getElementById('connection').dataset.state")
        assert wait_until(lambda: state() == 'reconnecting', 10), state()
        figures['reconnecting_shown'] = True
        js('window.boardDrawn = null')
        started = time.time() * 1000
        plant.broker.start()
        assert wait_until(lambda: state() == 'connected', 30, 0.01), state()
        assert wait_until(lambda: (js('return window.boardDrawn') or {}).get('printers') == PRINTERS, 30, 0.01)
        figures['restart_to_connected_and_drawn_ms'] = js('return window.boardDrawn.at') - started
        figures['console_errors'] = len([e for e in driver.get_log('browser') if e['level'] == 'SEVERE'])
    finally:
        plant.close()
    print(json.dumps(figures, indent=1))


if __name__ == '__main__':
    main()
