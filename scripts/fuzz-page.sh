#!/usr/bin/env bash
# Feeds mutated fixtures to the page's parsers (STL, OBJ and PLY scanners, the OFF reader, the
# binary FBX check, the 3MF byte scanner, unzip and budget) for SECONDS each (default 60), at low priority, and prints a table of
# executions and findings; the inputs of findings go to ui/tests/fuzz/cases/ (each kept there as a regression case that the unit tests replay). Extra arguments
# name the targets to run (see ui/tests/fuzz/page-parsers.js).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
[ -d node_modules/fast-check ] || npm ci --no-audit --no-fund
exec nice -n 19 node ui/tests/fuzz/run.mjs --seconds "$seconds" "$@"
