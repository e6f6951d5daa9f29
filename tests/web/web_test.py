#!/usr/bin/env python3
"""The show in a real browser: headless Chromium through chromedriver's WebDriver HTTP API,
against the web build served on 127.0.0.1.

    web_test.py MODE --site DIR --frame-check PROGRAM [--nitrate-mod PROGRAM] [--work DIR]

MODE frames: screenshots of the canvas at music positions across the first minute (with and
    without text) equal the desktop's re-rendered frames for the traced clock and position
    (the desktop's frame check); the first seconds of the mixed stream equal
    `nitrate-mod render --embedded` sample for sample; the audio callback keeps real-time
    pace; no console error, no request beyond the page's own files. Prints the figures.
MODE keys: Return, Space, Up and F1-F4 reach the show as the desktop's key codes and change
    the pictures as they do there (the frame check re-renders with the traced keys);
    Escape ends the show and the still comes back.
MODE end: the show ends by itself at the music's end; pictures per second over the show.
"""
import argparse
import base64
import gzip
import json
import os
import shutil
import socket
import subprocess
import sys
import threading
import time
import urllib.error
import urllib.request
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'web'))
import serve  # noqa: E402

PAGE_FILES = {'/', '/index.html', '/nitrate.js', '/nitrate.wasm'}
WINDOW = (1280, 800)
ELEMENT = 'element-6066-11e4-a52e-4f735466cecf'
# WebDriver's codes for the keys the show knows.
KEYS = {'Return': '\ue007', 'Escape': '\ue00c', 'Space': ' ', 'Up': '\ue013',
        'F1': '\ue031', 'F2': '\ue032', 'F3': '\ue033', 'F4': '\ue034'}
# The desktop's SDL 1.2 codes of those keys (demo/show.h).
SDL_CODES = {'Return': 13, 'Escape': 27, 'Space': 32, 'Up': 273,
             'F1': 282, 'F2': 283, 'F3': 284, 'F4': 285}
RATE = 44100
BUFFER_FRAMES = 2048
LAST_POSITION = 1840  # the show ends after the first frame beyond this position


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)
    print('ok: ' + what, flush=True)


def poll(what, fn, deadline_s, interval_s=0.1):
    """Calls fn until it returns something true; fails after the deadline."""
    end = time.monotonic() + deadline_s
    while True:
        value = fn()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure('timed out waiting for ' + what)
        time.sleep(interval_s)


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


class Site:
    """The static server, remembering every path asked for."""

    def __init__(self, folder):
        self.paths = []
        site = self

        class Recording(serve.Handler):
            def do_GET(self):
                site.paths.append(self.path.split('?')[0])
                super().do_GET()

        self.server = serve.make_server(folder, 0, Recording)
        self.url = 'http://127.0.0.1:%d/' % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class Browser:
    def __init__(self, work):
        port = free_port()
        self.log = open(os.path.join(work, 'chromedriver.log'), 'w')
        self.driver = subprocess.Popen([shutil.which('chromedriver'), '--port=%d' % port],
                                       stdout=self.log, stderr=subprocess.STDOUT)
        self.base = 'http://127.0.0.1:%d' % port
        poll('chromedriver', self._ready, 60)
        options = {'args': ['--headless=new', '--no-sandbox', '--use-angle=swiftshader',
                            '--enable-unsafe-swiftshader',
                            '--autoplay-policy=no-user-gesture-required',
                            '--window-size=%d,%d' % WINDOW, '--force-device-scale-factor=1',
                            '--user-data-dir=' + os.path.join(work, 'profile')]}
        chromium = shutil.which('chromium')
        if chromium:
            options['binary'] = chromium
        caps = {'capabilities': {'alwaysMatch': {'goog:chromeOptions': options,
                                                 'goog:loggingPrefs': {'browser': 'ALL'}}}}
        self.session = self.call('POST', '/session', caps)['sessionId']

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
            raise Failure('WebDriver %s %s: %s' % (method, path, e.read()[:500]))

    def s(self, method, path, body=None):
        return self.call(method, '/session/%s%s' % (self.session, path), body)

    def run(self, script, *args):
        return self.s('POST', '/execute/sync', {'script': script, 'args': list(args)})

    def element(self, css):
        found = self.s('POST', '/element', {'using': 'css selector', 'value': css})
        return found.get(ELEMENT) or found.get('ELEMENT')

    def press(self, key):
        code = KEYS[key]
        self.s('POST', '/actions', {'actions': [{'type': 'key', 'id': 'keyboard', 'actions': [
            {'type': 'keyDown', 'value': code}, {'type': 'keyUp', 'value': code}]}]})
        self.s('DELETE', '/actions')

    def console(self):
        return self.s('POST', '/se/log', {'type': 'browser'})

    def close(self):
        try:
            self.s('DELETE', '')
        finally:
            self.driver.terminate()
            self.driver.wait(30)
            self.log.close()


