"""The browsers the web tests drive, behind one small interface.

Chromium: headless, through chromedriver's WebDriver HTTP API. Firefox: Debian's firefox-esr
on its own Xvfb (headless Firefox has no WebGL on these machines), its sound going to a null
sink of its own pulseaudio (or to nothing at all), driven through WebDriver BiDi, the
WebSocket protocol Firefox serves itself: nothing is downloaded and no driver program is
needed.

Both give: open(url), run(script, *args) with WebDriver's script conventions (a function body,
`arguments`, `return`), screenshot() of the page's viewport as PNG bytes, click(x, y) and
double_click(x, y) in CSS pixels, tap(x, y) with a finger, press(key), errors() (console
messages at error level), accessible(role, name) (the ids of the elements the browser's
accessibility tree gives that role and name), realtime_audio() (the sound path at realtime priority, as a desktop
runs it), hide() (another tab comes to the front), show() (it closes and the page is in front
again) and close().
"""
import base64
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import tempfile
import threading
import time
import urllib.error
import urllib.request

# WebDriver's codes for the keys the show knows.
KEYS = {'Return': '\ue007', 'Escape': '\ue00c', 'Space': ' ', 'Up': '\ue013', 'Tab': '\ue004',
        'F1': '\ue031', 'F2': '\ue032', 'F3': '\ue033', 'F4': '\ue034', 'Right': '\ue014',
        'p': 'p', '.': '.', ']': ']'}


class DriverError(Exception):
    pass


def wait_for(what, fn, deadline_s, interval_s=0.05, error=DriverError):
    """Calls fn until it returns something true; raises error after the deadline."""
    end = time.monotonic() + deadline_s
    while True:
        value = fn()
        if value:
            return value
        if time.monotonic() > end:
            raise error('timed out waiting for ' + what)
        time.sleep(interval_s)


def process_tree(pid):
    """pid and every process started below it."""
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        try:
            for task in os.listdir('/proc/%d/task' % p):
                with open('/proc/%d/task/%s/children' % (p, task)) as f:
                    todo += [int(c) for c in f.read().split()]
        except OSError:  # it ended meanwhile
            pass
    return found


def threads(pids):
    """{thread id: thread name} of the processes."""
    found = {}
    for pid in pids:
        try:
            for task in os.listdir('/proc/%d/task' % pid):
                with open('/proc/%d/task/%s/comm' % (pid, task)) as f:
                    found[int(task)] = f.read().strip()
        except OSError:
            pass
    return found


def make_realtime(tid, priority):
    try:
        os.sched_setscheduler(tid, os.SCHED_RR, os.sched_param(priority))
    except PermissionError:
        raise DriverError('cannot give the sound path realtime priority (needs root or '
                          'CAP_SYS_NICE)')
    except ProcessLookupError:
        pass


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def key_actions(key):
    code = KEYS[key]
    return [{'type': 'key', 'id': 'keyboard', 'actions': [
        {'type': 'keyDown', 'value': code}, {'type': 'keyUp', 'value': code}]}]


def pointer_actions(x, y, clicks, kind='mouse'):
    steps = [{'type': 'pointerMove', 'x': int(x), 'y': int(y)}]
    for _ in range(clicks):
        steps += [{'type': 'pointerDown', 'button': 0}, {'type': 'pointerUp', 'button': 0}]
    return [{'type': 'pointer', 'id': kind, 'parameters': {'pointerType': kind},
             'actions': steps}]


# Chromium always has an audio output (a fake one when headless): without one, the page's audio
# context would stay suspended, and this makes every context do so.
NEVER_RUNNING_AUDIO = """(function () {
  var Real = window.AudioContext;
  window.AudioContext = class extends Real {
    constructor(options) { super(options); super.suspend(); }
    resume() { return new Promise(function () {}); }
  };
})();"""


class Gestures:
    """Clicks, taps and keys, sent through the driver's own _act."""

    def click(self, x, y):
        self._act(pointer_actions(x, y, 1))

    def double_click(self, x, y):
        self._act(pointer_actions(x, y, 2))

    def tap(self, x, y):
        self._act(pointer_actions(x, y, 1, 'touch'))

    def press(self, key):
        self._act(key_actions(key))


