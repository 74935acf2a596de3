#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (and AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for the given seconds, starting
# from its seed corpus in tests/fuzz/corpus/. New inputs the fuzzer finds
# stay in build-fuzz/corpus/; a crash leaves its input in build-fuzz/.
#   scripts/fuzz.sh [seconds]      (default 60)
set -euo pipefail
source "$(dirname "$0")/common.sh"
read_firebird_version
seconds=${1:-60}

ensure_packages "${build_packages[@]}" clang libclang-rt-14-dev
fuzz="$repo/build-fuzz"
CC=clang CXX=clang++ cmake -S "$repo" -B "$fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELVARN_FUZZ=ON \
  -DQUELVARN_WINDOW=OFF -DQUELVARN_BUILD_TESTS=OFF >/dev/null
cmake --build "$fuzz" -j "$(nproc)" >/dev/null

status=0
for target in $(cat "$fuzz/fuzz-targets.txt"); do
  mkdir -p "$fuzz/corpus/$target"
  echo "== $target, $seconds s"
  if ! (cd "$fuzz" && "./tests/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
        "$fuzz/corpus/$target" "$repo/tests/fuzz/corpus/$target" 2>&1 | tail -n 12); then
    status=1
  fi
done
exit $status
