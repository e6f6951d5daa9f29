#!/usr/bin/env python3
"""The show's per-frame work in the browsers, for web builds side by side: each site's show
runs in turn (A, B, A, B, ...) in a fresh browser for the same stretch of music, and the
page's own figures are printed (mean, 99th percentile and worst of the work per presented
frame in ms, the frames over 2 ms) and the processor time the browser's processes took per
second of the show (its GPU process included, where the drawing happens), with the load average
beside each run, then the median of each figure per site and browser.

    devtools/webgl-upload/frame_work.py SITE [SITE...] [--browser chromium|firefox|both]
                                        [--rounds R] [--position P] [--work DIR]

SITE is a folder with the web build (index.html, nitrate.js, nitrate.wasm; web/build.sh makes
one). The show runs until music position P (default 640, about a minute).
"""
import argparse
import os
import shutil
import statistics
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, '..', '..', 'tests', 'web'))
sys.path.insert(0, os.path.join(here, '..', '..', 'web'))
import serve  # noqa: E402
from browsers import Chromium, Firefox, wait_for  # noqa: E402

FIGURES = ('mean', 'p99', 'worst', 'over 2 ms', 'browser cpu s/s')


def load_average():
    with open('/proc/loadavg') as f:
        return f.read().split()[0]


def tree_cpu_seconds(root):
    """User and system time of process root and all its descendants, from /proc."""
    parent, ticks = {}, {}
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open('/proc/%s/stat' % entry) as f:
                fields = f.read().rsplit(')', 1)[1].split()
        except OSError:
            continue
        parent[int(entry)] = int(fields[1])
        ticks[int(entry)] = int(fields[11]) + int(fields[12])
    total = 0
    for pid in ticks:
        p = pid
        while p > 1 and p != root:
            p = parent.get(p, 0)
        if p == root:
            total += ticks[pid]
    return total / os.sysconf('SC_CLK_TCK')


def state(browser):
    return browser.run('try { return Module._web_state(); } catch (e) { return -1; }')


def position(browser):
    return browser.run('var n = Module._web_frames();'
                       'return n ? Module._web_trace(n - 1, 1) : -1;')


def show_work(kind, url, folder, last_position):
    """The page's figures for one show up to last_position: mean, p99, worst, frames over 2 ms,
    the browser's processor seconds per second of the show, frames presented."""
    os.makedirs(folder)
    browser = Firefox(folder) if kind == 'firefox' else Chromium(folder)
    try:
        browser.open(url)
        wait_for('the still', lambda: state(browser) == 0, 120)
        x, y = browser.run('return [innerWidth / 2, innerHeight / 2];')
        root = (browser.firefox if kind == 'firefox' else browser.driver).pid
        browser.click(x, y)
        wait_for('the show', lambda: state(browser) == 1, 60)
        cpu, start = tree_cpu_seconds(root), time.monotonic()
        wait_for('music position %d' % last_position,
                 lambda: position(browser) >= last_position, 300, 0.5)
        cpu = (tree_cpu_seconds(root) - cpu) / (time.monotonic() - start)
        work = browser.run('return [0, 1, 2, 3].map(Module._web_frame_work);')
        frames = browser.run('return Module._web_frames();')
        return [work[1], work[3], work[0], work[2], cpu, frames]
    finally:
        browser.close()


def serve_site(folder):
    server = serve.make_server(folder)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, 'http://127.0.0.1:%d/' % server.server_address[1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('sites', nargs='+')
    parser.add_argument('--browser', choices=['chromium', 'firefox', 'both'], default='both')
    parser.add_argument('--rounds', type=int, default=3)
    parser.add_argument('--position', type=int, default=640)
    parser.add_argument('--work', help='folder for the browsers\' profiles and logs')
    args = parser.parse_args()
    kinds = ['chromium', 'firefox'] if args.browser == 'both' else [args.browser]
    work = tempfile.mkdtemp(prefix='frame-work-', dir=args.work)
    servers = [serve_site(site) for site in args.sites]
    runs = {}
    try:
        for r in range(args.rounds):
            for kind in kinds:
                for i, (_, url) in enumerate(servers):
                    before = load_average()
                    got = show_work(kind, url, os.path.join(work, '%d-%s-%d' % (r, kind, i)),
                                    args.position)
                    runs.setdefault((kind, i), []).append(got)
                    print('%s %s: mean %.3f ms, p99 %.2f ms, worst %.2f ms, %d frames over 2 ms'
                          ', browser cpu %.2f s/s (%d frames); load average %s before, %s after'
                          % (kind, args.sites[i], got[0], got[1], got[2], got[3], got[4],
                             got[5], before, load_average()), flush=True)
    finally:
        for server, _ in servers:
            server.shutdown()
            server.server_close()
        shutil.rmtree(work, ignore_errors=True)
    for (kind, i), got in sorted(runs.items()):
        medians = [statistics.median(g[k] for g in got) for k in range(len(FIGURES))]
        print('median of %d, %s %s: %s' % (len(got), kind, args.sites[i], ', '.join(
            '%s %.3f' % (name, value) for name, value in zip(FIGURES, medians))))
    return 0


if __name__ == '__main__':
    sys.exit(main())
