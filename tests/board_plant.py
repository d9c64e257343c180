"""A plant for the board in a real browser (VOREL_MOSQUITTO and VOREL_MOSQUITTO_PASSWD name the
broker's programs where they are not on the PATH, VOREL_BOARD_BROKER_FILES the shipped broker
files): Mosquitto set up by the shipped listener file and access rules, with a plain listener
for the hosts and a WebSockets listener that serves the built board by http_dir, printers
(simulator and host each), and headless Chromium through chromedriver. The browser tests and
the board's bench share it."""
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

# The broker's set-up as shipped (packaging/mosquitto, docs/board.md): its listener file with
# only the ports and paths of this machine put in, and its access rules as they are. Each host
# logs in as its printer id; an operator may answer; a viewer and anonymous visitors may only
# read.
SHIPPED = os.environ.get('VOREL_BOARD_BROKER_FILES') or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), '..', 'packaging', 'mosquitto')
PASSWORDS = {'operator': 'operator-secret', 'viewer': 'viewer-secret'}
HOST_PASSWORD = 'host-secret'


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


def shipped_conf(port, ws_port, board_dir, passwords, acl):
    """The shipped listener file with this machine's ports and paths, and nothing else changed."""
    text = read(os.path.join(SHIPPED, 'vorel-board.conf'))
    for line, mine in (('listener 1883', f'listener {port} 127.0.0.1'), ('listener 8080', f'listener {ws_port}'),
                       ('http_dir /usr/share/vorel/board', f'http_dir {board_dir}'),
                       ('password_file /etc/mosquitto/passwd', f'password_file {passwords}'),
                       ('acl_file /etc/mosquitto/vorel-board.acl', f'acl_file {acl}')):
        lines = text.split('\n')
        assert lines.count(line) == 1, f'the shipped vorel-board.conf has no line "{line}"'
        text = '\n'.join(mine if x == line else x for x in lines)
    return text


class Broker:
    """hosts: the printer ids that log in; users: more accounts; acl_extra: lines after the
    shipped access rules (a copy then), for such an account."""

    def __init__(self, folder, board_dir, extra='', hosts=(), acl_extra='', users=None):
        self.folder = folder
        self.port = free_port()
        self.ws_port = free_port()
        self.passwords = os.path.join(folder, 'passwords')
        open(self.passwords, 'w').close()
        accounts = dict(PASSWORDS, **{host: HOST_PASSWORD for host in hosts}, **(users or {}))
        for user, password in accounts.items():
            subprocess.run([os.environ.get('VOREL_MOSQUITTO_PASSWD', 'mosquitto_passwd'), '-b',
                            self.passwords, user, password], check=True)
        acl = os.path.join(SHIPPED, 'vorel-board.acl')
        if acl_extra:
            acl = os.path.join(folder, 'acl')
            with open(acl, 'w') as f:
                f.write(read(os.path.join(SHIPPED, 'vorel-board.acl')) + acl_extra)
        self.conf = os.path.join(folder, 'broker.conf')
        with open(self.conf, 'w') as f:
            # Run as whoever runs the test, which owns the private folder.
            f.write(f'user {pwd.getpwuid(os.getuid()).pw_name}\n')
            f.write(shipped_conf(self.port, self.ws_port, board_dir, self.passwords, acl))
            f.write('\nmax_queued_messages 100000\n' + extra.format(folder=folder))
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
        # The host logs in as its printer id, as the shipped access rules want.
        self.credentials = os.path.join(folder, f'{printer_id}.credentials')
        with open(self.credentials, 'w') as f:
            f.write(f"user={printer_id}\npassword={HOST_PASSWORD}\n")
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
    def __init__(self, build, plugin, printers=0, broker_extra='', acl_extra='', users=None):
        self.folder = tempfile.mkdtemp(prefix='vorel-board-')
        self.build = build
        self.plugin = plugin
        ids = [f'printer-{n:02d}' for n in range(1, printers + 1)]
        self.broker = Broker(self.folder, os.path.join(build, 'board/www'), broker_extra, ids, acl_extra,
                             users)
        self.printers = {}
        for printer_id in ids:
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
