#!/bin/sh
# Runs the ".sdv" reader fuzz target for a bounded time (PV_FUZZ_SECONDS,
# default 45) over the seed corpus; new inputs go to a work directory in the
# build tree, a crash leaves its input there too.
#   run-fuzz.sh <fuzz binary> <work directory> <seed corpus>
set -eu
mkdir -p "$2/corpus"
exec "$1" -max_total_time="${PV_FUZZ_SECONDS:-45}" -print_final_stats=1 \
    -artifact_prefix="$2/" "$2/corpus" "$3"
