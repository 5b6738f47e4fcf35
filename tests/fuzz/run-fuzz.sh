#!/bin/sh
# Runs a fuzz target for a bounded time.
#   run-fuzz.sh <fuzz binary> <committed seeds> <working corpus directory> [dictionary]
# PV_FUZZ_SECONDS sets the time (55 s unless given; e.g. 600 for a longer
# run by hand). PV_FUZZ_SEED sets the random seed (1 unless given), so a
# test run explores the same inputs every time; give another seed by hand.
# PV_FUZZ_RUNS caps the number of inputs (20000 unless given).
# New inputs go to the working corpus; the committed seeds
# are only read. A crash leaves its input beside the working corpus. The
# per-input time-out is generous (an input takes milliseconds), so a
# machine busy with a build does not pass for a hang.
set -eu
bin=$1
seeds=$2
work=$3
dict=${4:-}
mkdir -p "$work"
exec "$bin" -seed="${PV_FUZZ_SEED:-1}" -runs="${PV_FUZZ_RUNS:-20000}" -max_total_time="${PV_FUZZ_SECONDS:-55}" -timeout=30 -rss_limit_mb=2048 -max_len=16384 \
    -print_final_stats=1 ${dict:+-dict="$dict"} -artifact_prefix="$work/../crash-" "$work" "$seeds"
