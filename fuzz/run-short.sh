#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer, ASan + UBSan) and runs every fuzz target for the
# given number of seconds, from its seed corpus. Fails on any crash, leak, hang, sanitizer
# report or broken promise; the input that caused it is kept under build/fuzz/artifacts/.
#
# Usage: fuzz/run-short.sh <seconds-per-target>
set -euo pipefail
seconds=${1:?usage: fuzz/run-short.sh <seconds-per-target>}
cd "$(dirname "$0")/.."
root=$PWD
samples=$root/../shared/samples
jobs=$(nproc 2>/dev/null || echo 2)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"

artifacts=$root/build/fuzz/artifacts
mkdir -p "$artifacts"
status=0
found=0
for target in "$root"/build/fuzz/fuzz/*_fuzzer; do
  [[ -x $target ]] || continue
  found=1
  name=$(basename "$target")
  seeds=()
  [[ -d $root/fuzz/corpus/${name%_fuzzer} ]] && seeds+=("$root/fuzz/corpus/${name%_fuzzer}")
  # The real files made by other programs seed the readers.
  [[ ($name == load_fuzzer || $name == picture_fuzzer) && -d $samples ]] && seeds+=("$samples")
  # The formats' tokens, when the target has a dictionary.
  dict=()
  [[ -f $root/fuzz/${name%_fuzzer}.dict ]] && dict=(-dict="$root/fuzz/${name%_fuzzer}.dict")
  # New inputs go to a scratch folder, so that the committed corpus stays as it is.
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/lorq-$name.XXXXXX")
  log=$root/build/fuzz/$name.log
  echo "== $name: ${seconds} s from ${seeds[*]:-no seeds}"
  if ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      LSAN_OPTIONS=suppressions="$root/fuzz/lsan.supp":print_suppressions=0 \
      "$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 "${dict[@]}" \
      -artifact_prefix="$artifacts/$name-" "$scratch" "${seeds[@]}" >"$log" 2>&1 &&
      ! grep -qE 'ERROR: (Address|Leak|Undefined)Sanitizer|runtime error:' "$log"; then
    echo "== $name: clean ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?') runs)"
  else
    tail -n 60 "$log"
    echo "== $name: FAILED (log: $log, inputs: $artifacts/$name-*)"
    status=1
  fi
  rm -rf "$scratch"
done
if [[ $found == 0 ]]; then
  echo "run-short: no fuzz target was built" >&2
  exit 1
fi
exit $status