class Chromium(Gestures):
    """Headless Chromium. options: window (w, h); mobile (w, h, ratio) for a phone-sized
    viewport with touch; webgl False to take WebGL away; audio False for an audio context
    that never runs, as without an audio output."""
    name = 'chromium'
    ELEMENT = 'element-6066-11e4-a52e-4f735466cecf'

    def __init__(self, work, window=(1280, 800), mobile=None, webgl=True, audio=True):
        port = free_port()
        self.log = open(os.path.join(work, 'chromedriver.log'), 'w')
        self.driver = subprocess.Popen([shutil.which('chromedriver'), '--port=%d' % port],
                                       stdout=self.log, stderr=subprocess.STDOUT)
        self.base = 'http://127.0.0.1:%d' % port
        wait_for('chromedriver', self._ready, 60)
        args = ['--headless=new', '--no-sandbox', '--use-angle=swiftshader',
                '--enable-unsafe-swiftshader', '--autoplay-policy=no-user-gesture-required',
                '--window-size=%d,%d' % window, '--force-device-scale-factor=1',
                '--user-data-dir=' + os.path.join(work, 'profile')]
        if not webgl:
            args.append('--disable-3d-apis')
        options = {'args': args, 'binary': shutil.which('chromium')}
        if mobile:
            options['mobileEmulation'] = {'deviceMetrics': {
                'width': mobile[0], 'height': mobile[1], 'pixelRatio': mobile[2],
                'touch': True, 'mobile': True}}
        caps = {'capabilities': {'alwaysMatch': {'goog:chromeOptions': options,
                                                 'goog:loggingPrefs': {'browser': 'ALL'}}}}
        self.session = self.call('POST', '/session', caps)['sessionId']
        if not audio:
            self.s('POST', '/goog/cdp/execute', {'cmd': 'Page.addScriptToEvaluateOnNewDocument',
                                                 'params': {'source': NEVER_RUNNING_AUDIO}})

    def _ready(self):
        try:
            return self.call('GET', '/status').get('ready')
        except (urllib.error.URLError, ConnectionError):
            return False

    def call(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={'Content-Type': 'application/json'})
        try:
            with urllib.request.urlopen(request, timeout=120) as response:
                return json.loads(response.read())['value']
        except urllib.error.HTTPError as e:
            raise DriverError('WebDriver %s %s: %s' % (method, path, e.read()[:500]))

    def s(self, method, path, body=None):
        return self.call(method, '/session/%s%s' % (self.session, path), body)

    def open(self, url):
        self.s('POST', '/url', {'url': url})

    def run(self, script, *args):
        return self.s('POST', '/execute/sync', {'script': script, 'args': list(args)})

    def screenshot(self):
        return base64.b64decode(self.s('GET', '/screenshot'))

    def _act(self, actions):
        self.s('POST', '/actions', {'actions': actions})
        self.s('DELETE', '/actions')

    def errors(self):
        return [e.get('message', '') for e in self.s('POST', '/se/log', {'type': 'browser'})
                if e.get('level') == 'SEVERE']

    def without_scripts(self):
        """The pages opened from now on run none of their scripts (the driver's still run)."""
        self.s('POST', '/goog/cdp/execute', {'cmd': 'Emulation.setScriptExecutionDisabled',
                                             'params': {'value': True}})

    def displayed_text(self, css):
        """The text of the element css finds, if the page shows it, else None."""
        e = self.s('POST', '/element', {'using': 'css selector', 'value': css})[self.ELEMENT]
        if not self.s('GET', '/element/%s/displayed' % e):
            return None
        return self.s('GET', '/element/%s/text' % e)

    def accessible(self, role, name):
        found = []
        for element in self.s('POST', '/elements', {'using': 'css selector', 'value': 'body [id]'}):
            e = element[self.ELEMENT]
            if (self.s('GET', '/element/%s/computedrole' % e) == role and
                    self.s('GET', '/element/%s/computedlabel' % e) == name):
                found.append(self.s('GET', '/element/%s/attribute/id' % e))
        return found

    def hide(self):
        """The page opens another tab, which comes to the front. (A tab opened through WebDriver
        stays behind, and choosing it for scripts would take the page's scripts with it.) The
        driver's scripts still run in the page, hidden."""
        self.page = self.s('GET', '/window')
        before = set(self.s('GET', '/window/handles'))
        self.run('window.open("about:blank", "_blank");')
        self.other = wait_for('the other tab', lambda: list(
            set(self.s('GET', '/window/handles')) - before), 30)[0]

    def show(self):
        self.s('POST', '/window', {'handle': self.other})
        self.s('DELETE', '/window')
        self.s('POST', '/window', {'handle': self.page})

    def realtime_audio(self):
        """Nothing to do: Chromium makes its audio threads (the worklet's and the output's)
        realtime itself where it may, as root here."""

    def close(self):
        try:
            self.s('DELETE', '')
        finally:
            self.driver.terminate()
            self.driver.wait(30)
            self.log.close()


