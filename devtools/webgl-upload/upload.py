#!/usr/bin/env python3
"""Times the ways of putting a frame on the canvas (upload.html) in the browsers the web tests
drive: headless Chromium and Firefox on its own Xvfb (tests/web/browsers.py), one after the
other, each variant's frames interleaved with the others' in one page.

    devtools/webgl-upload/upload.py [--browser chromium|firefox|both] [--rounds R]
                                    [--block B] [--only 0,1,...] [--work DIR]

Prints per variant: median, mean, 99th percentile and worst of the page's own calls per frame
in ms, the frames over 2 ms, the mean of each step (the size query, clear and viewports, binding
and state, upload, draw), and how many bytes of its read-back canvas differ from the first
variant's (0: the same picture). With the load average before and after.
"""
import argparse
import os
import shutil
import sys
import tempfile
import threading

sys.dont_write_bytecode = True
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, '..', '..', 'tests', 'web'))
sys.path.insert(0, os.path.join(here, '..', '..', 'web'))
import serve  # noqa: E402
from browsers import Chromium, Firefox, wait_for  # noqa: E402


def load_average():
    with open('/proc/loadavg') as f:
        return f.read().split()[0]


def quantile(sorted_values, q):
    return sorted_values[min(len(sorted_values) - 1, int(len(sorted_values) * q))]


def report(name, got, before):
    print('%s: canvas %s, viewport %s, GL error %d, load average %s before, %s after'
          % (name, got['canvas'], got['viewport'], got['error'], before, load_average()))
    print('%-42s %7s %7s %7s %7s %5s  %s' % ('variant', 'median', 'mean', 'p99', 'worst',
                                           '>2ms', 'size/clear/bind/upload/draw  differ'))
    for r in got['results']:
        t = sorted(r['times'])
        n = len(t)
        steps = '/'.join('%.3f' % (r['steps'][s] / n) for s in
                         ('size', 'clear', 'bind', 'upload', 'draw'))
        print('%-42s %7.3f %7.3f %7.3f %7.3f %5d  %s  %d' % (
            r['name'], quantile(t, 0.5), sum(t) / n, quantile(t, 0.99), t[-1],
            sum(1 for x in t if x > 2), steps, r['differ']))


def run(kind, url, work):
    folder = os.path.join(work, kind)
    os.makedirs(folder)
    browser = Firefox(folder) if kind == 'firefox' else Chromium(folder)
    try:
        before = load_average()
        browser.open(url)
        got = wait_for('the variants', lambda: browser.run('return window.uploadResults;'),
                       1200, 1.0)
        report(kind, got, before)
    finally:
        browser.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--browser', choices=['chromium', 'firefox', 'both'], default='both')
    parser.add_argument('--rounds', type=int, default=40)
    parser.add_argument('--block', type=int, default=12)
    parser.add_argument('--only', help='indices of the variants to run, e.g. 0,1')
    parser.add_argument('--work', help='folder for the browsers\' profiles and logs')
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix='webgl-upload-', dir=args.work)
    server = serve.make_server(here)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = 'http://127.0.0.1:%d/upload.html?rounds=%d&block=%d%s' % (
        server.server_address[1], args.rounds, args.block,
        '&only=' + args.only if args.only else '')
    try:
        kinds = ['chromium', 'firefox'] if args.browser == 'both' else [args.browser]
        for kind in kinds:
            run(kind, url, work)
    finally:
        server.shutdown()
        server.server_close()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
