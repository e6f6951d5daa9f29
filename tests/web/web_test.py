#!/usr/bin/env python3
"""The show in a real browser: headless Chromium (through chromedriver) or Firefox (on its own
Xvfb, through WebDriver BiDi; browsers.py), against the web build served on 127.0.0.1.

    web_test.py MODE --browser chromium|firefox --site DIR --frame-check PROGRAM
                [--nitrate-mod PROGRAM] [--work DIR]

MODE frames: screenshots of the canvas at music positions across the first minute (with and
    without text) equal the desktop's re-rendered frames for the traced clock and position
    (the desktop's frame check); the first seconds of the mixed stream equal
    `nitrate-mod render --embedded` sample for sample; the audio callback keeps real-time
    pace; no console error, no request beyond the page's own files; the canvas and the start
    have accessible names; what a shared link shows (description, preview picture, icon,
    credits). Prints the figures.
MODE keys: Tab reaches the start button and Space presses it; Return, Space, Up and F1-F4
    reach the show as the desktop's key codes and change the pictures as they do there (the
    frame check re-renders with the traced keys); Escape ends the show and the still comes
    back, and Return starts it again. The page's lines lie on the still's black.
MODE end: the show ends by itself at the music's end, the music at its pace; pictures per
    second over the show.
MODE silent: no audio output at all: the page says that the show plays silently, and it does,
    at the music's pace to its end.
MODE nowebgl: a browser without WebGL: the page says so, and fetches neither the program's
    script nor its memory. In Chromium also a page whose scripts do not run: it says what it
    needs.
MODE broken: a site with nitrate.js, nitrate.data or nitrate.wasm missing, cut short or
    replaced: the page says in words that the show did not load and what to do, the browser's
    detail below. A slow host shows the download's progress, and a host that marks
    nitrate.data as gzip-encoded (the browser unpacks it) shows the same still.
MODE again: the show ended on Escape starts again on a click without a reload, from the
    start: its frames equal the desktop's from the start, its sound the module's start.
MODE phone: a phone-sized viewport with touch (in Firefox: a coarse pointer in the window):
    the page speaks of taps and gives touch help (upright: turn the phone sideways), a tap
    starts the show, the picture is placed as the desktop places it on a screen of that size,
    and a second tap goes fullscreen without the keyboard's help coming back.
MODE hidden: another tab hides the page: pictures and sound stop together, and go on
    together, from where they stopped, once the page shows again.
MODE moments: the link `#maker&t=SS.sss` starts the show paused on the capture's frame of that
    moment (nitrate-capture --from), and the seek bar lands on it for a seeded set of moments
    (its input events, and its arrow key: one picture on), as do the maker's keys for one
    picture on and the next timeline part; after a jump the sound equals
    `nitrate-mod render --embedded` from the moment's audio frame. Then, in the same page, a
    plain `#t=` starts the playing show at its moment, a bad `#t=` is told on the status line
    and the show starts from its beginning, and the seek bar of that show jumps and puts the
    moment into the address. Prints the jump's time over 50 moments.
MODE load: with `stress-ng --cpu 2` beside the browser (the sound path at a desktop's realtime
    priorities), the audio callback keeps real-time pace within 1% over 60 s, the page never
    runs out of sound, and the first seconds of the stream still equal the module's.
"""
import argparse
import base64
import gzip
import os
import random
import re
import shutil
import subprocess
import sys
import threading
import time
import wave

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'web'))
import serve  # noqa: E402
from browsers import Chromium, DriverError, Firefox, wait_for  # noqa: E402

PAGE_FILES = {'/', '/index.html', '/icon.png', '/nitrate.js', '/nitrate.wasm', '/nitrate.data'}
PROGRAM_FILES = {'/nitrate.js', '/nitrate.wasm', '/nitrate.data'}
CANVAS_NAME = 'nitrate: the show\'s pictures, drawn in step with its music'
# The page's lines drawn over the canvas.
OVERLAYS = ['start', 'status', 'help', 'credits', 'fullscreen', 'seekbar']
# The desktop's SDL 1.2 codes of the keys the show knows (demo/show.h).
SDL_CODES = {'Return': 13, 'Escape': 27, 'Space': 32, 'Up': 273,
             'F1': 282, 'F2': 283, 'F3': 284, 'F4': 285}
RATE = 44100
BUFFER_FRAMES = 2048
LAST_POSITION = 1840  # the show ends after the first frame beyond this position
# The module plays speed 6 at tempo 125 throughout: a row lasts 6 ticks of 20 ms. Positions are
# song position x 100 + row, of 64-row patterns.
ROW_SECONDS = 6 * 2.5 / 125
PHONE = (390, 844, 3)  # CSS pixels and device pixel ratio of a phone held upright
PICTURE_MS = 40  # the capture's cadence: picture k is drawn at 40 k ms
OVERLAY_ROWS = 48  # the maker's overlay covers the picture's bottom rows


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)
    print('ok: ' + what, flush=True)


def poll(what, fn, deadline_s, interval_s=0.1):
    """Calls fn until it returns something true; fails the test after the deadline."""
    return wait_for(what, fn, deadline_s, interval_s, Failure)


def load_average():
    with open('/proc/loadavg') as f:
        return f.read().split()[0]


def rows(position):
    return position // 100 * 64 + position % 100


class Site:
    """The static server, remembering every path asked for."""

    def __init__(self, folder, encoded=False, slow=False):
        """encoded: nitrate.data goes out marked as gzip-encoded, as some hosts do with files
        that are gzip-compressed (the browser then unpacks it). slow: nitrate.data goes out in
        pieces of 64 kB, 50 ms apart, as over a slow line."""
        self.paths = []
        site = self

        class Recording(serve.Handler):
            def do_GET(self):
                site.paths.append(self.path.split('?')[0])
                super().do_GET()

            def end_headers(self):
                if encoded and self.path.split('?')[0] == '/nitrate.data':
                    self.send_header('Content-Encoding', 'gzip')
                super().end_headers()

            def copyfile(self, source, destination):
                if not (slow and self.path.split('?')[0] == '/nitrate.data'):
                    return super().copyfile(source, destination)
                while True:
                    piece = source.read(65536)
                    if not piece:
                        break
                    destination.write(piece)
                    destination.flush()
                    time.sleep(0.05)

        self.server = serve.make_server(folder, 0, Recording)
        self.url = 'http://127.0.0.1:%d/' % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def state(browser):
    # -1 until the program runs (its functions exist before they can be called).
    return browser.run('try { return Module._web_state(); } catch (e) { return -1; }')