def state(browser):
    # -1 until the program runs (its functions exist before they can be called).
    return browser.run('try { return Module._web_state(); } catch (e) { return -1; }')


def last_position(browser):
    return browser.run('var n = Module._web_frames();'
                       'return n ? Module._web_trace(n - 1, 1) : -1;')


def trace(browser):
    """Every presented frame: clock, position, keys, t0 and t1 in ns of the wall clock."""
    rows = browser.run(
        'var out = [];'
        'for (var i = 0; i < Module._web_frames(); ++i) {'
        '  var f = []; for (var k = 0; k < 9; ++k) f.push(Module._web_trace(i, k));'
        '  out.push(f);'
        '} return out;')
    frames = []
    for f in rows:
        keys = [int(k) for k in f[3:3 + int(f[2])]]
        frames.append((int(f[0]), int(f[1]), keys, int(f[7] * 1e6), int(f[8] * 1e6)))
    return frames


def write_trace(frames, path):
    with open(path, 'w') as out:
        for i, (clock, position, keys, t0, t1) in enumerate(frames):
            out.write('%d %d %d%s t %d %d\n' % (i, clock, position,
                                                ''.join(' %d' % k for k in keys), t0, t1))


def overlays_hidden(browser):
    """The page's lines and button are drawn over the canvas: true once none shows."""
    return browser.run(
        'return ["start", "help", "fullscreen"].every(function (id) {'
        '  var style = getComputedStyle(document.getElementById(id));'
        '  return style.opacity === "0" || style.visibility === "hidden"; });')


def shoot(browser, canvas, name, hide=False):
    """A screenshot of the canvas as SHOT.xwd and SHOT.time for the frame check, once nothing
    of the page is drawn over it (hide: hidden at once rather than waiting for it to fade)."""
    if hide:
        browser.run('["start", "help", "fullscreen"].forEach(function (id) {'
                    '  document.getElementById(id).style.visibility = "hidden"; });')
    else:
        poll('the help line to fade', lambda: overlays_hidden(browser), 30, 0.05)
    before = time.time_ns()
    png = base64.b64decode(browser.s('GET', '/element/%s/screenshot' % canvas))
    after = time.time_ns()
    with open(name + '.png', 'wb') as f:
        f.write(png)
    subprocess.run(['convert', name + '.png', '-alpha', 'off', '-type', 'TrueColor',
                    name + '.xwd'], check=True)
    with open(name + '.time', 'w') as f:
        f.write('%d %d\n' % (before, after))
    return name


def frame_check(args, frames, shots):
    path = os.path.join(args.work, 'trace.txt')
    write_trace(frames, path)
    result = subprocess.run([args.frame_check, path, '0'] + shots, capture_output=True,
                            text=True)
    sys.stdout.write(result.stdout + result.stderr)
    matched = [line for line in result.stdout.splitlines() if ': match frame ' in line]
    check(result.returncode == 0 and len(matched) == len(shots),
          'all %d canvas screenshots equal the desktop\'s frame' % len(shots))
    return [int(line.split(' position ')[1].split()[0]) for line in matched]


def open_page(browser, site):
    browser.s('POST', '/url', {'url': site.url})
    poll('the still', lambda: state(browser) == 0, 60)
    canvas = browser.element('#canvas')
    return canvas


def start_show(browser, canvas):
    browser.s('POST', '/element/%s/click' % canvas, {})
    poll('the show to start', lambda: state(browser) == 1, 30)
    poll('the first frame', lambda: last_position(browser) >= 0, 30)


def page_checks(browser, site):
    errors = [e for e in browser.console() if e.get('level') == 'SEVERE']
    for e in errors:
        print('console: ' + e.get('message', ''))
    check(not errors, 'nothing in the console at error level')
    resources = browser.run('return performance.getEntriesByType("resource")'
                            '.map(function (e) { return e.name; });')
    foreign = [r for r in resources if not r.startswith(site.url)]
    check(not foreign, 'no request beyond the page\'s own origin (%s)' % ', '.join(foreign))
    asked = set(site.paths)
    check(asked <= PAGE_FILES, 'the server was asked only for the page\'s files: %s'
          % ', '.join(sorted(asked)))