class WebSocket:
    """The client side of a WebSocket (RFC 6455) over a plain TCP connection: text messages
    only, which is all WebDriver BiDi uses."""

    def __init__(self, host, port, path):
        self.sock = socket.create_connection((host, port), timeout=120)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall(('GET %s HTTP/1.1\r\nHost: %s:%d\r\nUpgrade: websocket\r\n'
                           'Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\n'
                           'Sec-WebSocket-Version: 13\r\n\r\n' % (path, host, port, key)).encode())
        head = b''
        while b'\r\n\r\n' not in head:
            chunk = self.sock.recv(1)
            if not chunk:
                raise DriverError('the WebSocket closed during the handshake')
            head += chunk
        if b' 101 ' not in head.split(b'\r\n')[0]:
            raise DriverError('WebSocket handshake refused: %r' % head[:200])

    def _exactly(self, n):
        data = bytearray()
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise DriverError('the WebSocket closed')
            data += chunk
        return bytes(data)

    def send(self, text):
        payload = text.encode()
        mask = os.urandom(4)
        n = len(payload)
        if n < 126:
            head = struct.pack('!BB', 0x81, 0x80 | n)
        elif n < 65536:
            head = struct.pack('!BBH', 0x81, 0x80 | 126, n)
        else:
            head = struct.pack('!BBQ', 0x81, 0x80 | 127, n)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        self.sock.sendall(head + mask + masked)

    def receive(self):
        message = b''
        while True:
            first, second = self._exactly(2)
            n = second & 0x7f
            if n == 126:
                n = struct.unpack('!H', self._exactly(2))[0]
            elif n == 127:
                n = struct.unpack('!Q', self._exactly(8))[0]
            payload = self._exactly(n)
            opcode = first & 0x0f
            if opcode == 0x8:
                raise DriverError('the WebSocket was closed by the browser')
            if opcode == 0x9:  # ping: the browser gets its pong (masked, like every client frame)
                mask = os.urandom(4)
                self.sock.sendall(struct.pack('!BB', 0x8a, 0x80 | n) + mask +
                                  bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))
                continue
            message += payload
            if first & 0x80:
                return message.decode()

    def close(self):
        self.sock.close()


def local_value(v):
    """A Python value as a BiDi argument."""
    if v is None:
        return {'type': 'null'}
    if isinstance(v, bool):
        return {'type': 'boolean', 'value': v}
    if isinstance(v, (int, float)):
        return {'type': 'number', 'value': v}
    if isinstance(v, str):
        return {'type': 'string', 'value': v}
    if isinstance(v, (list, tuple)):
        return {'type': 'array', 'value': [local_value(x) for x in v]}
    raise DriverError('no BiDi form for %r' % (v,))


def python_value(r):
    """A BiDi result as a Python value."""
    kind, value = r.get('type'), r.get('value')
    if kind in ('undefined', 'null'):
        return None
    if kind == 'number':
        if isinstance(value, str):  # NaN, Infinity, -0
            return float(value.replace('Infinity', 'inf'))
        return value
    if kind in ('string', 'boolean'):
        return value
    if kind == 'array':
        return [python_value(x) for x in value]
    if kind == 'object':
        return {k if isinstance(k, str) else python_value(k): python_value(v) for k, v in value}
    return r  # nodes and other handles as BiDi gives them


