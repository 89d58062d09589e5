#!/usr/bin/env bash
# The same conversions side by side, on the same generated files: the lorq command, ImageMagick
# (convert), GraphicsMagick (gm) and netpbm. Whole processes are timed with hyperfine; each row
# gives the mean time, the peak resident memory of the largest process, and the ratio of the
# peer's time to lorq's. The peers run on one thread (MAGICK_THREAD_LIMIT=1, OMP_NUM_THREADS=1),
# as the filter does. Then the in-process benchmarks (filter_bench) and the peak memory of the
# 4000 x 3000 save (save_peak_memory) run on the same machine, so that one run gives every figure.
#
# Usage: bench/peers.sh            builds the bench preset (build/bench) first
#        LORQ_BENCH_BUILD=DIR bench/peers.sh   uses an existing build with benchmarks
#        LORQ_PEER_RUNS=N                       hyperfine runs per command (default 5)
#        LORQ_PEER_SMALL_RUNS=N                 most runs for the logo and the strip (default 50)
# Missing tools (the peers and bench groups of tools/packages.txt) are installed with apt-get when
# running as root.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${LORQ_PEER_RUNS:-5}
# Processes of a few milliseconds need more runs than five to rise above the machine's noise:
# the logo and the strip run each command for about three seconds, from LORQ_PEER_RUNS up to
# this many runs.
small_runs=${LORQ_PEER_SMALL_RUNS:-50}

bash tools/install-packages.sh peers bench

# Each peer is taken for what its version line says it is, never for a name on the PATH: a
# `convert` there may be another program.
first_that_says() {
  local pattern=$1 command path version
  shift
  for command in "$@"; do
    path=$(command -v "$command") || continue
    version=$("$path" -version 2>&1 </dev/null) || true
    grep -q "$pattern" <<<"$version" && { echo "$path"; return; }
  done
  return 1
}
im=$(first_that_says '^Version: ImageMagick' convert-im6.q16 convert-im7.q16 magick convert) ||
  { echo "peers.sh: no ImageMagick found" >&2; exit 1; }
first_that_says '^GraphicsMagick' gm >/dev/null || { echo "peers.sh: no GraphicsMagick found" >&2; exit 1; }
first_that_says 'Netpbm' pamditherbw >/dev/null || { echo "peers.sh: no netpbm found" >&2; exit 1; }

if [[ -n ${LORQ_BENCH_BUILD:-} ]]; then
  build=$(cd "$LORQ_BENCH_BUILD" && pwd)  # the tools run from a scratch folder
else
  build=$root/build/bench
  cmake --preset bench >/dev/null
  cmake --build --preset bench
