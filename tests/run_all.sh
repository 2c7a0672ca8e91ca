#!/usr/bin/env bash
# Builds tarvek twice, plainly and with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the whole test suite on both builds;
# between them, checks that the assembler builds without GoogleTest.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -DTARVEK_TESTS=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# The Quick start's first command on a machine without GoogleTest or
# nlohmann/json: the assembler builds and assembles the example all the same.
cmake -S . -B build-nogtest -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON >/dev/null
cmake --build build-nogtest -j "$jobs" --target tarvek
./build-nogtest/tarvek -obuild-nogtest/blink.hex examples/blink.asm
./build/tarvek -obuild-nogtest/blink-tested.hex examples/blink.asm
cmp build-nogtest/blink.hex build-nogtest/blink-tested.hex

cmake -S . -B build-sanitize -DTARVEK_TESTS=ON -DTARVEK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
