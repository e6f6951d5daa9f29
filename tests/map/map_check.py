#!/usr/bin/env python3
"""Checks that what a Markdown map names exists in the source tree.

usage: map_check.py MAP.md ROOT

Each name in backticks is looked at by its shape, and only names whose shape says what they
are count; anything else (command lines, options, expressions) is left alone:
  - a path (with a '/' or a source file's suffix) must exist: from ROOT, or as the end of a
    path in the tree (a bare `staging.cpp`); one with '*' must match something;
  - a name of code (`mix_run`, `ns::name`, `kScreen`) must appear as a word in a source file
    that is not Markdown, so the map cannot vouch for itself; one ending in '_' is a prefix
    that some word must start with; `Suite.Test` must be a test name in the sources.
Links [text](target) to files of the tree (documents, pictures) must exist too.
Placeholders (`<name>`, `NAME`, `N`, `XXXXXX`, `...`) and absolute system paths are skipped.
Exit status 0 when everything exists, 1 with one line per missing name.
"""
import fnmatch
import os
import re
import shutil
import sys

SOURCE_SUFFIXES = {'.cpp', '.h', '.hpp', '.c', '.S', '.py', '.sh', '.js', '.html', '.txt',
                   '.cmake', '.def', '.json', '.in', '.rc', '.manifest', '.desktop', '.css'}
PATH_SUFFIXES = SOURCE_SUFFIXES | {'.md', '.mod', '.png', '.wav', '.svg', '.ttf', '.bin'}
SKIP_DIRS = {'.git', 'node_modules', '__pycache__'}
IDENT = re.compile(r'^[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*$')
TEST_NAME = re.compile(r'^([A-Za-z_][A-Za-z0-9_]*)\.([A-Za-z_][A-Za-z0-9_]*)$')
PLACEHOLDER = re.compile(r'<[^>]*>|\.\.\.|XXXX|N_name|\b(NAME|N|FILE|OUTDIR|PATH)\b')
LINK = re.compile(r'\]\(([^)\s]+)\)')


def tree_files(root):
    """Every file under root, relative, skipping build folders and version control."""
    out = []
    for dirpath, dirnames, filenames in os.walk(root):
        rel = os.path.relpath(dirpath, root)
        dirnames[:] = [d for d in dirnames if d not in SKIP_DIRS and not
                       (rel == '.' and d.startswith('build'))]
        for f in filenames:
            out.append(os.path.normpath(os.path.join(rel, f)).replace(os.sep, '/'))
    return out


def source_words(root, files):
    """The words of every source file (not Markdown), and their text."""
    words = set()
    texts = []
    for rel in files:
        name = os.path.basename(rel)
        suffix = os.path.splitext(name)[1]
        if suffix not in SOURCE_SUFFIXES and name not in ('CMakeLists.txt',):
            continue
        try:
            with open(os.path.join(root, rel), encoding='utf-8', errors='replace') as f:
                content = f.read()
        except OSError:
            continue
        words.update(re.findall(r'[A-Za-z_][A-Za-z0-9_]*', content))
        texts.append(content)
    return words, '\n'.join(texts)


def family_exists(name, words):
    """A family of names (`kerto_taulu` for kerto_taulu1..3, `kMod` for kModRate...)."""
    return any(w.startswith(name) and len(w) > len(name) and
               (w[len(name)].isdigit() or w[len(name)].isupper() or w[len(name)] == '_')
               for w in words)


def looks_like_path(name):
    if '/' in name:
        return True
    return os.path.splitext(name)[1] in PATH_SUFFIXES and re.match(r'^[\w.*-]+$', name)


def path_exists(name, root, files, dirs, text):
    name = name.rstrip('/')
    # A file the build makes is named in the sources that make it (nitrate.js).
    if '/' not in name and name in text:
        return True
    if '*' in name:
        return any(fnmatch.fnmatch(f, name) or fnmatch.fnmatch(f, '*/' + name) for f in files)
    if os.path.exists(os.path.join(root, name)):
        return True
    # A unit named without its suffix (tests/support/fake_driver: its .h and .cpp).
    ends = lambda p: p == name or p.endswith('/' + name)
    return any(ends(p) or ends(os.path.splitext(p)[0]) for p in files) or any(ends(d) for d in dirs)


def check(map_path, root):
    with open(map_path, encoding='utf-8') as f:
        text = f.read()
    files = tree_files(root)
    dirs = sorted({os.path.dirname(f) for f in files} |
                  {'/'.join(f.split('/')[:i]) for f in files for i in range(1, f.count('/'))})
    words, sources = source_words(root, files)
    missing = []
    seen = set()
    for name in re.findall(r'`([^`\n]+)`', text):
        if name in seen:
            continue
        seen.add(name)
        if not name.strip() or ' ' in name or PLACEHOLDER.search(name):
            continue
        if looks_like_path(name):
            if name.startswith('/') or ':' in name:
                continue  # a system path or a URL scheme, not the tree's
            if not path_exists(name, root, files, dirs, sources):
                missing.append('file ' + name)
            continue
        test = TEST_NAME.match(name)
        if test:
            if test.group(1) not in words or test.group(2) not in words:
                missing.append('test ' + name)
            continue
        bare = name.rstrip('*')
        if not IDENT.match(bare):
            continue
        if name.endswith('*') or name.endswith('_'):
            if not any(w.startswith(bare.split('::')[-1]) for w in words):
                missing.append('prefix ' + name)
        else:
            last = bare.split('::')[-1]
            # A program the map tells to run (`uptime`) is a name of the system.
            if last not in words and not family_exists(last, words) and not shutil.which(last):
                missing.append('name ' + name)
    base = os.path.dirname(os.path.abspath(map_path))
    for target in LINK.findall(text):
        target = target.split('#')[0]
        if not target or re.match(r'^[a-z]+:', target):
            continue
        if not os.path.exists(os.path.join(base, target)):
            missing.append('link ' + target)
    return missing


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    missing = check(sys.argv[1], sys.argv[2])
    for m in missing:
        print('%s names %s, which is not in the tree' % (sys.argv[1], m))
    return 1 if missing else 0


if __name__ == '__main__':
    sys.exit(main())
