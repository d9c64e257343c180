"""A plant for the board in a real browser (VOREL_MOSQUITTO and VOREL_MOSQUITTO_PASSWD name the
broker's programs where they are not on the PATH): Mosquitto with a plain listener for the hosts and a
WebSockets listener that serves the built board by http_dir, printers (simulator and host
each), and headless Chromium through chromedriver. The browser tests and the board's bench
share it."""
import os
import pwd
import shutil
import signal
import socket
import subprocess
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

# Accounts of the board's broker: hosts write their printers; an operator may answer;
# anonymous visitors of the page may only read (docs/board.md gives the same lines).
PASSWORDS = {'host': 'host-secret', 'operator': 'operator-secret', 'viewer': 'viewer-secret'}
ACL = """
topic read printers/#
topic write printers/+/history/request
pattern read vorel-board/%c/#

user viewer
topic read printers/#
topic write printers/+/history/request
pattern read vorel-board/%c/#

user operator
topic read printers/#
topic write printers/+/errors/+/answer
topic write printers/+/answer
topic write printers/+/history/request
pattern read vorel-board/%c/#

user host
topic readwrite printers/#
topic write vorel-board/+/replies
"""


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def read(path):
    with open(path) as f:
        return f.read()


def wait_until(holds, limit, step=0.05):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        value = holds()
        if value:
            return value
        time.sleep(step)
    return holds()


class Broker:
    def __init__(self, folder, board_dir, extra=''):
        self.folder = folder
        self.port = free_port()
        self.ws_port = free_port()
        self.passwords = os.path.join(folder, 'passwords')
        open(self.passwords, 'w').close()
        for user, password in PASSWORDS.items():
            subprocess.run([os.environ.get('VOREL_MOSQUITTO_PASSWD', 'mosquitto_passwd'), '-b', self.passwords, user, password], check=True)
        with open(os.path.join(folder, 'acl'), 'w') as f:
            f.write(ACL)
        self.conf = os.path.join(folder, 'broker.conf')
        with open(self.conf, 'w') as f:
            # Mosquitto 2.0.11 will not start on a WebSockets listener alone; hosts need the
            # plain one anyway.
            # Run as whoever runs the test, which owns the private folder.
            f.write(f'user {pwd.getpwuid(os.getuid()).pw_name}\n')
            f.write(f"""listener {self.port} 127.0.0.1
listener {self.ws_port}
protocol websockets
http_dir {board_dir}
allow_anonymous true
password_file {self.passwords}
acl_file {folder}/acl
set_tcp_nodelay true
max_queued_messages 100000
""" + extra.format(folder=folder))
        self.process = None
        self.start()

    def start(self):
        self.log = open(os.path.join(self.folder, 'broker.log'), 'a')
        self.process = subprocess.Popen([os.environ.get('VOREL_MOSQUITTO', 'mosquitto'), '-c', self.conf], stdout=self.log,
                                        stderr=subprocess.STDOUT)
        path = os.path.join(self.folder, 'broker.log')
        assert wait_until(lambda: ' running' in read(path), 20), read(path)

    def stop(self):
        if self.process:
            self.process.terminate()
            self.process.wait(10)
            self.process = None
            self.log.close()


class Printer:
    """One printer: its simulator (driven by set lines on stdin) and the host watching it."""

    def __init__(self, build, plugin, broker, folder, printer_id):
        self.id = printer_id
        self.build = build
        self.socket = f'@vorel-board-{os.getpid()}-{printer_id}'
        self.journal = os.path.join(folder, f'{printer_id}.journal')
        self.credentials = os.path.join(folder, 'host-credentials')
        if not os.path.exists(self.credentials):
            with open(self.credentials, 'w') as f:
                f.write(f"user=host\npassword={PASSWORDS['host']}\n")
            os.chmod(self.credentials, 0o600)
        self.log_path = os.path.join(folder, f'{printer_id}.log')
        self.simulator = subprocess.Popen(
            [os.path.join(build, 'simulator/printer-simulator'), '--socket', self.socket],
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, text=True)
        self.log = open(self.log_path, 'w')
        self.host = subprocess.Popen(
            [self.host_program(), '--watch', '--socket', self.socket, '--plugin', plugin,
             '--mqtt', f'127.0.0.1:{broker.port}', '--printer-id', printer_id,
             '--journal', self.journal, '--mqtt-credentials', self.credentials],
            stdout=self.log, stderr=subprocess.STDOUT)

    def host_program(self):
        return os.path.join(self.build, 'app/vorel-host')

    def ready(self):
        text = read(self.log_path)
        return 'mqtt: connected to the broker' in text and "watching the printer's errors" in text

    def set(self, prop, value):
        self.simulator.stdin.write(f'set "{prop}" {value}\n')
        self.simulator.stdin.flush()

    def history(self):
        out = subprocess.run([self.host_program(), '--journal', self.journal, '--history', '--json'],
                             capture_output=True, text=True, check=True).stdout
        return [line for line in out.splitlines() if line.strip()]

    def stop(self):
        for process in (self.host, self.simulator):
            if process.poll() is None:
                try:
                    process.send_signal(signal.SIGCONT)
                    process.terminate()
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.simulator.stdin.close()
        self.log.close()


def browser(folder):
    options = webdriver.ChromeOptions()
    options.binary_location = '/usr/bin/chromium'
    for flag in ('--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
                 '--disable-background-networking', '--disable-component-update', '--disable-sync',
                 '--window-size=1280,900', f'--user-data-dir={folder}/chromium'):
        options.add_argument(flag)
    # performance.memory in whole bytes rather than rounded buckets, for the bench.
    options.add_argument('--enable-precise-memory-info')
    options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
    return webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)


class Plant:
    def __init__(self, build, plugin, printers=0, broker_extra=''):
        self.folder = tempfile.mkdtemp(prefix='vorel-board-')
        self.build = build
        self.plugin = plugin
        self.broker = Broker(self.folder, os.path.join(build, 'board/www'), broker_extra)
        self.printers = {}
        for n in range(1, printers + 1):
            printer_id = f'printer-{n:02d}'
            self.printers[printer_id] = Printer(build, plugin, self.broker, self.folder, printer_id)
        assert wait_until(lambda: all(p.ready() for p in self.printers.values()), 90), \
            [p.id for p in self.printers.values() if not p.ready()]
        self.driver = browser(self.folder)

    def url(self, query=''):
        return f'http://127.0.0.1:{self.broker.ws_port}/index.html{query}'

    def close(self):
        try:
            self.driver.quit()
        finally:
            for printer in self.printers.values():
                printer.stop()
            self.broker.stop()
            shutil.rmtree(self.folder, ignore_errors=True)