def last_position(browser):
    return browser.run('var n = Module._web_frames();'
                       'return n ? Module._web_trace(n - 1, 1) : -1;')


def trace(browser):
    """Every presented frame: clock, position, keys, t0 and t1 in ns of the wall clock."""
    rows_ = browser.run(
        'var out = [];'
        'for (var i = 0; i < Module._web_frames(); ++i) {'
        '  var f = []; for (var k = 0; k < 9; ++k) f.push(Module._web_trace(i, k));'
        '  out.push(f);'
        '} return out;')
    frames = []
    for f in rows_:
        keys = [int(k) for k in f[3:3 + int(f[2])]]
        frames.append((int(f[0]), int(f[1]), keys, int(f[7] * 1e6), int(f[8] * 1e6)))
    return frames


def write_trace(frames, path):
    with open(path, 'w') as out:
        for i, (clock, position, keys, t0, t1) in enumerate(frames):
            out.write('%d %d %d%s t %d %d\n' % (i, clock, position,
                                                ''.join(' %d' % k for k in keys), t0, t1))


def overlays_hidden(browser):
    """The page's lines and buttons are drawn over the canvas: true once none shows."""
    return browser.run(
        'return arguments[0].every(function (id) {'
        '  var e = document.getElementById(id), style = getComputedStyle(e);'
        '  return style.opacity === "0" || style.visibility === "hidden"'
        '    || style.display === "none" || !e.textContent.trim(); });', OVERLAYS)


def hide_overlays(browser):
    browser.run('arguments[0].forEach(function (id) {'
                '  document.getElementById(id).style.visibility = "hidden"; });', OVERLAYS)


def show_overlays(browser):
    browser.run('arguments[0].forEach(function (id) {'
                '  document.getElementById(id).style.visibility = ""; });', OVERLAYS)


def status(browser):
    """The page's status line: its words, and the detail below them."""
    return browser.run('var e = document.getElementById("status"),'
                       '    detail = e.querySelector(".detail");'
                       'return [e.firstChild ? e.firstChild.textContent : "",'
                       '        detail ? detail.textContent : ""];')


def lines_on_black(args, browser, name):
    """The page's lines (the start, the status, the help and the credits) lie where the still is
    black, or on a backing of their own: none is drawn across the picture's lit pixels."""
    boxes = browser.run(
        'var ratio = window.devicePixelRatio || 1;'
        'return ["top", "info"].map(function (id) {'
        '  var e = document.getElementById(id), r = e.getBoundingClientRect();'
        '  return [id, e.classList.contains("over"), Math.floor(r.left * ratio),'
        '          Math.floor(r.top * ratio), Math.ceil(r.width * ratio),'
        '          Math.ceil(r.height * ratio)]; });')
    shot = shoot(browser, os.path.join(args.work, name + '-still'), 'hide')
    show_overlays(browser)
    shoot(browser, os.path.join(args.work, name + '-page'), 'keep')
    for box, backed, x, y, w, h in boxes:
        lit = subprocess.run(['convert', shot + '.png', '-crop', '%dx%d+%d+%d' % (w, h, x, y),
                              '+repage', '-colorspace', 'Gray', '-format', '%[fx:maxima]',
                              'info:'], capture_output=True, text=True, check=True).stdout
        check(backed or float(lit) < 0.2, 'the page\'s %s lines lie on the still\'s black (%s: '
              '%dx%d at %d,%d, brightest %.2f)' % (box, name, w, h, x, y, float(lit)))


def accessible_names(browser, word):
    check(browser.accessible('image', CANVAS_NAME) == ['canvas'],
          'the canvas is an image named "%s"' % CANVAS_NAME)
    fallback = browser.run('return document.getElementById("canvas").textContent;')
    check('nitrate' in fallback and 'JavaScript' in fallback,
          'the canvas holds a fallback text: %s' % ' '.join(fallback.split()))
    name = '%s to start the show, with sound' % word
    check(browser.accessible('button', name) == ['start'], 'the start is a button named "%s"'
          % name)
    check(browser.accessible('button', 'fullscreen') == ['fullscreen'],
          'the fullscreen button is named')



def shoot(browser, name, overlays='fade'):
    """A screenshot of the page (the canvas fills it) as SHOT.png, SHOT.xwd and SHOT.time for
    the frame check, once nothing of the page is drawn over it (overlays: 'fade' waits for
    them to fade, 'hide' hides them at once, 'keep' shoots the page as it is)."""
    if overlays == 'hide':
        hide_overlays(browser)
    elif overlays == 'fade':
        poll('the help line to fade', lambda: overlays_hidden(browser), 30, 0.05)
    before = time.time_ns()
    png = browser.screenshot()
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


def centre(browser):
    return browser.run('return [innerWidth / 2, innerHeight / 2];')


def open_page(browser, site):
    browser.open(site.url)
    poll('the still', lambda: state(browser) == 0, 120)


def start_show(browser, touch=False):
    x, y = centre(browser)
    (browser.tap if touch else browser.click)(x, y)
    poll('the show to start', lambda: state(browser) == 1, 30)
    poll('the first frame', lambda: last_position(browser) >= 0, 30)


def page_checks(browser, site):
    errors = browser.errors()
    for e in errors:
        print('console: ' + e)
    check(not errors, 'nothing in the console at error level')
    resources = browser.run('return performance.getEntriesByType("resource")'
                            '.map(function (e) { return e.name; });')
    foreign = [r for r in resources if not r.startswith(site.url)]
    check(not foreign, 'no request beyond the page\'s own origin (%s)' % ', '.join(foreign))
    check(PROGRAM_FILES <= set(site.paths), 'the program\'s files were fetched')
    asked = set(site.paths)
    check(asked <= PAGE_FILES, 'the server was asked only for the page\'s files: %s'
          % ', '.join(sorted(asked)))