def figures(args, browser):
    sizes = {}
    for name in ('index.html', 'nitrate.js', 'nitrate.wasm'):
        with open(os.path.join(args.site, name), 'rb') as f:
            sizes[name] = len(gzip.compress(f.read(), 9))
    print('figure: gzipped transfer %d bytes (%s)' % (
        sum(sizes.values()), ', '.join('%s %d' % kv for kv in sizes.items())))
    still = browser.run('var m = performance.getEntriesByName("nitrate-still");'
                        'return m.length ? m[0].startTime : -1;')
    print('figure: navigation to first picture %.0f ms' % still)


def print_work(browser):
    worst, mean, slow = browser.run('return [0, 1, 2].map(Module._web_frame_work);')
    print('figure: frame work in wasm: worst %.2f ms, mean %.3f ms, %d frames over 2 ms'
          % (worst, mean, slow))


def mode_frames(args, browser, site):
    canvas = open_page(browser, site)
    figures(args, browser)
    start_show(browser, canvas)
    # Music positions to shoot at: before any text, in the first text's pattern, between
    # texts, and across the second minute's texts.
    targets = [110, 160, 220, 300, 350, 420, 520, 640]
    shots = []
    for i, target in enumerate(targets):
        poll('music position %d' % target, lambda: last_position(browser) >= target, 120, 0.02)
        shots.append(shoot(browser, canvas, os.path.join(args.work, 'shot%d' % i)))
    frames = trace(browser)
    audio = browser.run('return [Module._web_audio(0), Module._web_audio(1),'
                        ' Module._web_audio(2), Module._web_audio(3)];')
    steps = browser.run('return Module._web_steps();')
    span = (frames[-1][3] - frames[0][3]) / 1e9
    print('figure: %d pictures and %d animation frames in %.1f s: %.2f pictures per second'
          % (len(frames), steps, span, (len(frames) - 1) / span))
    positions = frame_check(args, frames, shots)
    # The text table shows strips from position 100 to 199 and from 400 to 799.
    with_text = [p for p in positions if 100 <= p < 200 or 400 <= p < 800]
    check(len(with_text) >= 3 and len(positions) - len(with_text) >= 3,
          'shots with text (%d) and without (%d)' % (len(with_text),
                                                     len(positions) - len(with_text)))

    buffers, first_ms, last_ms, recorded = audio
    pace = (buffers - 1) * 1000.0 / (last_ms - first_ms)
    print('figure: audio callbacks %.2f buffers/s over %.1f s' % (pace,
                                                                 (last_ms - first_ms) / 1000))
    check(20.5 <= pace <= 22.5, 'the audio callback keeps real-time pace (%.2f of %.2f '
          'buffers of %d frames a second)' % (pace, RATE / BUFFER_FRAMES, BUFFER_FRAMES))
    seconds = 10
    check(recorded >= seconds * RATE, 'the page recorded %d s of the stream' % seconds)
    samples = browser.run(
        'var n = arguments[0], out = new Array(n);'
        'for (var i = 0; i < n; ++i) out[i] = Module._web_audio_sample(i);'
        'return out;', seconds * RATE * 2)
    reference = os.path.join(args.work, 'render.wav')
    subprocess.run([args.nitrate_mod, 'render', '--embedded', reference, '--seconds',
                    str(seconds)], check=True)
    with wave.open(reference) as w:
        want = w.readframes(seconds * RATE)
    got = b''.join(int(s).to_bytes(2, 'little', signed=True) for s in samples)
    first_difference = next((i // 4 for i in range(0, len(want), 4)
                             if got[i:i + 4] != want[i:i + 4]), None)
    check(len(want) == seconds * RATE * 4 and first_difference is None,
          'the first %d s of the mixed stream equal nitrate-mod render --embedded sample for '
          'sample%s' % (seconds, '' if first_difference is None
                        else ' (first difference at frame %d)' % first_difference))
    print_work(browser)
    page_checks(browser, site)


def double_click(browser, canvas):
    pointer = [{'type': 'pointerMove', 'origin': {ELEMENT: canvas}, 'x': 0, 'y': 0}]
    for _ in range(2):
        pointer += [{'type': 'pointerDown', 'button': 0}, {'type': 'pointerUp', 'button': 0}]
    browser.s('POST', '/actions', {'actions': [{'type': 'pointer', 'id': 'mouse',
                                                'parameters': {'pointerType': 'mouse'},
                                                'actions': pointer}]})
    browser.s('DELETE', '/actions')


def canvas_size(browser):
    return browser.run('var c = document.getElementById("canvas");'
                       'return [c.width, c.height];')


