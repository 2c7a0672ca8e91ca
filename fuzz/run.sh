#!/usr/bin/env bash
# Builds the fuzz target with clang (AddressSanitizer, UndefinedBehaviorSanitizer)
# and fuzzes for the given number of seconds (default 120) from the committed
# corpus. New inputs go to build-fuzz/corpus, findings to build-fuzz/findings.
# Further arguments go to libFuzzer (for example -fork=4).
#
# Inputs may be 64 KB long, room for nesting far past every bound. Run it
# on a small stack so that deep recursion shows as a crash, as a user with
# a 1 MB stack limit would meet it:
#   (ulimit -s 1024 && ./fuzz/run.sh 1800 -fork=4)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-120}
shift || true
CXX=clang++ cmake -S . -B build-fuzz -DTARVEK_FUZZ=ON -DTARVEK_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$(nproc 2>/dev/null || echo 2)" --target fuzz_assemble
mkdir -p build-fuzz/corpus build-fuzz/findings
# Absolute paths: the target works in a directory of its own (for its
# INCLUDE fixtures), so relative ones would no longer lead anywhere.
top=$(pwd)
# Standard input is /dev/null, which a source cannot INCLUDE (it is a
# device): an input that names /dev/stdin must not wait for a terminal.
"$top/build-fuzz/fuzz/fuzz_assemble" -dict="$top/fuzz/tarvek.dict" -max_len=65536 -timeout=60 -rss_limit_mb=2048 \
  -artifact_prefix="$top/build-fuzz/findings/" -max_total_time="$seconds" -print_final_stats=1 "$@" \
  "$top/build-fuzz/corpus" "$top/fuzz/corpus" </dev/null