def first_picture(args, browser):
    """Milliseconds from the navigation to the first picture, and to what comes before it."""
    marks = browser.run(
        'var at = function (name) {'
        '  var m = performance.getEntriesByName(name);'
        '  return m.length ? m[0].startTime + (m[0].duration || 0) : -1; };'
        'return ["nitrate-webgl", arguments[0] + "nitrate.js", arguments[0] + "nitrate.wasm",'
        '        "nitrate-compiled", "nitrate-data", "nitrate-unpacked",'
        '        "nitrate-still"].map(at);',
        args.site_url)
    return ('first picture %.0f ms (WebGL context at %.0f ms, nitrate.js loaded at %.0f, '
            'nitrate.wasm at %.0f, compiled at %.0f, nitrate.data in and unpacked at %.0f, '
            'read at %.0f)'
            % (marks[6], marks[0], marks[1], marks[2], marks[3], marks[4], marks[5]))


def figures(args, browser, site):
    sizes = {}
    for name in ('index.html', 'nitrate.js', 'nitrate.wasm', 'nitrate.data'):
        with open(os.path.join(args.site, name), 'rb') as f:
            sizes[name] = len(gzip.compress(f.read(), 9))
    print('figure: gzipped transfer %d bytes (%s)' % (
        sum(sizes.values()), ', '.join('%s %d' % kv for kv in sizes.items())))
    print('figure: cold (a fresh profile): %s; load average %s' % (first_picture(args, browser),
                                                                   load_average()))
    # Again, with the browser's caches warm.
    open_page(browser, site)
    print('figure: warm: %s; load average %s' % (first_picture(args, browser), load_average()))


def print_work(browser):
    work = browser.run('return [0, 1, 2, 3].map(Module._web_frame_work);')
    print('figure: frame work in wasm: mean %.3f ms, p99 %.2f ms, worst %.2f ms, %d frames '
          'over 2 ms' % (work[1], work[3], work[0], work[2]))


def audio_state(browser):
    """Buffers mixed, times of the first and the last (ms), frames recorded, frames the
    worklet played as silence for want of a buffer."""
    return browser.run('return [0, 1, 2, 3, 4].map(Module._web_audio);')


def audio_pace(browser, since, least=20.5, most=22.5, label=''):
    """The pace of the audio callbacks from an earlier audio_state reading to now (not from
    the first buffer: the device mixes a lead of buffers at once when it opens)."""
    buffers, _, last_ms, _, starved = audio_state(browser)
    seconds = (last_ms - since[2]) / 1000
    pace = (buffers - since[0]) / seconds
    print('figure: audio callbacks %.3f buffers/s over %.1f s%s, %d frames of silence for '
          'want of a buffer (load average %s)' % (pace, seconds, label, starved,
                                                  load_average()))
    check(least <= pace <= most, 'the audio callback keeps real-time pace (%.3f of %.3f '
          'buffers of %d frames a second)' % (pace, RATE / BUFFER_FRAMES, BUFFER_FRAMES))
    return seconds


def steady_audio(browser):
    """An audio_state reading once the sound has played a while."""
    poll('the sound to play 3 s', lambda: audio_state(browser)[2] - audio_state(browser)[1]
         >= 3000, 60, 0.2)
    return audio_state(browser)


def stream_equals_module(args, browser, seconds=10):
    check(audio_state(browser)[3] >= seconds * RATE, 'the page recorded %d s of the stream'
          % seconds)
    got = base64.b64decode(browser.run(
        'var n = arguments[0], bytes = new Uint8Array(2 * n), view = new DataView(bytes.buffer);'
        'for (var i = 0; i < n; ++i) view.setInt16(2 * i, Module._web_audio_sample(i), true);'
        'var text = "";'
        'for (var i = 0; i < bytes.length; i += 0x8000)'
        '  text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));'
        'return btoa(text);', seconds * RATE * 2))
    reference = os.path.join(args.work, 'render.wav')
    subprocess.run([args.nitrate_mod, 'render', '--embedded', reference, '--seconds',
                    str(seconds)], check=True)
    with wave.open(reference) as w:
        want = w.readframes(seconds * RATE)
    first_difference = next((i // 4 for i in range(0, len(want), 4)
                             if got[i:i + 4] != want[i:i + 4]), None)
    check(len(want) == seconds * RATE * 4 and first_difference is None,
          'the first %d s of the mixed stream equal nitrate-mod render --embedded sample for '
          'sample%s' % (seconds, '' if first_difference is None
                        else ' (first difference at frame %d)' % first_difference))


def pictures_per_second(frames, steps=None):
    span = (frames[-1][3] - frames[0][3]) / 1e9
    print('figure: %d pictures%s in %.1f s: %.2f pictures per second (load average %s)' % (
        len(frames), '' if steps is None else ' and %d animation frames' % steps, span,
        (len(frames) - 1) / span, load_average()))


def music_pace(frames, label, tolerance):
    """The music positions of the frames move at the module's pace against the wall clock.
    Without sound the engine follows the clock itself; with sound it follows the browser's
    audio output, whose clock a browser starved of processor time lets fall behind (the load
    test measures that pace): the tolerance says how far."""
    first = next(f for f in frames if f[1] >= 100)  # past the start, where the position waits
    last = frames[-1]
    played = (rows(last[1]) - rows(first[1])) * ROW_SECONDS
    span = (last[3] - first[3]) / 1e9
    check(abs(span / played - 1) < tolerance, '%s: the music moved %.1f s of rows in %.1f s of '
          'the clock' % (label, played, span))


def shoot_at(args, browser, targets, prefix):
    shots = []
    for i, target in enumerate(targets):
        poll('music position %d' % target, lambda: last_position(browser) >= target, 120, 0.02)
        shots.append(shoot(browser, os.path.join(args.work, '%s%d' % (prefix, i))))
    return shots


