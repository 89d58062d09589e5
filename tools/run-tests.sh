#!/usr/bin/env bash
# Builds and runs the whole suite, one CMake preset after another:
#   dev    lorq.so, the lorq command and the suite (g++)
#   asan   the same under AddressSanitizer (with LeakSanitizer) and UndefinedBehaviorSanitizer
#   tsan   the tests labelled `concurrency` under ThreadSanitizer
#   win32  the product, lorq.dll, with the suite run under Wine in a throw-away prefix, where the
#          cross compiler and Wine are installed
#   web    the browser page (emscripten), tested in headless chromium against the dev build's
#          lorq, where emscripten, node-acorn and chromium are installed
#   fuzz   a short run of every fuzz target (fuzz/run-short.sh)
# and, after the dev build, clang-tidy (.clang-tidy) over the product code it compiled.
# First it installs what is missing of tools/packages.txt (groups build, windows, peers, checks, web)
# with tools/install-packages.sh; without root it prints the apt-get line instead and names the
# parts it cannot run, which are then skipped (failures in CI). It ends with one line
# "summary: N passed, N failed, N skipped" (tests, plus any step that failed or was skipped as a
# whole). Exits non-zero when anything failed.
#
# Usage: tools/run-tests.sh [--quick]
#   --quick   dev and win32 only, for a quick local check; CI runs everything
# Environment:
#   CI=true              a missing cross compiler, Wine or clang is a failure, not a skip
#   LORQ_WINEPREFIX      an existing (32-bit) Wine prefix to use instead of a throw-away one
#   LORQ_FUZZ_SECONDS    seconds per fuzz target (default 45)
#   LORQ_REQUIRE_PEERS   passed on to the tests: 1 makes interop tests fail when a peer is missing
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
root=$PWD

quick=0
for arg in "$@"; do
  case $arg in
    --quick) quick=1 ;;
    -h|--help) sed -n '2,/^set -uo/{/^set -uo/d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
    *) echo "run-tests: unknown option $arg (see --help)" >&2; exit 2 ;;
  esac
done

jobs=$(nproc 2>/dev/null || echo 2)
passed=0 failed=0 skipped=0 status=0
notes=()

# A step that failed as a whole counts as one failure, so the summary never hides it.
note_failure() { failed=$((failed + 1)); status=1; notes+=("FAILED  $1"); echo "== $1: FAILED"; }

# A part that cannot run here: a skip on a developer's machine, a failure in CI.
note_missing() {
  local part=$1 reason=$2
  if [[ ${CI:-} == true ]]; then
    note_failure "$part ($reason)"
  else
    skipped=$((skipped + 1)); notes+=("SKIPPED $part: $reason")
    echo "== $part: SKIPPED: $reason"
  fi
}

# Shows a log without Ninja's progress lines, which would bury the compiler's messages.
show_log() { grep -v '^\[[0-9]*/[0-9]*\] ' "$1" | tail -n 200; }

configure_preset() {
  local preset=$1 log="$root/build/$1.configure.log"
  mkdir -p "$root/build"
  if ! cmake --preset "$preset" >"$log" 2>&1; then
    show_log "$log"; note_failure "$preset: configure"; return 1
  fi
}

