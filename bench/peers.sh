#!/usr/bin/env bash
# The same conversions side by side, on the same generated files: the lorq command, ImageMagick
# (convert), GraphicsMagick (gm), netpbm and, for the whole jobs from a camera photo to a picture
# message, vipsthumbnail and ImageMagick told the size it scales to (-define jpeg:size, which
# lets the JPEG decoder shrink on load). Whole processes are timed with hyperfine; each row
# gives the mean time, the peak resident memory of the largest process, and the ratio of the
# peer's time to lorq's. The peers run on one thread (MAGICK_THREAD_LIMIT=1, OMP_NUM_THREADS=1,
# VIPS_CONCURRENCY=1), as the filter does. Then the in-process benchmarks (filter_bench) of
# lorq.so and, where Wine and the cross compiler are there, of lorq.dll under Wine side by side,
# and the peak memory of the 4000 x 3000 save (save_peak_memory), on the same machine, so that
# one run gives every figure.
#
# Usage: bench/peers.sh            builds the bench preset (build/bench) first
#        LORQ_BENCH_BUILD=DIR bench/peers.sh   uses an existing build with benchmarks
#        LORQ_BENCH_WIN32_BUILD=DIR             an existing bench-win32 build (else built when
#                                               the cross compiler is there; LORQ_NO_WIN32=1 skips)
#        LORQ_PEER_RUNS=N                       hyperfine runs per command (default 5)
#        LORQ_PEER_SMALL_RUNS=N                 most runs for the logo and the strip (default 50)
#        LORQ_PEER_WHOLE_JOBS=0                 skips the whole processes: only the in-process
#                                               figures, the dithered save beside pgmtopbm -fs
#                                               and the peak memory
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
command -v vipsthumbnail >/dev/null || { echo "peers.sh: no vipsthumbnail found" >&2; exit 1; }

if [[ -n ${LORQ_BENCH_BUILD:-} ]]; then
  build=$(cd "$LORQ_BENCH_BUILD" && pwd)  # the tools run from a scratch folder
else
  build=$root/build/bench
  cmake --preset bench >/dev/null
  cmake --build --preset bench
