#!/usr/bin/env bash
# Runs a window test program on a virtual X display of its own (xvfb-run
# picks a free display number), its windows on the xcb platform as on a
# desktop. Where no virtual display can be started, the test runs
# offscreen, as the other window tests do, and says so.
#
#   on-display.sh <test program> [arguments...]
set -uo pipefail
if command -v xvfb-run >/dev/null 2>&1 && xvfb-run -a true >/dev/null 2>&1; then
    PV_TEST_QPA=xcb exec xvfb-run -a -s "-screen 0 1600x1000x24" "$@"
fi
echo "on-display.sh: no virtual X display (xvfb-run); running offscreen" >&2
PV_TEST_QPA=offscreen exec "$@"
