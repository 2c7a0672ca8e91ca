#!/usr/bin/env bash
# Builds the fuzz target with clang (AddressSanitizer, UndefinedBehaviorSanitizer)
# and fuzzes for the given number of seconds (default 120) from the committed
# corpus. New inputs go to build-fuzz/corpus, findings to build-fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-120}
CXX=clang++ cmake -S . -B build-fuzz -DTARVEK_FUZZ=ON -DTARVEK_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$(nproc 2>/dev/null || echo 2)" --target fuzz_assemble
mkdir -p build-fuzz/corpus build-fuzz/findings
# Absolute paths: the target works in a directory of its own (for its
# INCLUDE fixtures), so relative ones would no longer lead anywhere.
top=$(pwd)
"$top/build-fuzz/fuzz/fuzz_assemble" -dict="$top/fuzz/tarvek.dict" -max_len=4096 -timeout=60 -rss_limit_mb=2048 \
  -artifact_prefix="$top/build-fuzz/findings/" -max_total_time="$seconds" -print_final_stats=1 \
  "$top/build-fuzz/corpus" "$top/fuzz/corpus"