fi
lorq=$build/lorq
# Resolved here, before the tools run from a scratch folder.
win32_build=
[[ -n ${LORQ_BENCH_WIN32_BUILD:-} ]] && win32_build=$(cd "$LORQ_BENCH_WIN32_BUILD" && pwd)
[[ -x $lorq && -x $build/bench/write_bench_files ]] || { echo "peers.sh: no lorq or benchmarks in $build" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/lorq-peers.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/bench/write_bench_files" "$work"
for name in photo logo strip; do pnmtopng "$work/$name.ppm" >"$work/$name.png" 2>/dev/null; done
# A camera's photo as JPEG (quality 90), the same at about 1 MP, and an operator logo of
# 72 x 14 as GIF.
pnmtojpeg -quality=90 "$work/photo.ppm" >"$work/photo.jpg" 2>/dev/null
pamscale -width 1155 "$work/photo.ppm" 2>/dev/null | pnmtojpeg -quality=90 >"$work/photo1mp.jpg" 2>/dev/null
pamscale -width 72 -height 14 "$work/logo.ppm" 2>/dev/null | pnmquant 256 2>/dev/null | ppmtogif >"$work/logo.gif" 2>/dev/null
cores=$(nproc)
export MAGICK_THREAD_LIMIT=1 OMP_NUM_THREADS=1 VIPS_CONCURRENCY=1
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

if [[ ${LORQ_PEER_WHOLE_JOBS:-1} != 0 ]]; then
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
  task "12 MP JPEG photo to a 72x28 picture message (vipsthumbnail: to PNG)" jpeg-fit \
    "lorq=$lorq convert --fit 72x28 photo.jpg out.wbmp" \
    "vipsthumbnail=vipsthumbnail photo.jpg -s 72x28 -o out.png" \
    "ImageMagick=$im photo.jpg -resize 72x28 -colors 2 out.wbmp" \
    "ImageMagick jpeg:size=$im -define jpeg:size=144x56 photo.jpg -resize 72x28 -colors 2 out.wbmp"
  task "12 MP PNG photo to a 72x28 picture message (vipsthumbnail: to PNG)" png-fit \
    "lorq=$lorq convert --fit 72x28 photo.png out.wbmp" \
    "vipsthumbnail=vipsthumbnail photo.png -s 72x28 -o out.png" \
    "ImageMagick=$im photo.png -resize 72x28 -colors 2 out.wbmp"
  task_runs=$small_runs task "1 MP JPEG photo to a 72x28 picture message (vipsthumbnail: to PNG)" jpeg1-fit \
    "lorq=$lorq convert --fit 72x28 photo1mp.jpg out.wbmp" \
    "vipsthumbnail=vipsthumbnail photo1mp.jpg -s 72x28 -o out.png" \
    "ImageMagick=$im photo1mp.jpg -resize 72x28 -colors 2 out.wbmp" \
    "ImageMagick jpeg:size=$im -define jpeg:size=144x56 photo1mp.jpg -resize 72x28 -colors 2 out.wbmp"
  task "12 MP JPEG photo to WBMP at full size" jpeg-full \
    "lorq=$lorq convert photo.jpg out.wbmp" \
    "ImageMagick=$im photo.jpg -colors 2 out.wbmp"
  task_runs=$small_runs task "72x14 GIF logo to OTB" gif-logo \
    "lorq=$lorq convert logo.gif out.otb" \
    "ImageMagick=$im logo.gif -colors 2 out.otb" \
    "GraphicsMagick=gm convert logo.gif -colors 2 out.otb"
  task_runs=$small_runs task "20000x1 PNG strip to dithered WBMP" strip \
    "lorq=$lorq convert --dither on strip.png out.wbmp" \
    "ImageMagick=$im strip.png -colors 2 -dither FloydSteinberg out.wbmp" \
    "GraphicsMagick=gm convert strip.png -colors 2 -dither out.wbmp" \
    "netpbm=pngtopnm strip.png | ppmtopgm | pamditherbw -fs | pamtopnm | pbmtowbmp > out.wbmp"
fi

# What lorq.dll's figures hold beyond the filter's own work: under Wine every fresh 4 KB page
# faults on its own (about 2.5 us each on a virtual machine like this one), where lorq.so's page
# blocks take the system's large pages (platform/pages.cpp) -- some 7 ms of a 12 MP save, whose
# index pixels alone fill 12 MB of new pages; and Wine's heap takes about 110 ns a malloc and free
# against glibc's 7, a VirtualAlloc and VirtualFree about 15 us, which the small loads and the
# logo's saves pay several times over (the quantizer's node block and error rows are heap blocks
# of 64 KB and more, which Wine's heap decommits when they are freed: the module's operator new
# keeps two of them across calls, platform/kept_heap_blocks.cpp). bench/fixed_costs times the
# part of this that the calls cannot avoid, on both platforms. The rest of the difference is the
# 32-bit code: eight vector registers instead of sixteen.
#
# The Windows module's benchmarks, built by the cross compiler, and a throw-away 32-bit Wine
# prefix to run them in (Debian's wine32 runs only those).
win32_bench=
if [[ ${LORQ_NO_WIN32:-} != 1 ]] && command -v wine >/dev/null; then
  if [[ -n $win32_build ]]; then
    win32_bench=$win32_build/bench/filter_bench.exe
  elif command -v i686-w64-mingw32-g++-posix >/dev/null; then
    (cd "$root" && cmake --preset bench-win32 >/dev/null && cmake --build --preset bench-win32 >/dev/null) &&
      win32_bench=$root/build/bench-win32/bench/filter_bench.exe
  fi
  if [[ -n $win32_bench && -f $win32_bench ]]; then
    export WINEDEBUG=-all WINEARCH=win32 WINEDLLOVERRIDES="mscoree,mshtml=" WINEPREFIX=$work/wine
    { wineboot --init && wineserver -w; } >/dev/null 2>&1 || win32_bench=
  else
    win32_bench=
  fi
fi

echo
echo "In process (filter_bench: the module's exports through host/, memory input and output; medians of 3)"
echo
so_out=$work/filter_so.txt dll_out=$work/filter_dll.txt fixed_so=$work/fixed_so.txt fixed_dll=$work/fixed_dll.txt
: >"$fixed_dll"
"$build/bench/filter_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null >"$so_out" || true
# The peer of the dithered save: netpbm's pgmtopbm -fs on the same photo made gray beforehand, so
# that only its reading and dithering are timed (a whole process: there is no library to call),
# right after lorq's in-process figures.
ppmtopgm photo.ppm >photo.pgm 2>/dev/null
hyperfine --style none --warmup 1 --runs "$((runs < 10 ? 10 : runs))" --export-json pgmtopbm.json \
  "pgmtopbm -fs photo.pgm >/dev/null" >/dev/null 2>&1 || true
: >"$dll_out"
if [[ -n $win32_bench ]]; then
  wine "$win32_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null | tr -d '\r' >"$dll_out" || true
  wine "$(dirname "$win32_bench")/fixed_costs.exe" 2>/dev/null | tr -d '\r' >"$fixed_dll" || true
  wineserver -k >/dev/null 2>&1 || true
fi
"$build/bench/fixed_costs" >"$fixed_so" 2>/dev/null || true
python3 - "$so_out" "$dll_out" pgmtopbm.json <<'EOF'
import json, re, sys
def rates(path):
    out = {}
    for line in open(path):
        m = re.match(r"(BM_\S+)_median\s+([0-9.]+) (\w+) .*MP/s=([0-9.]+)(k?)/s", line)
        if m:
            # Benchmarks timed by the clock on the wall carry the library's suffix /real_time.
            out[m.group(1).removesuffix("/real_time")] = (f"{m.group(2)} {m.group(3)}",
                                                          float(m.group(4)) * (1000 if m.group(5) else 1))
    return out
so, dll = rates(sys.argv[1]), rates(sys.argv[2])
print("| benchmark | lorq.so | lorq.dll under Wine | dll / so |")
print("|---|---|---|---|")
for name, (time, rate) in so.items():
    d = dll.get(name)
    dll_text = f"{d[0]}, {d[1]:.1f} MP/s" if d else "-"
    ratio = f"{d[1] / rate:.2f}" if d else ""
    print(f"| {name} | {time}, {rate:.1f} MP/s | {dll_text} | {ratio} |")
try:
    peer = json.load(open(sys.argv[3]))["results"][0]
except (OSError, ValueError, KeyError, IndexError):
    peer = None
lorq = so.get("BM_SavePhoto/Wbmp32BitDithered")
if peer and lorq:
    median = peer["median"]
    peer_rate = 4000 * 3000 / 1e6 / median
    print()
    print(f"Dithered save of the 4000x3000 photo: lorq.so in process {lorq[1]:.1f} MP/s; netpbm pgmtopbm -fs "
          f"on it as a gray PGM, a whole process, median of {len(peer['times'])}: {median * 1000:.1f} ms, "
          f"{peer_rate:.1f} MP/s; lorq / pgmtopbm {lorq[1] / peer_rate:.2f}")
EOF
echo
echo "What those figures hold whatever the module does, on each platform (bench/fixed_costs: the"
echo "blocks the calls must hand to the host or take from the system, and nothing else)"
echo
python3 - "$fixed_so" "$fixed_dll" <<'EOF'
import re, sys
def costs(path):
    out = {}
    for line in open(path):
        m = re.match(r"\s*([0-9.]+) us  (.*)", line)
        if m:
            out[m.group(2)] = float(m.group(1))
    return out
so, dll = costs(sys.argv[1]), costs(sys.argv[2])
print("| benchmark: cost | Linux | Windows under Wine |")
print("|---|---|---|")
for what, us in so.items():
    d = dll.get(what)
    print(f"| {what} | {us:.2f} us | {f'{d:.2f} us' if d is not None else '-'} |")
EOF
echo

"$build/bench/save_peak_memory" 32 dither wbmp
