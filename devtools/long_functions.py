#!/usr/bin/env python3
"""Lists the C and C++ functions longer than N lines (from the first line of the header to the
closing brace; lambdas count to the function around them), longest first.

usage: devtools/long_functions.py [FILE...]   (default: every C/C++ file git tracks)
       N=40 devtools/long_functions.py ...    (another limit; the default is 60)

A brace counter, not a compiler: it skips comments, strings, character literals and preprocessor
lines, and takes a brace at namespace or class level after a parenthesis as a function body.
"""
import re, sys, os, subprocess
N = int(os.environ.get('N', '60'))

def strip(src):
    out = []; i = 0; n = len(src)
    while i < n:
        c = src[i]
        if src.startswith('//', i):
            j = src.find('\n', i); j = n if j < 0 else j
            out.append(' ' * (j - i)); i = j
        elif src.startswith('/*', i):
            j = src.find('*/', i + 2); j = n if j < 0 else j + 2
            out.append(re.sub(r'[^\n]', ' ', src[i:j])); i = j
        elif c == 'R' and src.startswith('R"', i) and (i == 0 or not (src[i-1].isalnum() or src[i-1] == '_')):
            m = re.match(r'R"([^(]*)\(', src[i:]); end = ')' + m.group(1) + '"'
            j = src.find(end, i) + len(end)
            out.append(re.sub(r'[^\n]', ' ', src[i:j])); i = j
        elif c == '"' or (c == "'" and not (i > 0 and src[i-1].isalnum() and src[i-1] in '0123456789abcdefABCDEF' and re.match(r"[0-9a-fA-F]'", src[i-1:i+1]) and src[i-2:i-1].isalnum())):
            j = i + 1
            while j < n and src[j] != c:
                j += 2 if src[j] == '\\' else 1
            j += 1
            out.append(c + re.sub(r'[^\n]', ' ', src[i+1:j-1]) + c); i = j
        else:
            out.append(c); i += 1
    s = ''.join(out)
    # preprocessor lines (with continuations)
    lines = s.split('\n'); res = []; cont = False
    for l in lines:
        if cont or l.lstrip().startswith('#'):
            cont = l.rstrip().endswith('\\'); res.append(' ' * len(l))
        else:
            res.append(l)
    return '\n'.join(res)

KW = {'if', 'for', 'while', 'switch', 'catch', 'do', 'else', 'try', 'return', 'sizeof', 'decltype'}

def functions(path):
    s = strip(open(path, errors='replace').read())
    stack = []  # kinds: 'scope' (namespace/class/top/extern), 'func', 'other'
    start = 0   # index after the last ; { }
    found = []
    for i, c in enumerate(s):
        if c == '{':
            head = s[start:i]
            h = ' '.join(head.split())
            scope_ok = all(k[0] == 'scope' for k in stack)
            kind = 'other'
            if scope_ok:
                if re.match(r'^(template\s*<.*>\s*)?(struct|class|union|enum)\b', h) and '(' not in h.split('{')[0].split(':')[0]:
                    kind = 'scope'
                elif re.match(r'^(inline\s+)?namespace\b', h) or re.match(r'^extern\s*"', s[start:i].strip() + '"') or h.startswith('extern'):
                    kind = 'scope'
                elif '(' in h and not re.search(r'=\s*$', h) and not (re.search(r'=\s*\{?$', h)):
                    first = re.match(r'^\s*(\w+)', h)
                    if not (first and first.group(1) in KW):
                        kind = 'func'
            if kind == 'func':
                # start line: first non-blank character of the header
                k = start
                while k < i and s[k].isspace(): k += 1
                line = s.count('\n', 0, k) + 1
                name = re.findall(r'([~\w:]+(?:operator\s*\S+)?)\s*\(', h)
                stack.append(('func', line, name[0] if name else '?'))
            else:
                stack.append((kind,))
            start = i + 1
        elif c == '}':
            if stack:
                top = stack.pop()
                if top[0] == 'func':
                    end = s.count('\n', 0, i) + 1
                    found.append((end - top[1] + 1, top[1], top[2]))
            start = i + 1
        elif c == ';':
            if all(k[0] == 'scope' for k in stack): start = i + 1
    return found

paths = sys.argv[1:] or subprocess.run(
    ['git', 'ls-files', '*.c', '*.cpp', '*.h'], capture_output=True, text=True, check=True).stdout.split()
rows = [(n, p, line, name) for p in paths for n, line, name in functions(p) if n > N]
for n, p, line, name in sorted(rows, key=lambda r: -r[0]):
    print('%4d %s:%d %s' % (n, p, line, name))