def mode_keys(args, browser, site):
    canvas = open_page(browser, site)
    before = shoot(browser, canvas, os.path.join(args.work, 'still-before'), True)
    start_show(browser, canvas)
    # Fullscreen on a double-click: the canvas takes the screen's size, and the pictures below
    # must still be the desktop's, placed by its viewport rule for that size.
    window = canvas_size(browser)
    double_click(browser, canvas)
    poll('fullscreen', lambda: browser.run('return !!document.fullscreenElement;'), 30)
    poll('the canvas to take the screen\'s size', lambda: canvas_size(browser) != window, 30)
    print('canvas %s in the window, %s in fullscreen' % (window, canvas_size(browser)))
    shots = []
    pressed = ['Return', 'Space', 'Up', 'F1', 'F2', 'F3', 'F4', 'Up', 'Space']
    for i, key in enumerate(pressed):
        count = browser.run('return Module._web_frames();')
        browser.press(key)
        # Two more frames after the one that took the key: its effect is on the screen.
        poll('a frame after %s' % key,
             lambda: browser.run('return Module._web_frames();') >= count + 3, 30, 0.02)
        shots.append(shoot(browser, canvas, os.path.join(args.work, 'key%d' % i)))
    frames = trace(browser)
    taken = [k for f in frames for k in f[2]]
    check(taken == [SDL_CODES[k] for k in pressed],
          'the keys reach the show as the desktop\'s codes, in order: %s' % taken)
    frame_check(args, frames, shots)
    # The keys made a difference: without them the same shots are not all the frames that
    # would have been rendered.
    keyless = [(c, p, [], t0, t1) for c, p, _, t0, t1 in frames]
    path = os.path.join(args.work, 'trace-without-keys.txt')
    write_trace(keyless, path)
    result = subprocess.run([args.frame_check, path, '0'] + shots, capture_output=True,
                            text=True)
    check(result.returncode == 1 and ': nomatch ' in result.stdout,
          'without the keys the shots do not match')
    double_click(browser, canvas)
    poll('fullscreen to end', lambda: browser.run('return !document.fullscreenElement;'), 30)
    browser.press('Escape')
    poll('the show to end on Escape', lambda: state(browser) == 2, 30)
    frames = trace(browser)
    check(frames[-1][2] == [SDL_CODES['Escape']], 'the last frame took Escape')
    label = browser.run('return document.getElementById("start").textContent;')
    check(label == 'click to start again', 'the page offers to start again after Escape')
    browser.run('["start", "help", "fullscreen"].forEach(function (id) {'
                '  document.getElementById(id).style.visibility = ""; });')
    presented = len(frames)
    after = shoot(browser, canvas, os.path.join(args.work, 'still-after'), True)
    check(browser.run('return Module._web_frames();') == presented,
          'no frame is presented after the end')
    check(pixels(after) == pixels(before),
          'the still is back on the canvas, as it was before the start')
    page_checks(browser, site)


def pixels(shot):
    return subprocess.run(['convert', shot + '.png', '-alpha', 'off', 'rgb:-'],
                          capture_output=True, check=True).stdout


def mode_end(args, browser, site):
    canvas = open_page(browser, site)
    start_show(browser, canvas)
    poll('the end of the music', lambda: state(browser) == 2, 400, 1.0)
    frames = trace(browser)
    check(frames[-1][1] > LAST_POSITION and all(f[1] <= LAST_POSITION for f in frames[:-1]),
          'the show ended by itself after the first frame beyond position %d (%d)'
          % (LAST_POSITION, frames[-1][1]))
    check(all(not f[2] for f in frames), 'no key took part')
    span = (frames[-1][3] - frames[0][3]) / 1e9
    print('figure: %d pictures in %.1f s: %.2f pictures per second' % (
        len(frames), span, (len(frames) - 1) / span))
    print_work(browser)
    page_checks(browser, site)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('mode', choices=['frames', 'keys', 'end'])
    parser.add_argument('--site', required=True)
    parser.add_argument('--frame-check', required=True)
    parser.add_argument('--nitrate-mod')
    parser.add_argument('--work', default='.')
    args = parser.parse_args()
    args.work = os.path.abspath(os.path.join(args.work, 'web-' + args.mode))
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    site = Site(args.site)
    browser = Browser(args.work)
    try:
        {'frames': mode_frames, 'keys': mode_keys, 'end': mode_end}[args.mode](
            args, browser, site)
    except Failure as e:
        print('FAIL: %s' % e, flush=True)
        return 1
    finally:
        browser.close()
        site.close()
    return 0


if __name__ == '__main__':
    sys.exit(main())
