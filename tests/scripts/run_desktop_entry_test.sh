#!/usr/bin/env bash
# scripts/run with PV_RUN_DIR elsewhere than run/: the desktop entry it
# writes starts the program in the directory the program was really started
# in. Package installation, the build, the table tools and the program are
# stand-ins (commands of the same names first on PATH, a build directory of
# stubs), so only the script's own steps run.
#
#   run_desktop_entry_test.sh <repository root>
set -euo pipefail
root="$1"
tmp="$(mktemp -d)"
trap 'rm -rf -- "$tmp"' EXIT

mkdir -p "$tmp/bin" "$tmp/bygg med mellomrom/src" "$tmp/bygg med mellomrom/tools/startkatalog"
# Every package counts as installed; cmake does nothing (the build is ready).
printf '#!/bin/sh\necho "install ok installed"\n' > "$tmp/bin/dpkg-query"
printf '#!/bin/sh\nexit 0\n' > "$tmp/bin/cmake"
build="$tmp/bygg med mellomrom"
touch "$build/build.ninja" "$build/CMakeCache.txt"
printf '#!/bin/sh\ncat >/dev/null\n' > "$build/src/vindrakel"
printf '#!/bin/sh\nexit 0\n' > "$build/tools/startkatalog/startkatalog"
# The program: notes the directory it was started in.
printf '#!/bin/sh\npwd > "%s/startet-i"\n' "$tmp" > "$build/src/pollendravikt"
chmod +x "$tmp/bin/"* "$build/src/vindrakel" "$build/tools/startkatalog/startkatalog" "$build/src/pollendravikt"

mkdir -p "$tmp/arbeid"
(cd "$tmp/arbeid" && PATH="$tmp/bin:$PATH" PV_RUN_BUILD_DIR="$build" PV_RUN_DIR="$tmp/stasjon 1" \
    QT_QPA_PLATFORM=offscreen bash "$root/scripts/run") > "$tmp/utskrift" 2>&1 \
    || { cat "$tmp/utskrift"; echo "FAIL: scripts/run failed"; exit 1; }

entry="$build/src/pollendravikt.desktop"
[ -f "$entry" ] || { cat "$tmp/utskrift"; echo "FAIL: no desktop entry $entry"; exit 1; }
started="$(cat "$tmp/startet-i")"
[ "$started" = "$tmp/stasjon 1" ] || { echo "FAIL: the program started in $started"; exit 1; }
path="$(sed -n 's/^Path=//p' "$entry")"
[ "$path" = "$started" ] || { cat "$entry"; echo "FAIL: Path=$path, but the program ran in $started"; exit 1; }
exec_line="$(sed -n 's/^Exec=//p' "$entry")"
[ "$exec_line" = "\"$build/src/pollendravikt\"" ] || { cat "$entry"; echo "FAIL: Exec=$exec_line"; exit 1; }
grep -q "^Icon=$build/src/pollendravikt.png\$" "$entry" || { cat "$entry"; echo "FAIL: Icon"; exit 1; }
echo "PASS: Path=$path"
