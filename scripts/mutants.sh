#!/usr/bin/env bash
# Mutation testing of the translated game code; usage in scripts/README.md.
exec python3 "$(dirname "$0")/mutants.py" "$@"