fi
lorq=$build/lorq
[[ -x $lorq && -x $build/bench/write_bench_files ]] || { echo "peers.sh: no lorq or benchmarks in $build" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/lorq-peers.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/bench/write_bench_files" "$work"
for name in photo logo strip; do pnmtopng "$work/$name.ppm" >"$work/$name.png" 2>/dev/null; done
cores=$(nproc)
export MAGICK_THREAD_LIMIT=1 OMP_NUM_THREADS=1
cd "$work"

# One task: a title, an id, then NAME=COMMAND pairs, lorq's first. Each command runs once under
# GNU time for its peak memory (a command that fails there is reported and not timed), then
# hyperfine times those that work. Prints one table row per command.
task() {
  local title=$1 id=$2 task_runs=${task_runs:-$runs}
  shift 2
  ((task_runs >= runs)) || task_runs=$runs
  local args=() memory=() failed=()
  for pair in "$@"; do
    local name=${pair%%=*} command=${pair#*=} kib
    if kib=$(/usr/bin/time -f %M sh -c "$command" 2>&1 >/dev/null) && kib=${kib##*$'\n'} && [[ $kib =~ ^[0-9]+$ ]]; then
      memory+=("$kib")
      args+=(-n "$name" "$command")
    else
      failed+=("$name")
    fi
  done
  hyperfine --style none --warmup 1 --min-runs "$runs" --max-runs "$task_runs" --export-json "$id.json" "${args[@]}" >/dev/null 2>&1
  python3 - "$title" "$id.json" "${#failed[@]}" "${failed[@]}" "${memory[@]}" <<'EOF'
import json, sys
title, path, failures = sys.argv[1], sys.argv[2], int(sys.argv[3])
failed, memory = sys.argv[4:4 + failures], sys.argv[4 + failures:]
results = json.load(open(path))["results"]
lorq = results[0]["mean"] if results and results[0]["command"] == "lorq" else None
for i, r in enumerate(results):
    ratio = ("1" if i == 0 else f"{r['mean'] / lorq:.1f}x") if lorq else ""
    print(f"| {title if i == 0 else ''} | {r['command']} | {r['mean'] * 1000:.1f} ± {r['stddev'] * 1000:.1f} ms "
          f"| {int(memory[i]) / 1024:.0f} MB | {ratio} |")
for name in failed:
    print(f"|  | {name} | fails on this input | | |")
EOF
}

echo
echo "Whole processes, one thread each (a machine of $cores cores, $runs runs per command, up to $small_runs for the logo and the strip, hyperfine $(hyperfine --version | cut -d' ' -f2))"
echo
echo "| work | tool | time | peak memory | time / lorq's |"
echo "|---|---|---|---|---|"
task "4000x3000 WBMP read and written again" wbmp \
  "lorq=$lorq convert big.wbmp out.wbmp" \
  "ImageMagick=$im big.wbmp out.wbmp" \
  "GraphicsMagick=gm convert big.wbmp out.wbmp" \
  "netpbm=wbmptopbm big.wbmp | pbmtowbmp > out.wbmp"
task "4000x3000 OTB read and written again" otb \
  "lorq=$lorq convert big.otb out.otb" \
  "ImageMagick=$im big.otb out.otb" \
  "GraphicsMagick=gm convert big.otb out.otb"
task "4000x3000 PNG photo to dithered WBMP" dithered \
  "lorq=$lorq convert --dither on photo.png out.wbmp" \
  "ImageMagick=$im photo.png -colors 2 -dither FloydSteinberg out.wbmp" \
  "GraphicsMagick=gm convert photo.png -colors 2 -dither out.wbmp" \
  "netpbm pamditherbw=pngtopnm photo.png | ppmtopgm | pamditherbw -fs | pamtopnm | pbmtowbmp > out.wbmp" \
  "netpbm pgmtopbm=pngtopnm photo.png | ppmtopgm | pgmtopbm -fs | pbmtowbmp > out.wbmp"
task "4000x3000 PNG photo to WBMP, no dithering" plain \
  "lorq=$lorq convert --dither off photo.png out.wbmp" \
  "ImageMagick=$im photo.png -colors 2 +dither out.wbmp" \
  "GraphicsMagick=gm convert photo.png -colors 2 +dither out.wbmp" \
  "netpbm=pngtopnm photo.png | ppmtopgm | pgmtopbm -threshold | pbmtowbmp > out.wbmp"
task_runs=$small_runs task "72x28 PNG logo to OTB (netpbm: to WBMP)" logo \
  "lorq=$lorq convert logo.png out.otb" \
  "ImageMagick=$im logo.png -colors 2 out.otb" \
  "GraphicsMagick=gm convert logo.png -colors 2 out.otb" \
  "netpbm=pngtopnm logo.png | ppmtopgm | pgmtopbm -threshold | pbmtowbmp > out.wbmp"
task_runs=$small_runs task "20000x1 PNG strip to dithered WBMP" strip \
  "lorq=$lorq convert --dither on strip.png out.wbmp" \
  "ImageMagick=$im strip.png -colors 2 -dither FloydSteinberg out.wbmp" \
  "GraphicsMagick=gm convert strip.png -colors 2 -dither out.wbmp" \
  "netpbm=pngtopnm strip.png | ppmtopgm | pamditherbw -fs | pamtopnm | pbmtowbmp > out.wbmp"

echo
echo "In process (filter_bench: the module's exports through host/, memory input and output)"
echo
"$build/bench/filter_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null |
  grep -E '^(-|Benchmark|BM_.*_median)' || true
echo
"$build/bench/save_peak_memory" 32 dither wbmp
