#!/usr/bin/env python3
# The calls to recording doubles that a game test never compared with their arguments.
#   FEN_CALLS_REPORT=/tmp/c.txt build/game/fen_game_tests --gtest_filter=...   (shards may share the file)
#   scripts/calls-report.py /tmp/c.txt [--fetched]
# Prints a count of (test, callee) pairs by how the test looked at their calls, then
# one line per pair whose calls it never compared (with --fetched, also those it only
# fetched: CallsTo and its kin, a count, the order): test, callee, calls. A double
# whose action keeps its arguments for the test shows here too: check by hand.
import sys, pathlib, collections
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from gametree import read_table  # noqa: E402
args = [a for a in sys.argv[1:] if not a.startswith('--')]
fetched_too = '--fetched' in sys.argv
names = collections.defaultdict(list)
for name, address, *_ in read_table(pathlib.Path(__file__).resolve().parent.parent / 'game/declarations/routines.tsv'):
    names[int(address, 16) & ~1].append(name)
pairs = collections.defaultdict(lambda: [0, 0, 0])
for path in args:
    for line in open(path):
        p = line.rstrip('\n').split('\t')
        if len(p) != 5: continue
        n = pairs[(p[0], int(p[1], 16))]
        for i in range(3): n[i] += int(p[2 + i])
kinds = collections.Counter()
rows = []
for (test, address), (calls, compared, fetched) in sorted(pairs.items()):
    kind = 'compared' if compared else 'fetched only' if fetched else 'never looked at'
    kinds[kind] += 1
    if kind == 'never looked at' or (fetched_too and kind == 'fetched only'):
        name = ' or '.join(names.get(address & ~1, [])) or f'0x{address:08X}'
        rows.append(f'{test}\t{name}\t{calls}' + ('\tfetched only' if kind == 'fetched only' else ''))
print(f'# (test, callee) pairs with calls: {len(pairs)}; ' + ', '.join(f'{k} {kinds[k]}' for k in ('compared', 'fetched only', 'never looked at')))
print('\n'.join(rows))
