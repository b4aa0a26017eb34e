#!/usr/bin/env python3
# The calls to recording doubles that a game test never compared with their arguments.
#   FEN_CALLS_REPORT=/tmp/c.txt build/game/fen_game_tests --gtest_filter=...   (shards may share the file)
#   scripts/calls-report.py /tmp/c.txt [--fetched] [--sites]
# Prints a count of (test, callee) pairs by how the test looked at their calls, then
# one line per pair whose calls it never compared (with --fetched, also those it only
# fetched: CallsTo and its kin, a count, the order): test, callee, calls. A double
# whose action keeps its arguments for the test shows here too: check by hand.
# With --sites (a file from a -DFEN_WIDTH_REPORT=ON build, which notes where each call
# stands in the calling routine's source), the same per call site and callee over all
# the tests of the run: a site counts as compared when any test compared one of its
# calls; the lines name the sites no test compared: file:line, callee, calls.
import sys, pathlib, collections
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from gametree import read_table, tree_path  # noqa: E402

KINDS = ('compared', 'fetched only', 'never looked at')


def read_lines(lines):
    """(test, callee, site) -> [calls, compared, fetched], summed over the lines (shards may repeat a key);
    the callee without its Thumb bit."""
    counts = collections.defaultdict(lambda: [0, 0, 0])
    for line in lines:
        p = line.rstrip('\n').split('\t')
        if len(p) not in (5, 6): continue
        site = p[5] if len(p) == 6 else '-'
        site = tree_path(site, ('game/main/', 'game/overlays/', 'runtime/')) or site
        n = counts[(p[0], int(p[1], 16) & ~1, site)]
        for i in range(3): n[i] += int(p[2 + i])
    return counts


def kind_of(compared, fetched):
    return KINDS[0] if compared else KINDS[1] if fetched else KINDS[2]


def by(counts, key):
    """Sums the counts by key(test, callee, site); a call site without a position is left out of a site key."""
    out = collections.defaultdict(lambda: [0, 0, 0])
    for k, n in counts.items():
        g = key(*k)
        if g is None: continue
        for i in range(3): out[g][i] += n[i]
    return out


def report(counts, names, sites=False, fetched_too=False):
    groups = by(counts, (lambda t, a, s: None if s == '-' else (s, a)) if sites else (lambda t, a, s: (t, a)))
    kinds = collections.Counter()
    rows = []
    for (first, address), (calls, compared, fetched) in sorted(groups.items()):
        kind = kind_of(compared, fetched)
        kinds[kind] += 1
        if kind == KINDS[2] or (fetched_too and kind == KINDS[1]):
            name = ' or '.join(names.get(address, [])) or f'0x{address:08X}'
            rows.append(f'{first}\t{name}\t{calls}' + ('\tfetched only' if kind == KINDS[1] else ''))
    what = '(call site, callee)' if sites else '(test, callee)'
    head = f'# {what} pairs with calls: {len(groups)}; ' + ', '.join(f'{k} {kinds[k]}' for k in KINDS)
    if sites:
        head += f'; calls without a site: {sum(n[0] for k, n in counts.items() if k[2] == "-")}'
    return [head] + rows


def main(argv):
    paths = [a for a in argv if not a.startswith('--')]
    names = collections.defaultdict(list)
    for name, address, *_ in read_table(pathlib.Path(__file__).resolve().parent.parent /
                                        'game/declarations/routines.tsv'):
        names[int(address, 16) & ~1].append(name)
    lines = [line for path in paths for line in open(path)]
    print('\n'.join(report(read_lines(lines), names, '--sites' in argv, '--fetched' in argv)))


if __name__ == '__main__':
    try:
        main(sys.argv[1:])
    except BrokenPipeError:  # a reader that stops early (head)
        sys.stderr.close()
