#!/usr/bin/env bash
# Seeds fuzz/corpus/ from the examples and the sources of the golden cases,
# and adds seeds of deep nesting. Inputs are at most 64 KB (fuzz/run.sh).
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

# Deep nesting of every kind, at and past its bound, for the fuzzer to
# build on: expressions (parentheses, bit masks, chrval), IF, LOCAL, macro
# calls and INCLUDEs.
deep() {  # deep NAME < source
  { printf '\x23\x02\x00'; cat; } > "fuzz/corpus/deep-$1"
}
times() {  # times COUNT TEXT: TEXT repeated
  local i
  for ((i = 0; i < $1; i++)); do printf '%s' "$2"; done
}
head=$'        device pic16f84\n        org 0\n'
{ printf '%s        movlw ' "$head"; times 256 '('; printf 1; times 256 ')'; printf '\n'; } | deep parens-256
{ printf ' if '; times 60000 '('; printf '\n'; } | deep parens-60000
{ printf '%s        movlw ' "$head"; times 300 '(['; printf 0; times 300 '])'; printf '\n'; } | deep masks
{ printf '%s        movlw ' "$head"; times 300 'chrval("AB",'; printf 1; times 300 ')'; printf '\n'; } | deep chrval
{ printf '%s' "$head"; times 4000 $' if 1\n'; printf ' nop\n'; times 4000 $' endif\n'; } | deep if
{ printf '%s' "$head"; times 2500 $' local\n=a equ 1\n'; times 2500 $' endlocal\n'; } | deep local
{ printf '%sn       set 0\ndown    macro\nn       set n+1\n        if n < 2000\n        down\n        endif\n        endm\n        down\n' "$head"; } | deep macro
{ printf '%s        include "main.asm"\n        nop\n' "$head"; } | deep include

# Hostile shapes: a flood of warnings (every ORG 0 after the first
# overlaps), and pseudo-files that say they are empty and pour out data.
hostile() {  # hostile NAME < source
  { printf '\x23\x02\x00'; cat; } > "fuzz/corpus/hostile-$1"
}
{ printf '%s' "$head"; times 1800 $'        org 0\n        incf 0x20, 1\n'; } | hostile warnings
{ printf '%s        include "/proc/self/pagemap"\n        include "/proc/self/status"\n        include "/sys/kernel/mm/transparent_hugepage/enabled"\n        nop\n' "$head"; } | hostile pseudo-files
echo "$n seeds, $(ls fuzz/corpus/deep-* | wc -l) deep-nesting and $(ls fuzz/corpus/hostile-* | wc -l) hostile seeds in fuzz/corpus"