# build_preset PRESET [TARGET...]
build_preset() {
  local preset=$1; shift
  local log="$root/build/$preset.build.log" targets=()
  [[ $# -gt 0 ]] && targets=(--target "$@")
  echo "== $preset: building"
  if ! cmake --build --preset "$preset" -j "$jobs" "${targets[@]}" >"$log" 2>&1; then
    show_log "$log"; note_failure "$preset: build"; return 1
  fi
}

junit_attribute() {
  local value
  value=$(sed -n "s/.* $1=\"\([0-9]*\)\".*/\1/p" <<<"$2")
  echo "${value:-0}"
}

# Adds a ctest run's counts from its JUnit report to the totals; answers the failure count.
count_junit() {
  local report=$1 suite tests failures skips
  [[ -f $report ]] || return 1
  suite=$(tr '\n\t' '  ' <"$report" | grep -o '<testsuite [^>]*>' | head -n1)
  tests=$(junit_attribute tests "$suite")
  failures=$(junit_attribute failures "$suite")
  skips=$(junit_attribute skipped "$suite")
  passed=$((passed + tests - failures - skips))
  failed=$((failed + failures))
  skipped=$((skipped + skips))
  junit_failures=$failures
}

# test_preset PRESET [CTEST ARGS...]
test_preset() {
  local preset=$1; shift
  local report="$root/build/$preset.junit.xml" rc
  rm -f "$report"
  echo "== $preset: testing"
  ctest --preset "$preset" --no-tests=error --output-junit "$report" "$@"
  rc=$?
  if ! count_junit "$report"; then
    note_failure "$preset: ctest (exit $rc, no report)"
  elif [[ $rc -ne 0 && $junit_failures -eq 0 ]]; then
    note_failure "$preset: ctest (exit $rc)"
  elif [[ $rc -ne 0 ]]; then
    status=1; notes+=("FAILED  $preset: $junit_failures tests")
  fi
}

run_preset() {
  configure_preset "$1" && build_preset "$1" && test_preset "$1"
}

# clang-tidy over the product's sources that the dev build compiles (its compile_commands.json):
# one step, failed by any finding, which it shows.
run_tidy() {
  local tidy log="$root/build/clang-tidy.log" sources
  tidy=$(command -v clang-tidy || command -v clang-tidy-14) ||
    { note_missing clang-tidy "the static checks need clang-tidy"; return; }
  mapfile -t sources < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$root/build/dev/compile_commands.json" |
    grep -E "^$root/(interface|stream|formats|imaging|gen|platform|host)/" | sort -u)
  echo "== clang-tidy: ${#sources[@]} files"
  if printf '%s\0' "${sources[@]}" | xargs -0 -n 1 -P "$jobs" "$tidy" -p "$root/build/dev" --quiet >"$log" 2>&1; then
    passed=$((passed + 1))
  else
    grep -A3 -E '(error|warning):' "$log" | head -n 200
    note_failure "clang-tidy (see build/clang-tidy.log)"
  fi
}

# ThreadSanitizer runs only what is labelled `concurrency`: those programs (ctest name = target
# name, as lorq_add_test makes them) and the module are all it builds.
run_tsan() {
  configure_preset tsan || return
  local names
  names=$(ctest --preset tsan -N -L concurrency | sed -n 's/^ *Test *#[0-9]*: *//p')
  if [[ -z $names ]]; then
    echo "== tsan: nothing to run yet (no test is labelled concurrency)"
    return
  fi
  # shellcheck disable=SC2086  # one target per name
  build_preset tsan lorq $names && test_preset tsan -L concurrency
}

# shellcheck disable=SC2317  # run from the EXIT trap
wine_cleanup() {
  if [[ -n ${wine_owned:-} ]]; then
    wineserver -k >/dev/null 2>&1
    rm -rf "$wine_owned"
  fi
}

# A fresh prefix is created before ctest starts several Wine processes at once: the first start
# of a new prefix is not safe to run concurrently. Debian's wine32 runs only 32-bit prefixes.
prepare_wine() {
  export WINEDEBUG=-all WINEARCH=win32 WINEDLLOVERRIDES="mscoree,mshtml="
  if [[ -n ${LORQ_WINEPREFIX:-} ]]; then
    export WINEPREFIX=$LORQ_WINEPREFIX
  else
    WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/lorq-wine.XXXXXX") || return 1
    export WINEPREFIX
    wine_owned=$WINEPREFIX
    trap wine_cleanup EXIT
  fi
  local log="$root/build/wine-init.log"
  mkdir -p "$root/build"
  if ! { wineboot --init && wineserver -w && wine cmd.exe /c exit 0; } >"$log" 2>&1; then
    cat "$log"; note_failure "win32: Wine prefix $WINEPREFIX could not be prepared"; return 1
  fi
}

run_win32() {
  local missing=()
  command -v i686-w64-mingw32-g++-posix >/dev/null || missing+=(i686-w64-mingw32-g++-posix)
  command -v wine >/dev/null || missing+=(wine)
  if [[ ${#missing[@]} -gt 0 ]]; then
    local needed
    needed=$(printf '%s and ' "${missing[@]}")
    note_missing win32 "the Windows suite needs ${needed% and } (the windows packages of tools/packages.txt)"
    return
  fi
  # The Microsoft-ABI host of the suite; without its tools its test is skipped.
  missing=()
  command -v clang >/dev/null || missing+=(clang)
  command -v lld-link >/dev/null || missing+=(lld-link)
  command -v llvm-dlltool >/dev/null || missing+=(llvm-dlltool)
  if [[ ${#missing[@]} -gt 0 ]]; then
    note_missing "win32 Microsoft-ABI host" "it needs ${missing[*]} (the windows packages of tools/packages.txt)"
  fi
  configure_preset win32 && build_preset win32 && prepare_wine && test_preset win32
}

# The page's test compares it with the lorq command of the dev build, which has run before.
run_web() {
  local missing=()
  command -v em++ >/dev/null || missing+=(emscripten)
  [[ -f /usr/share/nodejs/acorn/package.json ]] || missing+=(node-acorn)
  command -v chromium >/dev/null || missing+=(chromium)
  if [[ ${#missing[@]} -gt 0 ]]; then
    note_missing web "the browser page needs ${missing[*]} (the web packages of tools/packages.txt)"
    return
  fi
  configure_preset web && build_preset web && test_preset web
}

run_fuzz() {
  local seconds=${LORQ_FUZZ_SECONDS:-45}
  if [[ ! -f fuzz/run-short.sh ]]; then
    echo "== fuzz: nothing to run yet (fuzz/run-short.sh is not there)"
    return
  fi
  if ! command -v clang++ >/dev/null; then
    note_missing fuzz "the fuzz targets need clang++ (and libclang-rt-14-dev)"
    return
  fi
  configure_preset fuzz && build_preset fuzz || return
  echo "== fuzz: $seconds s per target"
  if bash fuzz/run-short.sh "$seconds"; then
    passed=$((passed + 1))
  else
    note_failure "fuzz: fuzz/run-short.sh $seconds"
  fi
}

# What each group of tools/packages.txt lets the test command run.
declare -A serves=(
  [build]="everything: the builds and the suite"
  [windows]="the Windows suite (win32)"
  [peers]="the interop tests against ImageMagick and netpbm"
  [checks]="memcheck, the fuzz targets and clang-tidy"
  [web]="the browser page and its test (web)"
)

# Installs what is missing; where it cannot, names what will not run.
install_packages() {
  local group missing
  echo "== packages"
  bash tools/install-packages.sh build windows peers checks web && return
  for group in build windows peers checks web; do
    missing=$(bash tools/install-packages.sh --missing "$group" | tr '\n' ' ')
    [[ -n $missing ]] && echo "== without ${missing% }: cannot run ${serves[$group]}"
  done
  if ! command -v cmake >/dev/null || ! command -v g++ >/dev/null; then
    note_failure "packages: no cmake or g++ to build with"
    echo "summary: $passed passed, $failed failed, $skipped skipped"
    exit 1
  fi
}

start=$(date +%s)
install_packages
command -v valgrind >/dev/null ||
  note_missing memcheck "the memcheck runs of the dev suite need valgrind"
# The tests of real files made by other programs skip themselves without the folder.
[[ -f ../shared/samples/README.md ]] ||
  note_missing samples "the sample-file tests need the sample folder ../shared/samples"
run_preset dev && run_tidy
if [[ $quick -eq 0 ]]; then
  run_preset asan
  run_tsan
fi
run_win32
if [[ $quick -eq 0 ]]; then
  run_web
  run_fuzz
else
  echo "== asan, tsan, web, fuzz: left out (--quick)"
fi

echo
for line in "${notes[@]+"${notes[@]}"}"; do echo "$line"; done
echo "time: $(($(date +%s) - start)) s"
echo "summary: $passed passed, $failed failed, $skipped skipped"
exit $status
