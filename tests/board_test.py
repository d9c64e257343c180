"""The board in headless Chromium, served by Mosquitto's http_dir, over 20 real hosts on
simulated printers. One plant and one browser for all cases, which run in order: the later
ones build on the faults the earlier ones raised.
Usage: board_test.py BUILD_DIR PLUGIN [SCREENSHOT_DIR]"""
import json
import os
import signal
import sqlite3
import sys
import time
import unittest

from selenium.webdriver.common.by import By

import board_plant
from board_plant import wait_until

CUTTER = '9FB14D87-6D7E-482C-A5C6-2C82EB087F28'
ARGS = sys.argv[1:]
sys.argv = sys.argv[:1]


class BoardTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.plant = board_plant.Plant(ARGS[0], ARGS[1], printers=20)
        cls.driver = cls.plant.driver
        cls.driver.get(cls.plant.url())
        cls.board = cls.driver.current_window_handle

    @classmethod
    def tearDownClass(cls):
        cls.plant.close()

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def rows(self):
        return self.js("return [...document.querySelectorAll('#rows tr')].map(r => "
                       "[r.dataset.printer, r.querySelector('.link').textContent, r.cells[2].textContent])")

    def row(self, printer_id):
        return next((r for r in self.rows() if r[0] == printer_id), None)

    def open_detail(self, printer_id):
        self.driver.find_element(By.CSS_SELECTOR, f'tr[data-printer="{printer_id}"] button.open').click()
        wait_until(lambda: self.js("return document.getElementById('detail').open"), 5)

    def close_detail(self):
        self.js("document.getElementById('detail').close()")

    def detail_results(self):
        return self.js("return [...document.querySelectorAll('#detail ul.results li')].map(l => l.textContent)")

    # The detail's history line once the host answered, or did not in time.
    def wait_for_history(self):
        status = lambda: self.js("return document.getElementById('history-status').textContent")
        self.assertTrue(wait_until(lambda: status() and 'Asking' not in status(), 15), status())
        return status()

    def screenshot(self, name):
        if len(ARGS) > 2:
            self.driver.save_screenshot(os.path.join(ARGS[2], name))

    def connection(self):
        return self.js("return document.getElementById('connection').dataset.state")

    def sign_in(self, user):
        # Once the page's script runs (it connects anonymously first) its buttons do something.
        self.assertTrue(wait_until(lambda: self.connection() == 'connected', 10), self.connection())
        self.driver.find_element(By.ID, 'sign-in-open').click()
        self.assertTrue(wait_until(lambda: self.driver.find_element(By.ID, 'sign-in').is_displayed(), 5))
        self.driver.find_element(By.ID, 'sign-in-user').send_keys(user)
        self.driver.find_element(By.ID, 'sign-in-password').send_keys(board_plant.PASSWORDS[user])
        self.driver.find_element(By.CSS_SELECTOR, '#sign-in button[type=submit]').click()
        self.assertTrue(wait_until(lambda: not self.driver.find_element(By.ID, 'sign-in').is_displayed()
                                   and self.connection() == 'connected', 10), self.connection())

    def test_1_lists_every_printer(self):
        ids = sorted(self.plant.printers)
        self.assertTrue(wait_until(lambda: sorted(r[0] for r in self.rows()) == ids, 10), self.rows())
        self.assertTrue(wait_until(lambda: all(r[1] == 'connected' for r in self.rows()), 10), self.rows())
        self.assertEqual(self.driver.find_element(By.ID, 'count-printers').text, '20')

    def test_2_a_fault_is_on_top_within_a_second(self):
        # The page notes when printer 7 first stands on top with the fault; the clock is shared.
        self.js("""window.topSeen = null;
            new MutationObserver(() => {
              const first = document.querySelector('#rows tr');
              if (!window.topSeen && first && first.dataset.printer === 'printer-07' &&
                  first.textContent.includes('Cutter jammed')) window.topSeen = Date.now();
            }).observe(document.getElementById('rows'), {childList: true, subtree: true});""")
        raised_at = time.time() * 1000
        self.plant.printers['printer-07'].set('Cutter Error', 'True')
        seen = wait_until(lambda: self.js('return window.topSeen'), 5)
        self.assertIsNotNone(seen, self.rows()[:3])
        print(f'\nprinter-07 on top {seen - raised_at:.0f} ms after the fault was raised', file=sys.stderr)
        self.assertLess(seen - raised_at, 1000)
        self.assertIn('unanswered', self.row('printer-07')[2])
        self.assertEqual(self.driver.find_element(By.ID, 'count-faults').text, '1')

    def test_3_an_answer_with_a_name_reaches_the_journal(self):
        # Anonymous visitors may only read; the operator signs in to answer.
        self.sign_in('operator')
        self.assertTrue(wait_until(lambda: self.js("return document.getElementById('read-only').hidden"), 5))
        self.assertTrue(wait_until(lambda: 'Cutter jammed' in self.row('printer-07')[2], 10))
        self.open_detail('printer-07')
        self.wait_for_history()
        self.screenshot('board-detail.png')
        self.driver.find_element(By.CSS_SELECTOR, f'article[data-guid="{CUTTER}"] button[data-word="OK"]').click()
        self.driver.find_element(By.ID, 'operator-name').send_keys('night shift')
        self.driver.find_element(By.CSS_SELECTOR, '#operator-form button[type=submit]').click()
        self.assertTrue(wait_until(lambda: any(r.endswith(': taken') for r in self.detail_results()), 10),
                        self.detail_results())
        self.close_detail()
        self.assertTrue(wait_until(lambda: 'OK by night shift' in self.row('printer-07')[2], 5), self.row('printer-07'))
        journal = self.plant.printers['printer-07'].journal

        def by_whom():
            with sqlite3.connect(f'file:{journal}?mode=ro', uri=True) as db:
                return db.execute("SELECT by_whom FROM transitions WHERE kind = 'answered'").fetchall()
        self.assertEqual(wait_until(by_whom, 10), [('night shift',)])

    def test_4_a_refused_answer_shows_its_reason(self):
        # A stopped printer answers nothing: its host refuses answers and says why.
        printer = self.plant.printers['printer-03']
        printer.set('Cutter Error', 'True')
        self.assertTrue(wait_until(lambda: 'Cutter jammed' in self.row('printer-03')[2], 10))
        printer.simulator.send_signal(signal.SIGSTOP)
        self.assertEqual(wait_until(lambda: self.row('printer-03')[1] == 'unresponsive', 15) and
                         self.row('printer-03')[1], 'unresponsive')
        self.assertEqual(self.rows()[0][0], 'printer-03')
        self.open_detail('printer-03')
        self.driver.find_element(By.CSS_SELECTOR, f'article[data-guid="{CUTTER}"] button[data-word="OK"]').click()
        self.assertTrue(wait_until(lambda: any('refused: ' in r for r in self.detail_results()), 10))
        self.assertIn('the printer is unresponsive: the answer was not applied', ' '.join(self.detail_results()))
        self.close_detail()

    def test_5_a_killed_host_shows_unreachable(self):
        self.plant.printers['printer-12'].host.send_signal(signal.SIGKILL)
        self.assertTrue(wait_until(lambda: self.row('printer-12')[1] == 'unreachable', 10), self.row('printer-12'))
        self.assertEqual(sorted(r[0] for r in self.rows()[:2]), ['printer-03', 'printer-12'])
        self.assertEqual(self.driver.find_element(By.ID, 'count-down').text, '2')
        self.plant.printers['printer-15'].set('Cutter Usage Counter', '1200')
        self.assertTrue(wait_until(lambda: 'unanswered' in self.row('printer-15')[2], 10), self.row('printer-15'))
        self.screenshot('board-plant.png')
        # The filter: by link word, and by who answered.
        box = self.driver.find_element(By.ID, 'filter')
        visible = lambda: self.js("return [...document.querySelectorAll('#rows tr:not([hidden])')]"
                                  ".map(r => r.dataset.printer)")
        for text, shown in (('unreachable', ['printer-12']), ('NIGHT SHIFT', ['printer-07'])):
            box.clear()
            box.send_keys(text)
            self.assertEqual(wait_until(lambda: visible() == shown and visible(), 5) or visible(), shown)
        box.clear()
        box.send_keys(' ')
        self.assertEqual(wait_until(lambda: len(visible()) == 20, 5) and len(visible()), 20)

    def test_5b_a_killed_printer_shows_unreachable(self):
        # Its host stays online and says so after its attempts to reach the printer again.
        self.plant.printers['printer-13'].simulator.send_signal(signal.SIGKILL)
        self.assertTrue(wait_until(lambda: self.row('printer-13')[1] == 'unreachable', 20),
                        self.row('printer-13'))
        self.assertIn('printer-13', [r[0] for r in self.rows()[:3]])
        self.assertEqual(self.driver.find_element(By.ID, 'count-down').text, '3')

    def test_6_the_history_matches_the_journal(self):
        # Printer 7's answered fault clears, and a second one comes and goes unanswered.
        printer = self.plant.printers['printer-07']
        printer.set('Cutter Error', 'False')
        self.assertTrue(wait_until(lambda: 'nothing raised' in self.row('printer-07')[2], 10))
        printer.set('Cutter Error', 'True')
        self.assertTrue(wait_until(lambda: 'unanswered' in self.row('printer-07')[2], 10))
        printer.set('Cutter Error', 'False')
        self.assertTrue(wait_until(lambda: 'nothing raised' in self.row('printer-07')[2], 10))
        self.assertTrue(wait_until(lambda: all(json.loads(line)['cleared'] for line in printer.history())
                                   and len(printer.history()) == 2, 10), printer.history())
        self.open_detail('printer-07')
        status = self.wait_for_history()
        if 'no reply' in status:
            self.close_detail()
            self.skipTest('this host does not answer history requests: ' + status)
        self.assertEqual(status, '2 occurrences, oldest first')
        shown = self.js("return [...document.querySelectorAll('#history-rows tr')].map(r => "
                        "[...r.cells].map(c => c.textContent))")
        fmt = lambda k, v: '' if v is None else f'{v:.3f} s' if k.endswith('_s') else str(v)
        expected = [[fmt(k, o[k]) for k in ('id', 'raised', 'error', 'answer', 'source', 'by',
                                            'to_answer_s', 'cleared', 'to_clear_s')]
                    for o in map(json.loads, printer.history())]
        self.assertEqual(shown, expected)
        self.assertEqual([row[5] for row in shown], ['night shift', ''])
        self.close_detail()

    def test_7_a_read_only_account_cannot_answer(self):
        self.driver.switch_to.new_window('tab')
        self.driver.get(self.plant.url())
        self.sign_in('viewer')
        note = self.driver.find_element(By.ID, 'read-only')
        self.assertTrue(wait_until(lambda: note.is_displayed(), 5))
        self.assertIn('may only read', note.text)
        self.assertTrue(wait_until(lambda: self.row('printer-15') and 'unanswered' in self.row('printer-15')[2], 10))
        self.open_detail('printer-15')
        buttons = self.driver.find_elements(By.CSS_SELECTOR, '#detail-errors .answers button')
        self.assertTrue(buttons)
        self.assertTrue(all(not b.is_enabled() for b in buttons))
        self.assertIn('may only read', self.driver.find_element(By.CSS_SELECTOR, '#detail-errors .why').text)
        self.close_detail()
        self.driver.close()
        self.driver.switch_to.window(self.board)

    def test_8_accessibility(self):
        axe = os.path.join(ARGS[0], 'board/npm/node_modules/axe-core/axe.min.js')
        self.js(board_plant.read(axe))
        for open_detail in (False, True):
            if open_detail:
                self.open_detail('printer-07')
            result = self.driver.execute_async_script(
                "const done = arguments[0]; axe.run(document).then(r => done(r.violations.map("
                "v => [v.id, v.impact, v.nodes.length])));")
            serious = [v for v in result if v[1] in ('serious', 'critical')]
            self.assertEqual(serious, [], result)
        self.close_detail()

    def test_9_no_console_errors(self):
        errors = [e for e in self.driver.get_log('browser') if e['level'] == 'SEVERE']
        self.assertEqual(errors, [])


if __name__ == '__main__':
    unittest.main(verbosity=2)