def with_and_without_text(positions):
    # The text table shows strips from position 100 to 199 and from 400 to 799.
    with_text = [p for p in positions if 100 <= p < 200 or 400 <= p < 800]
    check(len(with_text) >= 3 and len(positions) - len(with_text) >= 3,
          'shots with text (%d) and without (%d)' % (len(with_text),
                                                     len(positions) - len(with_text)))


def png_size(path):
    with open(path, 'rb') as f:
        head = f.read(24)
    check(head[:8] == b'\x89PNG\r\n\x1a\n' and head[12:16] == b'IHDR', '%s is a PNG'
          % os.path.basename(path))
    return int.from_bytes(head[16:20], 'big'), int.from_bytes(head[20:24], 'big')


def link_preview(args, browser):
    """What a shared link shows: the page's description, its preview picture (a PNG of the
    site, of the size the page gives, with the still's lit and dark pixels), its icon, its
    theme colour, and the credits line."""
    meta = browser.run(
        'var out = {};'
        'document.querySelectorAll("meta[name], meta[property]").forEach(function (m) {'
        '  out[m.getAttribute("name") || m.getAttribute("property")] = m.content; });'
        'var icon = document.querySelector("link[rel=icon]");'
        'out.icon = icon ? icon.getAttribute("href") : "";'
        'return out;')
    for key in ('description', 'og:title', 'og:description', 'og:image', 'theme-color'):
        check(bool(meta.get(key, '').strip()), 'the page has %s: %s' % (key, meta.get(key)))
    picture = os.path.join(args.site, meta['og:image'])
    size = png_size(picture)
    check(size == (int(meta['og:image:width']), int(meta['og:image:height'])) and
          size[0] >= 600, 'the preview picture is %dx%d, as the page says' % size)
    levels = subprocess.run(['convert', picture, '-colorspace', 'Gray', '-format',
                             '%[fx:minima] %[fx:maxima] %[fx:mean]', 'info:'],
                            capture_output=True, text=True, check=True).stdout.split()
    check(levels[:2] == ['0', '1'] and 0.05 < float(levels[2]) < 0.5,
          'the preview picture is the still\'s white on black (mean %s)' % levels[2])
    png_size(os.path.join(args.site, meta['icon']))
    credits = ' '.join(browser.run(
        'return document.getElementById("credits").textContent;').split())
    for word in ('nitrate project', '2026', 'music', 'original', '.deb', '.tar.gz',
                 'Windows zip'):
        check(word in credits, 'the credits line names %s' % word)


def mode_frames(args, browser, site):
    open_page(browser, site)
    figures(args, browser, site)
    accessible_names(browser, 'click')
    link_preview(args, browser)
    check('sound' in status(browser)[0], 'the still says that the show has sound: %s'
          % status(browser)[0])
    start_show(browser)
    since = steady_audio(browser)
    # Music positions to shoot at: before any text, in the first text's pattern, between
    # texts, and across the second minute's texts.
    shots = shoot_at(args, browser, [110, 160, 220, 300, 350, 420, 520, 640], 'shot')
    frames = trace(browser)
    pictures_per_second(frames, browser.run('return Module._web_steps();'))
    with_and_without_text(frame_check(args, frames, shots))
    check(audio_pace(browser, since) >= 30, 'the pace is measured over 30 s or more')
    stream_equals_module(args, browser)
    print_work(browser)
    page_checks(browser, site)


def canvas_size(browser):
    return browser.run('var c = document.getElementById("canvas");'
                       'return [c.width, c.height];')


def fullscreen(browser):
    return browser.run('return !!document.fullscreenElement;')


def mode_keys(args, browser, site):
    open_page(browser, site)
    lines_on_black(args, browser, 'lines')
    before = shoot(browser, os.path.join(args.work, 'still-before'), 'hide')
    show_overlays(browser)
    # The keyboard reaches the start: Tab goes to the start button, Space presses it.
    browser.press('Tab')
    check(browser.run('return document.activeElement.id;') == 'start',
          'Tab goes to the start button')
    browser.press('Space')
    poll('the show to start on Space', lambda: state(browser) == 1, 30)
    poll('the first frame', lambda: last_position(browser) >= 0, 30)
    # Fullscreen on a double-click: the canvas takes the screen's size, and the pictures below
    # must still be the desktop's, placed by its viewport rule for that size. Firefox on an Xvfb
    # without a window manager never gives the page the focus, and refuses it fullscreen: there
    # the keys are tested in the window.
    window = canvas_size(browser)
    go_fullscreen = browser.name != 'firefox'
    if go_fullscreen:
        browser.double_click(*centre(browser))
        poll('fullscreen', lambda: fullscreen(browser), 30)
        poll('the canvas to take the screen\'s size', lambda: canvas_size(browser) != window, 30)
    print('canvas %s in the window, %s now' % (window, canvas_size(browser)))
    shots = []
    pressed = ['Return', 'Space', 'Up', 'F1', 'F2', 'F3', 'F4', 'Up', 'Space']
    for i, key in enumerate(pressed):
        count = browser.run('return Module._web_frames();')
        browser.press(key)
        # Two more frames after the one that took the key: its effect is on the screen.
        poll('a frame after %s' % key,
             lambda: browser.run('return Module._web_frames();') >= count + 3, 30, 0.02)
        shots.append(shoot(browser, os.path.join(args.work, 'key%d' % i)))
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
    if go_fullscreen:
        browser.double_click(*centre(browser))
        poll('fullscreen to end', lambda: not fullscreen(browser), 30)
        poll('the canvas to take the window\'s size again',
             lambda: canvas_size(browser) == window, 30)
    browser.press('Escape')
    poll('the show to end on Escape', lambda: state(browser) == 2, 30)
    frames = trace(browser)
    check(frames[-1][2] == [SDL_CODES['Escape']], 'the last frame took Escape')
    label = browser.run('return document.getElementById("start").textContent;')
    check(label == 'click to start again', 'the page offers to start again after Escape')
    presented = len(frames)
    after = shoot(browser, os.path.join(args.work, 'still-after'), 'hide')
    check(browser.run('return Module._web_frames();') == presented,
          'no frame is presented after the end')
    check(pixels(after) == pixels(before),
          'the still is back on the canvas, as it was before the start')
    browser.press('Return')
    poll('the show to start again on Return', lambda: state(browser) == 1, 30)
    page_checks(browser, site)


