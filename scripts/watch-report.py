#!/usr/bin/env python3
# The routines the game tests call that never ran under a memory watch.
#   FEN_WATCH_REPORT=/tmp/w.txt build/game/fen_game_tests   (shards may share the file)
#   scripts/watch-report.py /tmp/w.txt [game]
# Prints a count, then one line per routine: its body's file, its name, whether
# the body stores (St8/16/32) or calls, and how many times tests called it.
import re, sys, pathlib, collections
report, root = sys.argv[1], pathlib.Path(sys.argv[2] if len(sys.argv) > 2 else 'game')
calls, watched = collections.Counter(), collections.Counter()
for line in open(report):
    p = line.split()
    if len(p) < 4: continue
    calls[p[3]] += int(p[1]); watched[p[3]] += int(p[2])
bodies = {}
for f in root.rglob('*.cpp'):
    if '/tests/' in str(f): continue  # (conn_test.cpp is a routine's file)
    s = f.read_text(errors='replace')
    for m in re.finditer(r'FEN_FUNC(?:_UNREGISTERED)?\((\w+)\)\s*\{|FEN_FUNC_GUARDED\((\w+),[^)]*\)\s*\{', s):
        i = m.end(); d = 1
        while i < len(s) and d:
            d += {'{': 1, '}': -1}.get(s[i], 0); i += 1
        body = s[m.end():i]
        kind = ('stores' if re.search(r'fen::St(8|16|32)\b', body) else '') + (' calls' if 'FEN_CALL' in body or 'FEN_TAIL' in body or 'FEN_JUMP' in body else '')
        bodies[m.group(1) or m.group(2)] = (str(f), kind.strip() or 'pure')
# A copy registered at a second address (FEN_ALSO_AT) runs its body's code:
# it counts as watched when the body ran under a watch at any address.
def body_of(name):
    m = re.fullmatch(r'(\w+?)_at_[0-9A-F]{8}', name)
    return m.group(1) if m and name not in bodies and m.group(1) in bodies else name
body_watched = collections.Counter()
for name in calls: body_watched[body_of(name)] += watched[name]
rows = []
for name in calls:
    if watched[name] or body_watched[body_of(name)]: continue
    f, kind = bodies.get(body_of(name), ('?', '?'))
    rows.append((f, name, kind, calls[name]))
by = collections.Counter((r[2]) for r in rows)
print(f'# routines tests call: {len(calls)}; never under a watch: {len(rows)} ({dict(by)})')
for f, name, kind, n in sorted(rows):
    print(f'{f}\t{name}\t{kind}\t{n}')
