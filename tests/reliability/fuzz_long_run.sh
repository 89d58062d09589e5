#!/usr/bin/env bash
# A long fuzz session, outside CI: every fuzz target of a fuzz build runs for the given time with
# its dictionary (fuzz/<target>.dict) from its kept corpus (fuzz/corpus/<target>/, and the shared
# samples for the readers), several workers at once. At the end the inputs that reach new
# coverage are merged into the kept corpus (--keep), and one line per target gives executions,
# coverage, features and corpus size. Any crash, leak, hang or sanitizer report stops its target
# and leaves the input under <build>/long-run/artifacts/.
#
# Usage: tests/reliability/fuzz_long_run.sh <build-dir> <seconds-per-target> [--workers N] [--keep]
#   <build-dir>   a build with LORQ_BUILD_FUZZERS=ON (clang), e.g. build/fuzz from the fuzz preset
set -uo pipefail
build=${1:?usage: fuzz_long_run.sh <build-dir> <seconds-per-target> [--workers N] [--keep]}
seconds=${2:?usage: fuzz_long_run.sh <build-dir> <seconds-per-target> [--workers N] [--keep]}
shift 2
workers=2 keep=0
while [[ $# -gt 0 ]]; do
  case $1 in
    --workers) workers=${2:?--workers needs a number}; shift 2 ;;
    --keep) keep=1; shift ;;
    *) echo "fuzz_long_run: unknown option $1" >&2; exit 2 ;;
  esac
done
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$build" && pwd)
samples=$root/../shared/samples
out=$build/long-run
mkdir -p "$out/artifacts"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

status=0
pids=()
targets=()
for target in "$build"/fuzz/*_fuzzer; do
  [[ -x $target ]] || continue
  name=$(basename "$target" _fuzzer)
  targets+=("$name")
  work=$out/$name-corpus
  mkdir -p "$work"
  seeds=("$root/fuzz/corpus/$name")
  [[ $name == load && -d $samples ]] && seeds+=("$samples")
  dict=()
  [[ -f $root/fuzz/$name.dict ]] && dict=(-dict="$root/fuzz/$name.dict")
  echo "== $name: $seconds s, $workers workers, from ${seeds[*]}"
  "$target" -fork="$workers" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -max_len=8192 \
    "${dict[@]}" -artifact_prefix="$out/artifacts/$name-" "$work" "${seeds[@]}" >"$out/$name.log" 2>&1 &
  pids+=($!)
done
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "== ${targets[$i]}: FAILED (log: $out/${targets[$i]}.log)"
    status=1
  fi
done

for name in "${targets[@]}"; do
  log=$out/$name.log
  # Fork mode prints "#<executions>: cov: C ft: F corp: N/size ..." as it goes; the last is the total.
  last=$(grep -E '^#[0-9]+: cov:' "$log" | tail -n 1)
  if [[ $keep == 1 ]]; then
    before=$(ls "$root/fuzz/corpus/$name" | wc -l)
    "$build/fuzz/${name}_fuzzer" -merge=1 -max_len=8192 "$root/fuzz/corpus/$name" "$out/$name-corpus" \
      >"$out/$name-merge.log" 2>&1 || { echo "== $name: merge FAILED"; status=1; }
    echo "== $name: kept corpus $before -> $(ls "$root/fuzz/corpus/$name" | wc -l) inputs"
  fi
  echo "== $name: ${last:-no status line} (log: $log)"
done
ls "$out"/artifacts/* >/dev/null 2>&1 && { echo "== artifacts:"; ls -l "$out"/artifacts/; status=1; }
exit $status