def pixels(shot):
    return subprocess.run(['convert', shot + '.png', '-alpha', 'off', 'rgb:-'],
                          capture_output=True, check=True).stdout


def run_to_end(browser, label, tolerance):
    poll('the end of the music', lambda: state(browser) == 2, 400, 1.0)
    frames = trace(browser)
    check(frames[-1][1] > LAST_POSITION and all(f[1] <= LAST_POSITION for f in frames[:-1]),
          'the show ended by itself after the first frame beyond position %d (%d)'
          % (LAST_POSITION, frames[-1][1]))
    check(all(not f[2] for f in frames), 'no key took part')
    music_pace(frames, label, tolerance)
    pictures_per_second(frames)
    return frames


def mode_end(args, browser, site):
    open_page(browser, site)
    start_show(browser)
    run_to_end(browser, 'with sound', 0.05)
    print_work(browser)
    page_checks(browser, site)


def mode_silent(args, browser, site):
    open_page(browser, site)
    start_show(browser)
    said = poll('the page to say that the show is silent', lambda: 'plays silently' in
                status(browser)[0] and status(browser)[0], 30)
    check('no sound output' in said, 'the page says: %s' % said)
    run_to_end(browser, 'without an audio output', 0.01)
    check(audio_state(browser)[0] == 0, 'nothing was mixed for a device')
    print_work(browser)
    page_checks(browser, site)


def mode_nowebgl(args, browser, site):
    browser.open(site.url)
    said = poll('the page to say what is missing', lambda: 'WebGL' in status(browser)[0] and
                status(browser), 60)
    print('the page says: %s (%s)' % tuple(said))
    shoot(browser, os.path.join(args.work, 'nowebgl'), 'keep')
    check(state(browser) != 0 and browser.run('return getComputedStyle('
                                              'document.getElementById("start")).display;')
          == 'none', 'no show is offered')
    poll('the page to have loaded', lambda: browser.run(
        'return document.readyState === "complete";'), 30)
    fetched = set(site.paths) | {r.replace(site.url, '/') for r in browser.run(
        'return performance.getEntriesByType("resource").map(function (e) {'
        '  return e.name; });')}
    # The code (25 kB on the wire) is asked for before the WebGL context is made, so that it
    # compiles meanwhile, and called off without one; the script and the memory never are.
    check(not fetched & (PROGRAM_FILES - {'/nitrate.wasm'}),
          'neither nitrate.js nor nitrate.data was fetched (asked for: %s)'
          % ', '.join(sorted(fetched)))
    if browser.name == 'chromium':  # the driver can turn the page's scripts off there
        browser.without_scripts()
        browser.open(site.url)
        shoot(browser, os.path.join(args.work, 'noscript'), 'keep')
        said = browser.displayed_text('noscript p')
        check(said and 'JavaScript' in said, 'without JavaScript the page says: %s' % said)
        check(browser.displayed_text('#start') is None and
              browser.displayed_text('#canvas') is None, 'and shows no start and no canvas')


def write_gzip(path, content):
    with open(path, 'wb') as f:
        f.write(gzip.compress(content))


