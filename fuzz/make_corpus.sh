#!/usr/bin/env bash
# Seeds fuzz/corpus/ from the examples and the sources of the golden cases.
# Each seed starts with three selector bytes: device 35 (16F84) or 3 (16C54),
# warning level 2, INHX8M.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p fuzz/corpus
n=0
emit() {  # emit DEVICE_BYTE < source
  local out="fuzz/corpus/seed-$(printf %04d $n)"
  { printf "\\x$(printf %02x "$1")\\x02\\x00"; cat; } > "$out"
  n=$((n + 1))
}
for f in examples/*.asm; do emit 35 < "$f"; done
for c in $(find tests/golden -name '*.case' | sort); do
  awk '/^=== /{ keep = ($2 == "file" && $3 ~ /\.asm$/) ; next } keep' "$c" > /tmp/tarvek-seed.asm
  [ -s /tmp/tarvek-seed.asm ] || continue
  emit 35 < /tmp/tarvek-seed.asm
  emit 3 < /tmp/tarvek-seed.asm
done
rm -f /tmp/tarvek-seed.asm
echo "$n seeds in fuzz/corpus"
