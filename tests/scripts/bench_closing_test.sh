#!/usr/bin/env bash
# bench_closing run as a developer runs it: from another directory, with a
# relative --dir and the machine's print commands on PATH (here stand-ins
# that note any job). No closing summary may reach them: the benchmark
# prints on the tests' stand-in print commands, which record each job in
# PV_PRINT_LOG.
#
#   bench_closing_test.sh <build directory>
set -euo pipefail
build="$1"
tmp="$(mktemp -d)"
trap 'rm -rf -- "$tmp"' EXIT

mkdir -p "$tmp/bin" "$tmp/her"
for cmd in lp lpstat; do
    printf '#!/bin/sh\necho "%s $*" >> "%s/skrevet-ut"\necho "system default destination: Kontor"\n' \
        "$cmd" "$tmp" > "$tmp/bin/$cmd"
done
chmod +x "$tmp/bin/"*

(cd "$tmp/her" && PATH="$tmp/bin:$PATH" PV_PRINT_LOG="$tmp/jobber" \
    "$build/bench/bench_closing" --postings 200 --groups 4 --repeat 1 --sqlite-only --dir arbeid) \
    > "$tmp/utskrift" 2>&1 || { cat "$tmp/utskrift"; echo "FAIL: bench_closing failed"; exit 1; }

[ ! -e "$tmp/skrevet-ut" ] || { cat "$tmp/skrevet-ut"; echo "FAIL: the machine's print commands were used"; exit 1; }
[ -s "$tmp/jobber" ] || { cat "$tmp/utskrift"; echo "FAIL: no closing summary reached the stand-in"; exit 1; }
grep -q '^queue=Benkskriver ' "$tmp/jobber" || { cat "$tmp/jobber"; echo "FAIL: not the stand-in's queue"; exit 1; }
[ -f "$tmp/her/arbeid/closing.db" ] || { ls -R "$tmp/her"; echo "FAIL: --dir arbeid was not the work directory"; exit 1; }
grep -q 'AvsluttPeriode' "$tmp/utskrift" || { cat "$tmp/utskrift"; echo "FAIL: no timing line"; exit 1; }
echo "PASS: $(wc -l < "$tmp/jobber") summaries on the stand-in, none printed"
