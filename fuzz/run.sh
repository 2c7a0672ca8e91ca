#!/usr/bin/env bash
# Builds a fuzz target with clang (AddressSanitizer, UndefinedBehaviorSanitizer)
# and fuzzes it for the given number of seconds (default 120) from its
# committed corpus. FUZZ_TARGET chooses the target:
#   assemble  (the default) fuzz_assemble, one assembly per input; corpus
#             fuzz/corpus, dictionary fuzz/tarvek.dict
#   lsp       fuzz_lsp, one language server session per input; corpus
#             fuzz/lsp_corpus, dictionary fuzz/lsp.dict (needs nlohmann-json)
# New inputs go to build-fuzz/corpus (build-fuzz/lsp_corpus for lsp),
# findings to build-fuzz/findings. Further arguments go to libFuzzer (for
# example -fork=4):
#   ./fuzz/run.sh 120
#   FUZZ_TARGET=lsp ./fuzz/run.sh 60
#
# Inputs may be 64 KB long, room for nesting far past every bound. Run it
# on a small stack so that deep recursion shows as a crash, as a user with
# a 1 MB stack limit would meet it:
#   (ulimit -s 1024 && ./fuzz/run.sh 1800 -fork=4)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-120}
shift || true
case "${FUZZ_TARGET:-assemble}" in
  assemble) target=fuzz_assemble dict=tarvek.dict corpus=corpus ;;
  lsp) target=fuzz_lsp dict=lsp.dict corpus=lsp_corpus ;;
  *) echo "fuzz/run.sh: FUZZ_TARGET is assemble or lsp, not '$FUZZ_TARGET'" >&2; exit 2 ;;
esac
CXX=clang++ cmake -S . -B build-fuzz -DTARVEK_FUZZ=ON -DTARVEK_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if ! cmake --build build-fuzz --target help | grep -w "$target" >/dev/null; then
  echo "fuzz/run.sh: no $target here (the language server is built only where nlohmann-json is found)" >&2
  exit 2
fi
cmake --build build-fuzz -j "$(nproc 2>/dev/null || echo 2)" --target "$target"
mkdir -p "build-fuzz/$corpus" build-fuzz/findings
# Absolute paths: the target works in a directory of its own (for its
# INCLUDE fixtures), so relative ones would no longer lead anywhere.
top=$(pwd)
# Standard input is /dev/null, which a source cannot INCLUDE (it is a
# device): an input that names /dev/stdin must not wait for a terminal.
"$top/build-fuzz/fuzz/$target" -dict="$top/fuzz/$dict" -max_len=65536 -timeout=60 -rss_limit_mb=2048 \
  -artifact_prefix="$top/build-fuzz/findings/" -max_total_time="$seconds" -print_final_stats=1 "$@" \
  "$top/build-fuzz/$corpus" "$top/fuzz/$corpus" </dev/null
