#!/usr/bin/env bash
# Where a game routine lives: its body, its registered addresses, its tests.
exec python3 "$(dirname "$0")/where.py" "$@"