class Firefox(Gestures):
    """firefox-esr on a fresh Xvfb; audio: True for a null sink of a private pulseaudio, False
    for no audio output at all. window (w, h) is the browser window on a screen of SCREEN;
    coarse: the primary pointer is a finger's, as on a phone (no touch events are emulated)."""
    name = 'firefox'
    SCREEN = (1280, 800)

    def __init__(self, work, window=(1200, 750), audio=True, webgl=True, coarse=False):
        self.work = work
        self.processes = []
        self.pulse = None
        self.log = open(os.path.join(work, 'firefox.log'), 'w')
        env = dict(os.environ)
        env['DISPLAY'] = self._xvfb()
        runtime = tempfile.mkdtemp(prefix='pulse-', dir=work)
        env['XDG_RUNTIME_DIR'] = runtime
        env['PULSE_SERVER'] = 'unix:' + os.path.join(runtime, 'native')
        if audio:
            self._pulse(env)
        profile = os.path.join(work, 'firefox-profile')
        os.makedirs(profile)
        prefs = {
            'media.autoplay.default': 0, 'media.autoplay.blocking_policy': 0,
            'full-screen-api.warning.timeout': 0, 'full-screen-api.transition-duration.enter':
            '0 0', 'full-screen-api.transition-duration.leave': '0 0',
            'browser.shell.checkDefaultBrowser': False, 'layout.css.devPixelsPerPx': '1.0',
            'webgl.disabled': not webgl, 'browser.tabs.warnOnClose': False,
            'toolkit.startup.max_resumed_crashes': -1,
            'browser.sessionstore.resume_from_crash': False,
            # Figures in microseconds rather than whole milliseconds.
            'privacy.reduceTimerPrecision': False,
        }
        if coarse:  # the pointer media queries' bits: 1 coarse, 2 fine, 4 hover
            prefs.update({'ui.primaryPointerCapabilities': 1, 'ui.allPointerCapabilities': 1})
        with open(os.path.join(profile, 'user.js'), 'w') as f:
            for k, v in prefs.items():
                f.write('user_pref(%s, %s);\n' % (json.dumps(k), json.dumps(v)))
        self.firefox = subprocess.Popen(
            [shutil.which('firefox-esr') or shutil.which('firefox'), '--no-remote',
             '--profile', profile, '--remote-debugging-port=0', '--width', str(window[0]),
             '--height', str(window[1]), 'about:blank'],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.processes.append(self.firefox)
        port = self._bidi_port()
        self.ws = WebSocket('127.0.0.1', port, '/session')
        self.next_id = 0
        self.events = []
        self.command('session.new', {'capabilities': {}})
        self.command('session.subscribe', {'events': ['log.entryAdded']})
        self.context = self.command('browsingContext.getTree', {})['contexts'][0]['context']

    def _xvfb(self):
        read, write = os.pipe()
        xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(write), '-screen', '0',
                                 '%dx%dx24' % self.SCREEN, '-nolisten', 'tcp', '-noreset'],
                                pass_fds=[write], stdout=self.log, stderr=subprocess.STDOUT)
        self.processes.append(xvfb)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            raise DriverError('Xvfb did not start')
        return ':' + number

    def _pulse(self, env):
        pulse = subprocess.Popen(
            ['pulseaudio', '-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no',
             '--load=module-null-sink sink_name=nowhere',
             '--load=module-native-protocol-unix auth-anonymous=1 socket=' +
             env['PULSE_SERVER'][len('unix:'):]],
            env=env, stdout=self.log, stderr=subprocess.STDOUT)
        self.processes.append(pulse)
        self.pulse = pulse
        wait_for('pulseaudio', lambda: subprocess.run(
            ['pactl', 'info'], env=env, capture_output=True).returncode == 0, 30, 0.1)

    def _bidi_port(self):
        end = time.monotonic() + 90
        for line in self.firefox.stderr:
            self.log.write(line)
            found = re.search(r'WebDriver BiDi listening on ws://[^:]+:(\d+)', line)
            if found:
                self.log.flush()
                # The rest of Firefox's messages go on to the log in the background.
                threading.Thread(target=self._drain, daemon=True).start()
                return int(found.group(1))
            if time.monotonic() > end:
                break
        raise DriverError('Firefox did not offer WebDriver BiDi')

    def _drain(self):
        for line in self.firefox.stderr:
            self.log.write(line)

    def command(self, method, params):
        self.next_id += 1
        mine = self.next_id
        self.ws.send(json.dumps({'id': mine, 'method': method, 'params': params}))
        while True:
            message = json.loads(self.ws.receive())
            if message.get('type') == 'event' or 'method' in message and 'id' not in message:
                self.events.append(message)
                continue
            if message.get('id') != mine:
                continue
            if message.get('type') == 'error' or 'error' in message:
                raise DriverError('BiDi %s: %s %s' % (method, message.get('error'),
                                                     message.get('message', '')[:500]))
            return message['result']

    def open(self, url):
        self.command('browsingContext.navigate', {'context': self.context, 'url': url,
                                                  'wait': 'complete'})

    def run(self, script, *args):
        result = self.command('script.callFunction', {
            'functionDeclaration': 'function () {\n%s\n}' % script,
            'arguments': [local_value(a) for a in args], 'awaitPromise': False,
            'target': {'context': self.context}, 'resultOwnership': 'none'})
        if result.get('type') == 'exception':
            raise DriverError('script: %s' % result['exceptionDetails'].get('text'))
        return python_value(result['result'])

    def screenshot(self):
        return base64.b64decode(self.command('browsingContext.captureScreenshot', {
            'context': self.context, 'origin': 'viewport'})['data'])

    def _act(self, actions):
        self.command('input.performActions', {'context': self.context, 'actions': actions})
        self.command('input.releaseActions', {'context': self.context})

    # Firefox's audio threads, as the kernel names them: the thread of the sound server's client
    # library in the browser's process, which the server asks for sound, the audio IPC callbacks
    # that pass the request on (one in the browser's process, one in the page's) and the thread
    # that runs the page's audio graph.
    AUDIO_THREADS = ('threaded-ml', 'AudioIP~allback', 'GraphRunner')

    def realtime_audio(self):
        """The sound path at the priorities of a desktop's: there the sound server runs at
        raised priority and Firefox asks RealtimeKit (over the system's D-Bus) to make its audio
        threads realtime. Here is no RealtimeKit, and without it those threads wait behind a
        busy machine's other work until the sound server plays silence in their stead, and
        the browser's audio clock falls behind. So Firefox's audio threads get round robin at
        10 from here, and the whole sound server round robin at 5, the priority its own I/O
        thread takes by itself (its main thread too, which passes the browser's stream on: at
        nice -11 alone it was still kept waiting). Call it once the sound plays: the threads
        exist from then on."""
        if not self.pulse:
            raise DriverError('no sound server to raise')
        for tid in threads([self.pulse.pid]):
            make_realtime(tid, 5)

        def audio_threads():
            found = threads(process_tree(self.firefox.pid))
            named = set(found.values())
            return all(n in named for n in self.AUDIO_THREADS) and [
                tid for tid, name in found.items() if name in self.AUDIO_THREADS]
        for tid in wait_for('Firefox\'s audio threads', audio_threads, 30):
            make_realtime(tid, 10)

    def hide(self):
        """Another tab comes to the front: the page is hidden."""
        self.other = self.command('browsingContext.create', {'type': 'tab'})['context']

    def show(self):
        self.command('browsingContext.close', {'context': self.other})
        self.command('browsingContext.activate', {'context': self.context})

    def accessible(self, role, name):
        nodes = self.command('browsingContext.locateNodes', {
            'context': self.context,
            'locator': {'type': 'accessibility', 'value': {'role': role, 'name': name}}})['nodes']
        return [n['value']['attributes'].get('id') for n in nodes]

    def errors(self):
        self.run('return 0;')  # lets the events sent so far arrive
        return [e['params'].get('text', '') for e in self.events
                if e.get('method') == 'log.entryAdded' and e['params'].get('level') == 'error']

    def close(self):
        try:
            self.command('browser.close', {})
        except DriverError:
            pass
        finally:
            self.ws.close()
            for p in reversed(self.processes):
                if p.poll() is None:
                    p.terminate()
                try:
                    p.wait(30)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
            self.log.close()