# Sites a host could serve broken, each with what is wrong with it.
BROKEN_SITES = [
    ('nitrate.data missing', lambda folder: os.remove(os.path.join(folder, 'nitrate.data'))),
    ('nitrate.data cut short', lambda folder: os.truncate(os.path.join(folder, 'nitrate.data'),
                                                          4096)),
    ('nitrate.data of another content', lambda folder: write_gzip(
        os.path.join(folder, 'nitrate.data'), b'<!doctype html>' * 100)),
    ('nitrate.data unpacked and cut short', lambda folder: unpack_and_cut(
        os.path.join(folder, 'nitrate.data'))),
    ('nitrate.wasm missing', lambda folder: os.remove(os.path.join(folder, 'nitrate.wasm'))),
    ('nitrate.wasm cut short', lambda folder: os.truncate(
        os.path.join(folder, 'nitrate.wasm'), os.path.getsize(os.path.join(folder,
                                                                           'nitrate.wasm')) // 2)),
    ('nitrate.js missing', lambda folder: os.remove(os.path.join(folder, 'nitrate.js'))),
]


def unpack_and_cut(path):
    with open(path, 'rb') as f:
        image = gzip.decompress(f.read())
    with open(path, 'wb') as f:
        f.write(image[:len(image) - 1000])


def still_of(args, browser, site, name):
    """The still of a site as the page shows it, once the page's lines are hidden."""
    open_page(browser, site)
    return pixels(shoot(browser, os.path.join(args.work, name), 'hide'))


def mode_broken(args, browser, site):
    # A slow host: the page counts the download (the bytes received of the whole), and says
    # that the show has sound.
    slow = Site(args.site, slow=True)
    try:
        browser.open(slow.url)
        total = round(os.path.getsize(os.path.join(args.site, 'nitrate.data')) / 1000)
        said = poll('the progress line', lambda: re.search(r'(\d+) of %d kB' % total,
                                                           status(browser)[0])
                    and 0 < int(re.search(r'(\d+) of', status(browser)[0]).group(1)) < total
                    and status(browser)[0], 60, 0.02)
        print('while loading, the page says: %s' % said)
        check('sound' in said, 'the progress line says that the show has sound')
        poll('the still', lambda: state(browser) == 0, 120)
    finally:
        slow.close()
    still = pixels(shoot(browser, os.path.join(args.work, 'still'), 'hide'))
    # A host that marks nitrate.data as gzip-encoded: the browser unpacks it, and the page takes
    # it unpacked.
    encoded = Site(args.site, encoded=True)
    try:
        check(still_of(args, browser, encoded, 'still-encoded') == still,
              'with nitrate.data sent as gzip-encoded, the page shows the same still')
        page_checks(browser, encoded)
    finally:
        encoded.close()
    for what, spoil in BROKEN_SITES:
        folder = os.path.join(args.work, 'site-' + what.replace(' ', '-'))
        shutil.copytree(args.site, folder)
        spoil(folder)
        broken = Site(folder)
        try:
            browser.open(broken.url)
            said, detail = poll('the page to say that the show did not load (%s)' % what,
                                lambda: 'did not load' in status(browser)[0] and
                                status(browser), 60)
        finally:
            broken.close()
        print('%s: the page says: %s / %s' % (what, said, detail))
        file = what.split()[0]
        # Words for people: which of the show's files, and what to do; the browser's own
        # message (a compiler's, a decompressor's) only in the detail below.
        check(file in said and 'Reload' in said and 'another browser' in said and
              not re.search(r'WebAssembly|compile|section|Decompression|TypeError', said),
              'the page says in words what failed and what to do (%s)' % what)
        check(detail.startswith(file + ':'), 'the browser\'s detail is below (%s)' % what)
        check(state(browser) == -1, 'the program did not run (%s)' % what)


def mode_again(args, browser, site):
    open_page(browser, site)
    start_show(browser)
    targets = [110, 160, 220, 300]
    first = shoot_at(args, browser, targets, 'first')
    first_frames = trace(browser)
    frame_check(args, first_frames, first)
    browser.press('Escape')
    poll('the show to end on Escape', lambda: state(browser) == 2, 30)
    before = len(site.paths)
    start_show(browser)
    check(len(site.paths) == before and state(browser) == 1,
          'the show starts again on a click, without loading anything again')
    again = shoot_at(args, browser, targets, 'again')
    frames = trace(browser)
    check(frames[0][1] < 100 and len(frames) < len(first_frames) + 200,
          'the second show started from the start (%d frames, first position %d)'
          % (len(frames), frames[0][1]))
    frame_check(args, frames, again)
    check(len(first) == len(again), 'as many shots in both shows')
    stream_equals_module(args, browser)
    page_checks(browser, site)


def help_line(browser):
    """The help line's words, and whether it shows (rather than faded out)."""
    return browser.run('var e = document.getElementById("help");'
                       'return [e.textContent, !e.classList.contains("faded")];')


def mode_phone(args, browser, site):
    open_page(browser, site)
    upright = browser.name == 'chromium'  # Firefox keeps its landscape window
    label = browser.run('return document.getElementById("start").textContent;')
    check(label == 'tap to start', 'the start says "%s" before any touch' % label)
    accessible_names(browser, 'tap')
    words, shown = help_line(browser)
    check(shown and 'tap' in words and 'Return' not in words and
          ('sideways' in words) == upright, 'touch help%s: %s'
          % (', upright a hint to turn the phone sideways' if upright else '', words))
    if upright:
        size = canvas_size(browser)
        check(size == [PHONE[0] * PHONE[2], PHONE[1] * PHONE[2]],
              'the canvas has the phone\'s pixels: %s' % size)
        lines_on_black(args, browser, 'phone-lines')
    start_show(browser, touch=True)
    shots = shoot_at(args, browser, [110, 160, 220], 'phone')
    frame_check(args, trace(browser), shots)
    browser.tap(*centre(browser))
    if browser.name == 'chromium':  # Firefox on an Xvfb without a window manager refuses it
        poll('fullscreen on a second tap', lambda: fullscreen(browser), 30)
    check(state(browser) == 1, 'the show goes on after a second tap')
    words, shown = help_line(browser)
    check('Return' not in words and not shown,
          'the taps brought back no help (the line, faded: %s)' % words)
    page_checks(browser, site)


def mode_load(args, browser, site):
    stress = subprocess.Popen(['stress-ng', '--cpu', '2', '--quiet'],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        open_page(browser, site)
        start_show(browser)
        # The sound path as a desktop runs it (the sound server and the browser's audio threads
        # realtime); stress-ng and the page itself stay at normal priority.
        poll('the sound to start', lambda: audio_state(browser)[0] > 0, 60)
        browser.realtime_audio()
        since = steady_audio(browser)
        poll('60 s of sound', lambda: audio_state(browser)[2] - since[2] >= 60000, 200, 1.0)
        # The output asks for buffers at real-time pace, and the page has each ready when
        # asked: no silence for want of a buffer over the 60 s.
        rate = RATE / BUFFER_FRAMES
        audio_pace(browser, since, rate * 0.99, rate * 1.01, ' beside stress-ng --cpu 2')
        starved = audio_state(browser)[4] - since[4]
        check(starved == 0, 'the page had every buffer ready beside stress-ng --cpu 2 (%d '
              'frames of silence for want of a buffer)' % starved)
        frames = trace(browser)
        pictures_per_second(frames, browser.run('return Module._web_steps();'))
        print_work(browser)
    finally:
        stress.terminate()
        stress.wait(30)
    stream_equals_module(args, browser)
    page_checks(browser, site)


def landed(browser):
    """The picture on the canvas after a jump: its frame clock and music position."""
    return browser.run('var n = Module._web_frames();'
                       'return [Module._web_trace(n - 1, 0), Module._web_trace(n - 1, 1)];')


def capture_frame(args, browser, clock, position):
    """The capture's picture drawn at frame clock `clock`: nitrate-capture --from POSITION
    starts with the first picture at that position, whose moment the page tells."""
    first_ms = browser.run('return Module._web_position_ms(arguments[0]);', position)
    check(first_ms > 0, 'the page knows when position %d starts' % position)
    index = clock // 2 - int(first_ms) // PICTURE_MS
    folder = os.path.join(args.work, 'cap_%d' % position)
    if not os.path.isdir(folder):
        subprocess.run([args.capture, folder, '--format', 'png', '--from', str(position),
                        '--to', str(position + 1), '--size', '320x200', '--fps', '25',
                        '--quiet'], check=True)
    return os.path.join(folder, 'frame_%06d.png' % index)


def check_moment(args, browser, ms, label, skip_rows=0):
    """The held picture is the capture's at ms."""
    clock, position = landed(browser)
    check(clock == ms // PICTURE_MS * 2, '%s: the picture of %d ms has frame clock %d (it has %d)'
          % (label, ms, ms // PICTURE_MS * 2, clock))
    reference = capture_frame(args, browser, clock, position)
    check(os.path.exists(reference), '%s: the capture has the picture %s' % (label, reference))
    shot = shoot(browser, os.path.join(args.work, label), 'hide')
    result = subprocess.run([args.frame_check, 'still', shot + '.xwd', '0', reference,
                             str(skip_rows)], capture_output=True, text=True)
    check(result.returncode == 0, '%s: the picture at %d ms (position %d) is the capture\'s: %s'
          % (label, ms, position, (result.stdout + result.stderr).strip()))
    print('%s: %d ms, position %d: the capture\'s picture' % (label, ms, position))


def seek(browser, ms):
    """Moves the seek bar as a drag ends there (its input and change events); the jump's time."""
    browser.run('var bar = document.getElementById("seek"); bar.value = arguments[0];'
                'bar.dispatchEvent(new Event("input"));'
                'bar.dispatchEvent(new Event("change"));', ms)
    return browser.run('return Module._web_jump(2);')


def sound_from(args, browser, ms, seconds=2):
    """The stream recorded since the last jump equals the render from the audio frame of ms."""
    poll('%d s of sound after the jump' % seconds,
         lambda: audio_state(browser)[3] >= seconds * RATE, 60, 0.1)
    got = base64.b64decode(browser.run(
        'var n = arguments[0], bytes = new Uint8Array(2 * n), view = new DataView(bytes.buffer);'
        'for (var i = 0; i < n; ++i) view.setInt16(2 * i, Module._web_audio_sample(i), true);'
        'var text = "";'
        'for (var i = 0; i < bytes.length; i += 0x8000)'
        '  text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));'
        'return btoa(text);', seconds * RATE * 2))
    sample = ms * 441 // 10
    with wave.open(os.path.join(args.work, 'render.wav')) as w:
        w.setpos(sample)
        want = w.readframes(seconds * RATE)
    first_difference = next((i // 4 for i in range(0, len(want), 4)
                             if got[i:i + 4] != want[i:i + 4]), None)
    check(len(want) == seconds * RATE * 4 and first_difference is None,
          'the sound after the jump to %d ms equals the render from audio frame %d%s'
          % (ms, sample, '' if first_difference is None
             else ' (first difference %d frames on)' % first_difference))
    print('%d ms: the sound from audio frame %d' % (ms, sample))


def toggle_pause(browser, paused):
    browser.press('p')
    poll('the maker\'s pause to be %s' % paused,
         lambda: bool(browser.run('return Module._web_jump(6);')) == paused, 30, 0.02)


def start_link(browser, fragment):
    """Ends the show, puts the fragment into the address (no reload) and starts it again."""
    if state(browser) == 1:
        browser.press('Escape')
        poll('the show to end', lambda: state(browser) == 2, 30)
    browser.run('history.replaceState(null, "", arguments[0]);', fragment)
    x, y = centre(browser)
    browser.click(x, y)
    poll('the show to start', lambda: state(browser) == 1, 60)
    poll('the first frame', lambda: browser.run('return Module._web_frames();') > 0, 30)


def mode_moments(args, browser, site):
    subprocess.run([args.nitrate_mod, 'render', '--embedded', os.path.join(args.work,
                    'render.wav'), '--seconds', '150'], check=True)
    rng = random.Random(27)
    # Pictures spread over the show (it ends at about 2:20), the first, a late one and one
    # before the first checkpoint fixed.
    moments = [85960, 137000, 5000] + [PICTURE_MS * rng.randrange(1, 3450) for _ in range(19)]
    browser.open(site.url + '#maker&t=%.3f' % (moments[0] / 1000))
    poll('the still', lambda: state(browser) == 0, 120)
    x, y = centre(browser)
    browser.click(x, y)
    poll('the show to start', lambda: state(browser) == 1, 60)
    check(browser.run('return Module._web_jump(6);'), 'the maker\'s link starts paused')
    print('figure: start-up at a moment in %s (checkpoints taken, first jump): %.0f ms (load '
          'average %s)' % (args.browser, browser.run('return Module._web_jump(8);'),
                           load_average()))
    check_moment(args, browser, moments[0], 'link', OVERLAY_ROWS)
    toggle_pause(browser, False)  # plays on from the moment
    sound_from(args, browser, moments[0])
    toggle_pause(browser, True)
    browser.press('Tab')  # the overlay off: whole pictures from here on
    poll('the overlay to go', lambda: not browser.run('return Module._web_jump(7);'), 30)
    for i, ms in enumerate(moments[1:]):
        seek(browser, ms)
        check_moment(args, browser, ms, 'seek%d' % i)
        if i < 3:
            toggle_pause(browser, False)
            sound_from(args, browser, ms)
            toggle_pause(browser, True)
    # The bar's own key: one picture on.
    show_overlays(browser)
    browser.run('document.getElementById("seek").focus();')
    check(browser.run('return document.activeElement.id;') == 'seek', 'the seek bar takes the '
          'keyboard\'s focus')
    browser.press('Right')
    poll('the arrow key\'s jump', lambda: landed(browser)[0] == moments[-1] // PICTURE_MS * 2
         + 2, 30, 0.05)
    check_moment(args, browser, moments[-1] + PICTURE_MS, 'arrow')
    # The maker's keys on the page (the bar without the focus): one picture on, then the next
    # timeline part, whose first picture is the capture's.
    browser.run('document.activeElement.blur();')
    browser.press('.')
    poll('the maker\'s one picture on', lambda: landed(browser)[0] == moments[-1] // PICTURE_MS
         * 2 + 4, 30, 0.05)
    check_moment(args, browser, moments[-1] + 2 * PICTURE_MS, 'step')
    before = landed(browser)
    browser.press(']')
    poll('the maker\'s next part', lambda: landed(browser) != before, 30, 0.05)
    part = landed(browser)[1]
    part_ms = int(browser.run('return Module._web_position_ms(arguments[0]);', part))
    check(part > before[1] and part % 100 < 64, 'the next part starts after position %d (at %d)'
          % (before[1], part))
    check_moment(args, browser, part_ms, 'part')
    # The jump's time inside the page: the whole seek (the jump, the picture presented, the
    # sound mixed ahead again), and the jump alone as the program times it.
    seeks = sorted(browser.run(
        'var out = [];'
        'arguments[0].forEach(function (ms) {'
        '  var t0 = performance.now(), ok = Module._web_seek(ms);'
        '  out.push([performance.now() - t0, Module._web_jump(2), ok,'
        '            Module._web_trace(Module._web_frames() - 1, 0) === Math.floor(ms / 40) * 2]);'
        '});'
        'return out;', [PICTURE_MS * rng.randrange(1, 3450) for _ in range(50)]))
    check(all(t[2] and t[3] for t in seeks), 'each of the 50 timed seeks landed on its picture')
    alone = sorted(t[1] for t in seeks)
    print('figure: seek in %s over 50 moments: median %.1f ms, worst %.1f ms (the jump alone: '
          'median %.1f ms, worst %.1f ms); %d checkpoints, %.1f MB (load average %s)'
          % (args.browser, seeks[25][0], seeks[-1][0], alone[25], alone[-1],
             browser.run('return Module._web_jump(3);'),
             browser.run('return Module._web_jump(4);') / 1e6, load_average()))
    # A plain link plays from its moment.
    start_link(browser, '#t=31.5')
    check(not browser.run('return Module._web_jump(5);'), 'a plain link has no maker\'s mode')
    first = trace(browser)[0]
    check(first[0] == 31500 // PICTURE_MS * 2, 'the plain link\'s first picture has frame clock '
          '%d (it has %d)' % (31500 // PICTURE_MS * 2, first[0]))
    sound_from(args, browser, 31500)
    # A bad one is told, and the show starts from its beginning; its bar jumps all the same.
    start_link(browser, '#t=1:2x')
    check('not a time' in status(browser)[0], 'the status line tells of the bad moment: %s'
          % status(browser)[0])
    check(trace(browser)[0][1] < 100, 'the show starts from its beginning')
    seek(browser, 60000)
    poll('the seek bar\'s jump', lambda: trace(browser)[0][0] == 60000 // PICTURE_MS * 2, 30)
    address = browser.run('return location.hash;')
    check(address == '#t=60', 'the moment is in the address: %s' % address)
    page_checks(browser, site)


def mode_hidden(args, browser, site):
    open_page(browser, site)
    start_show(browser)
    poll('music position 150', lambda: last_position(browser) >= 150, 120, 0.05)
    browser.hide()
    poll('the page to be hidden', lambda: browser.run('return document.hidden;'), 30)
    frames, buffers = browser.run('return [Module._web_frames(), Module._web_audio(0)];')
    # Sound that never started cannot come back: a start without it fails here, not later.
    check(buffers > 0, 'the sound played before the page was hidden (%d buffers)' % buffers)
    end = time.monotonic() + 3  # a while for anything that would still happen
    poll('3 s', lambda: time.monotonic() > end, 10)
    check(browser.run('return [Module._web_frames(), Module._web_audio(0)];')
          == [frames, buffers], 'hidden, the page presents no picture and mixes no sound')
    browser.show()
    poll('the pictures to go on', lambda: browser.run('return Module._web_frames();')
         > frames + 3, 30, 0.05)
    before, after = trace(browser)[frames - 1:frames + 1]
    hidden_s = (after[3] - before[3]) / 1e9
    # Less than a second of the show's clock (41 a second) and of the music passes from the
    # last picture before to the first after, though the page was hidden for over 3 s.
    check(hidden_s > 3 and after[0] - before[0] < 41 and
          (rows(after[1]) - rows(before[1])) * ROW_SECONDS < 1,
          'the show goes on where it stopped after %.1f s hidden (clock %d then %d, position '
          '%d then %d)' % (hidden_s, before[0], after[0], before[1], after[1]))
    since = audio_state(browser)
    poll('5 s more', lambda: audio_state(browser)[2] - since[2] >= 5000, 30, 0.2)
    check(audio_state(browser)[0] > buffers, 'the sound goes on')
    music_pace(trace(browser)[frames:], 'after the page came back', 0.05)
    page_checks(browser, site)


MODES = {'frames': mode_frames, 'keys': mode_keys, 'end': mode_end, 'silent': mode_silent,
         'nowebgl': mode_nowebgl, 'broken': mode_broken, 'again': mode_again,
         'phone': mode_phone, 'load': mode_load, 'hidden': mode_hidden,
         'moments': mode_moments}


def make_browser(args):
    if args.browser == 'firefox':
        return Firefox(args.work, audio=args.mode != 'silent', webgl=args.mode != 'nowebgl',
                       coarse=args.mode == 'phone')
    return Chromium(args.work, mobile=PHONE if args.mode == 'phone' else None,
                    webgl=args.mode != 'nowebgl', audio=args.mode != 'silent')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('mode', choices=sorted(MODES))
    parser.add_argument('--browser', choices=['chromium', 'firefox'], default='chromium')
    parser.add_argument('--site', required=True)
    parser.add_argument('--frame-check', required=True)
    parser.add_argument('--nitrate-mod')
    parser.add_argument('--capture')
    parser.add_argument('--work', default='.')
    args = parser.parse_args()
    args.work = os.path.abspath(os.path.join(args.work, 'web-%s-%s' % (args.browser,
                                                                      args.mode)))
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    site = Site(args.site)
    args.site_url = site.url
    browser = None
    try:
        browser = make_browser(args)
        MODES[args.mode](args, browser, site)
    except (Failure, DriverError) as e:
        print('FAIL: %s' % e, flush=True)
        return 1
    finally:
        if browser:
            browser.close()
        site.close()
    return 0


if __name__ == '__main__':
    sys.exit(main())
