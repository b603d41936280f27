#!/usr/bin/env bash
# Benchmark: the engine's runner (zvbasic.exe) against Wine's own VBScript (cscript), side by
# side in one run on the same machine, on the same three scripts in scripts/: a million-pass
# arithmetic loop, a string-building loop and a function-call loop. Each script times itself
# with Timer and prints its result and its time; the result must match between the engines.
#   basic/bench/wine_vs_vbscript.sh <Windows build folder>      (e.g. build/win64)
# Wall-clock start-up of Wine is not counted: each script measures its own loop.
set -euo pipefail
build=$(cd "${1:?usage: wine_vs_vbscript.sh <Windows build folder>}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$root/tools/wine-env"
arch=$(zv_build_arch "$build")
zv_wine_arch "$arch"
zv_wine_prefix "$build/wineprefix"
runner=$(find "$build" -name zvbasic.exe | head -1)
[ -n "$runner" ] || { echo "zvbasic.exe not found under $build" >&2; exit 1; }

winpath() { echo "Z:$1" | tr / '\\'; }

printf '%-14s %12s %12s %8s\n' script zvbasic-ms vbscript-ms ratio
for script in "$here"/scripts/*.vbs; do
    name=$(basename "$script" .vbs)
    ours=$(zv_wine "$runner" "$(winpath "$script")" 2>&1 | tr -d '\r' | grep time-ms)
    theirs=$(zv_wine cscript //nologo "$(winpath "$script")" 2>&1 | tr -d '\r' | grep time-ms)
    our_ms=$(echo "$ours" | awk '{print $NF}')
    their_ms=$(echo "$theirs" | awk '{print $NF}')
    our_result=$(echo "$ours" | awk '{print $3}')
    their_result=$(echo "$theirs" | awk '{print $3}')
    if [ "$our_result" != "$their_result" ]; then
        echo "$name: results differ: zvbasic $our_result, vbscript $their_result" >&2
        exit 1
    fi
    ratio=$(awk -v a="$their_ms" -v b="$our_ms" 'BEGIN { if (b < 1) b = 1; printf "%.1fx", a / b }')
    printf '%-14s %12s %12s %8s\n' "$name" "$our_ms" "$their_ms" "$ratio"
done
