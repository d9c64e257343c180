"""The board in headless Chromium, served by Mosquitto's http_dir and set up by the shipped
listener file and access rules (packaging/mosquitto), over 20 real hosts on simulated
printers. One plant and one browser for all cases, which run in order: the later ones build
on the faults the earlier ones raised, and the last stops the broker.
Usage: board_test.py BUILD_DIR PLUGIN [SCREENSHOT_DIR]"""
import datetime
import json
import os
import re
import signal
import sqlite3
import sys
import time
import unittest
import zoneinfo

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

import board_plant
from board_plant import wait_until

CUTTER = '9FB14D87-6D7E-482C-A5C6-2C82EB087F28'
# The page's clock runs in this zone, so that a time shown in UTC would differ from local.
ZONE = 'America/New_York'
ARGS = sys.argv[1:]
sys.argv = sys.argv[:1]


def local(iso):
    """A journal time as the page shows it: local, with the zone's offset."""
    if iso is None:
        return ''
    moment = datetime.datetime.fromisoformat(iso.replace('Z', '+00:00')).astimezone(zoneinfo.ZoneInfo(ZONE))
    minutes = int(moment.utcoffset().total_seconds() // 60)
    offset = 'UTC' if minutes == 0 else f"UTC{'-' if minutes < 0 else '+'}{abs(minutes) // 60:02d}:{abs(minutes) % 60:02d}"
    return f'{moment:%Y-%m-%d %H:%M:%S} {offset}'


class BoardTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.plant = board_plant.Plant(ARGS[0], ARGS[1], printers=20)
        cls.driver = cls.plant.driver
        cls.driver.execute_cdp_cmd('Emulation.setTimezoneOverride', {'timezoneId': ZONE})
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

    def text(self, element_id):
        return self.js(f"return document.getElementById('{element_id}').textContent")

    def open_detail(self, printer_id):
        # A case that failed with the detail open leaves it so; the next one starts afresh.
        self.close_detail()
        self.driver.find_element(By.CSS_SELECTOR, f'tr[data-printer="{printer_id}"] button.open').click()
        wait_until(lambda: self.js("return document.getElementById('detail').open"), 5)

    def close_detail(self):
        self.js("for (const d of document.querySelectorAll('dialog[open]')) d.close()")

    def detail_results(self):
        return self.js("return [...document.querySelectorAll('#detail-results li')].map(l => l.textContent)")

    def buttons(self, guid=CUTTER):
        return self.driver.find_elements(By.CSS_SELECTOR, f'article[data-guid="{guid}"] .answers button')

    def button(self, word, guid=CUTTER):
        return self.driver.find_element(By.CSS_SELECTOR, f'article[data-guid="{guid}"] button[data-word="{word}"]')

    def card_age_seconds(self, guid=CUTTER):
        text = self.js(f"return document.querySelector('article[data-guid=\"{guid}\"] .age').textContent")
        m = re.fullmatch(r'(\d+) s', text)
        return int(m.group(1)) if m else 60 * int(re.match(r'\d+', text).group(0))

    # The detail's history line once the host answered, or did not in time.
    def wait_for_history(self):
        status = lambda: self.text('history-status')
        self.assertTrue(wait_until(lambda: status() and 'Asking' not in status(), 15), status())
        return status()

    def history_cells(self):
        return self.js("return [...document.querySelectorAll('#history-rows tr')].map(r => "
                       "[...r.cells].map(c => c.textContent))")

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
        self.assertEqual(self.text('count-printers'), '20')
        self.assertEqual(self.driver.title, 'Printers')
        # Anonymous visitors may only read, and the header says so.
        self.assertTrue(wait_until(lambda: self.driver.find_element(By.ID, 'account').is_displayed(), 5))
        self.assertEqual(self.text('account-text'), 'Read only (anonymous)')
        self.assertFalse(self.driver.find_element(By.ID, 'change-operator').is_displayed())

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
        self.assertIn('unacknowledged', self.row('printer-07')[2])
        self.assertEqual([self.text(f'count-{k}') for k in ('faults', 'unacknowledged', 'reminders')],
                         ['1', '1', '0'])
        # A tab in the background shows it in its title.
        self.assertEqual(self.driver.title, '(1) Printers')

    def test_3_answers_with_a_name_and_each_its_own_comment_reach_the_journal(self):
        # Anonymous visitors may only read; the operator signs in to answer.
        self.sign_in('operator')
        self.assertTrue(wait_until(lambda: self.js("return document.getElementById('read-only').hidden"), 5))
        self.assertTrue(wait_until(lambda: self.text('account-text').startswith('Answering as'), 5),
                        self.text('account-text'))
        self.assertTrue(wait_until(lambda: 'Cutter jammed' in self.row('printer-07')[2], 10))
        self.open_detail('printer-07')
        self.wait_for_history()
        # The buttons the touch screen offers for it, by their labels.
        self.assertEqual([b.text for b in self.buttons()], ['OK', 'Check again'])
        self.assertTrue(wait_until(lambda: self.card_age_seconds() >= 3, 10))
        comment = self.driver.find_element(By.ID, 'detail-comment')
        comment.send_keys('replaced the roll')
        self.button('Reactivate').click()
        self.driver.find_element(By.ID, 'operator-name').send_keys('night shift')
        self.driver.find_element(By.CSS_SELECTOR, '#operator-form button[type=submit]').click()
        self.assertTrue(wait_until(lambda: 'Check again to Cutter jammed: taken' in self.detail_results(), 10),
                        self.detail_results())
        # The comment went with that answer only.
        self.assertEqual(comment.get_attribute('value'), '')
        self.button('OK').click()
        self.assertTrue(wait_until(lambda: 'OK to Cutter jammed: taken' in self.detail_results(), 10),
                        self.detail_results())
        journal = self.plant.printers['printer-07'].journal

        def answers():
            with sqlite3.connect(f'file:{journal}?mode=ro', uri=True) as db:
                return db.execute("SELECT by_whom, comment FROM transitions WHERE kind IN "
                                  "('answered', 'reevaluation_asked') ORDER BY seq").fetchall()
        self.assertEqual(wait_until(lambda: len(answers()) == 2 and answers(), 10),
                         [('night shift', 'replaced the roll'), ('night shift', '')])
        # Acknowledged, it stays, with its age from when it was raised, not from the answer.
        card = lambda: self.js(f"return document.querySelector('article[data-guid=\"{CUTTER}\"] .meta').textContent")
        self.assertTrue(wait_until(lambda: 'acknowledged, OK by night shift' in card(), 10), card())
        self.assertGreaterEqual(self.card_age_seconds(), 3)
        # The history is read again after the answers: the occurrence's first answer, with its comment.
        self.assertTrue(wait_until(lambda: self.history_cells() and
                                   self.history_cells()[-1][3:7] == ['Check again', 'mqtt', 'night shift',
                                                                     'replaced the roll'], 10),
                        self.history_cells())
        self.screenshot('board-detail.png')
        self.close_detail()
        self.assertTrue(wait_until(lambda: 'acknowledged, OK by night shift' in self.row('printer-07')[2], 5),
                        self.row('printer-07'))
        self.assertEqual([self.text(f'count-{k}') for k in ('faults', 'unacknowledged')], ['1', '0'])
        self.assertEqual(self.driver.title, 'Printers')

    def test_4_a_stopped_printer_takes_no_answer_and_says_why(self):
        printer = self.plant.printers['printer-03']
        printer.set('Cutter Error', 'True')
        self.assertTrue(wait_until(lambda: 'Cutter jammed' in self.row('printer-03')[2], 10))
        printer.simulator.send_signal(signal.SIGSTOP)
        self.assertEqual(wait_until(lambda: self.row('printer-03')[1] == 'unresponsive', 15) and
                         self.row('printer-03')[1], 'unresponsive')
        self.assertEqual(self.rows()[0][0], 'printer-03')
        self.open_detail('printer-03')
        buttons = self.buttons()
        self.assertTrue(buttons)
        self.assertEqual({b.get_attribute('aria-disabled') for b in buttons}, {'true'})
        self.assertIn('The printer is unresponsive', self.text('detail-why'))
        buttons[0].click()
        time.sleep(0.5)
        self.assertEqual(self.detail_results(), [])
        self.close_detail()

    def test_5_a_killed_host_shows_host_offline(self):
        printer = self.plant.printers['printer-12']
        printer.set('Cutter Error', 'True')
        self.assertTrue(wait_until(lambda: 'Cutter jammed' in self.row('printer-12')[2], 10))
        printer.host.send_signal(signal.SIGKILL)
        self.assertTrue(wait_until(lambda: self.row('printer-12')[1] == 'host offline', 10), self.row('printer-12'))
        self.assertEqual(sorted(r[0] for r in self.rows()[:2]), ['printer-03', 'printer-12'])
        self.assertEqual(self.text('count-down'), '2')
        self.open_detail('printer-12')
        self.assertIn('Host offline', self.text('detail-link'))
        self.assertEqual({b.get_attribute('aria-disabled') for b in self.buttons()}, {'true'})
        self.assertIn("host is offline", self.text('detail-why'))
        self.assertEqual(self.text('history-status'), 'The host is offline: nobody is there to read its journal.')
        self.screenshot('board-host-offline.png')
        self.close_detail()
        self.plant.printers['printer-15'].set('Cutter Usage Counter', '1200')
        self.assertTrue(wait_until(lambda: 'due' in self.row('printer-15')[2], 10), self.row('printer-15'))
        self.assertEqual(self.text('count-reminders'), '1')
        self.screenshot('board-plant.png')
        # The filter: by link word, and by who answered.
        box = self.driver.find_element(By.ID, 'filter')
        visible = lambda: self.js("return [...document.querySelectorAll('#rows tr:not([hidden])')]"
                                  ".map(r => r.dataset.printer)")
        for text, shown in (('host offline', ['printer-12']), ('NIGHT SHIFT', ['printer-07'])):
            box.clear()
            box.send_keys(text)
            self.assertEqual(wait_until(lambda: visible() == shown and visible(), 5) or visible(), shown)
        box.clear()
        box.send_keys(' ')
        self.assertEqual(wait_until(lambda: len(visible()) == 20, 5) and len(visible()), 20)
        box.send_keys(Keys.BACKSPACE)

    def test_5b_a_killed_printer_shows_unreachable(self):
        # Its host stays online and says so after its attempts to reach the printer again.
        self.plant.printers['printer-13'].simulator.send_signal(signal.SIGKILL)
        self.assertTrue(wait_until(lambda: self.row('printer-13')[1] == 'unreachable', 20),
                        self.row('printer-13'))
        self.assertIn('printer-13', [r[0] for r in self.rows()[:3]])
        self.assertEqual(self.text('count-down'), '3')

    def test_6_the_history_matches_the_journal_in_the_cards_words(self):
        # Printer 7's answered fault clears, and a second one comes and goes unanswered.
        printer = self.plant.printers['printer-07']
        printer.set('Cutter Error', 'False')
        self.assertTrue(wait_until(lambda: 'nothing standing' in self.row('printer-07')[2], 10))
        printer.set('Cutter Error', 'True')
        self.assertTrue(wait_until(lambda: 'unacknowledged' in self.row('printer-07')[2], 10))
        printer.set('Cutter Error', 'False')
        self.assertTrue(wait_until(lambda: 'nothing standing' in self.row('printer-07')[2], 10))
        self.assertTrue(wait_until(lambda: all(json.loads(line)['cleared'] for line in printer.history())
                                   and len(printer.history()) == 2, 10), printer.history())
        self.open_detail('printer-07')
        status = self.wait_for_history()
        self.assertEqual(status, f'2 occurrences, oldest first; times in {ZONE}')
        seconds = lambda v: '' if v is None else f'{v:.3f} s'
        expected = [[str(o['id']), local(o['raised']), o['title'], o['answer_label'] or '', o['source'] or '',
                     o['by'] or '', o['comment'] or '', seconds(o['to_answer_s']), local(o['cleared']),
                     seconds(o['to_clear_s'])]
                    for o in map(json.loads, printer.history())]
        self.assertEqual(self.history_cells(), expected)
        shown = self.history_cells()
        self.assertEqual([row[2:7] for row in shown],
                         [['Cutter jammed', 'Check again', 'mqtt', 'night shift', 'replaced the roll'],
                          ['Cutter jammed', '', '', '', '']])
        self.close_detail()

    def test_7_a_read_only_account_cannot_answer(self):
        self.driver.switch_to.new_window('tab')
        self.driver.get(self.plant.url())
        self.sign_in('viewer')
        note = self.driver.find_element(By.ID, 'read-only')
        self.assertTrue(wait_until(lambda: note.is_displayed(), 5))
        self.assertIn('may only read', note.text)
        self.assertEqual(self.text('account-text'), 'Read only (signed in as viewer)')
        self.assertFalse(self.driver.find_element(By.ID, 'change-operator').is_displayed())
        self.assertTrue(wait_until(lambda: self.row('printer-15') and 'due' in self.row('printer-15')[2], 10))
        self.open_detail('printer-15')
        buttons = self.driver.find_elements(By.CSS_SELECTOR, '#detail-errors .answers button')
        # A reminder offers what the touch screen offers for it: OK.
        self.assertEqual([b.text for b in buttons], ['OK'])
        self.assertEqual({b.get_attribute('aria-disabled') for b in buttons}, {'true'})
        self.assertIn('may only read', self.text('detail-why'))
        self.close_detail()
        self.driver.close()
        self.driver.switch_to.window(self.board)

    def test_7b_an_empty_prefix_says_so(self):
        self.driver.switch_to.new_window('tab')
        self.driver.get(self.plant.url('?prefix=site-b/printers'))
        empty = self.driver.find_element(By.ID, 'empty')
        self.assertTrue(wait_until(lambda: empty.is_displayed(), 10))
        self.assertIn('under the prefix "site-b/printers"', empty.text)
        self.driver.close()
        self.driver.switch_to.window(self.board)

    def test_8_accessibility(self):
        axe = os.path.join(ARGS[0], 'board/npm/node_modules/axe-core/axe.min.js')
        self.js(board_plant.read(axe))
        for open_detail in (False, True):
            if open_detail:
                self.open_detail('printer-03')
            result = self.driver.execute_async_script(
                "const done = arguments[0]; axe.run(document).then(r => done(r.violations.map("
                "v => [v.id, v.impact, v.nodes.length])));")
            serious = [v for v in result if v[1] in ('serious', 'critical')]
            self.assertEqual(serious, [], result)
        self.close_detail()

    def test_9_no_console_errors(self):
        errors = [e for e in self.driver.get_log('browser') if e['level'] == 'SEVERE']
        self.assertEqual(errors, [])

    def test_9b_without_the_broker_every_row_is_stale(self):
        # After the console check: the browser logs each failed WebSocket attempt as an error.
        self.plant.broker.stop()
        self.assertTrue(wait_until(lambda: self.connection() == 'reconnecting', 10), self.connection())
        self.assertRegex(self.text('connection'), r'^no broker since \d\d:\d\d:\d\d')
        marks = lambda: self.js("return [...document.querySelectorAll('#rows tr .asof')].map(m => "
                                "m.hidden ? '' : m.textContent)")
        self.assertEqual({re.sub(r'\d', '0', m) for m in marks()}, {'as of 00:00:00'})
        self.assertTrue(self.js("return document.getElementById('rows').classList.contains('stale')"))
        ages = lambda: self.js("return [...document.querySelectorAll('#rows .age')].map(a => a.textContent)")
        before = ages()
        time.sleep(2.2)
        self.assertEqual(ages(), before)
        self.screenshot('board-stale.png')
        # Back, it is live again by itself.
        self.plant.broker.start()
        self.assertTrue(wait_until(lambda: self.connection() == 'connected', 30), self.connection())
        self.assertEqual(set(marks()), {''})


if __name__ == '__main__':
    unittest.main(verbosity=2)
