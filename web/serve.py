#!/usr/bin/env python3
"""A static server for the web build: serves one folder on 127.0.0.1.

    python3 web/serve.py FOLDER [PORT]

Prints the address once it listens (port 0 or none: a free port is chosen).
"""
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    # Browsers compile WebAssembly while it downloads only when it comes with its own type.
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{'.wasm': 'application/wasm', '.js': 'text/javascript',
                             '.html': 'text/html'})

    def log_message(self, *args):
        pass


def make_server(folder, port=0, handler=Handler):
    server = http.server.ThreadingHTTPServer(
        ('127.0.0.1', port), functools.partial(handler, directory=folder))
    return server


def main():
    if len(sys.argv) not in (2, 3):
        print('usage: serve.py FOLDER [PORT]', file=sys.stderr)
        return 2
    server = make_server(sys.argv[1], int(sys.argv[2]) if len(sys.argv) == 3 else 0)
    print('nitrate: the show is at http://127.0.0.1:%d/ (Ctrl-C stops the server)'
          % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == '__main__':
    sys.exit(main())
