#!/usr/bin/env bash
# Seeds fuzz/lsp_corpus/ for fuzz_lsp (the input's layout is described at
# the top of fuzz/fuzz_lsp.cpp): sessions over the examples and the
# language server test fixtures, as JSON bodies the target frames, and
# whole byte streams with their headers, well and badly framed.
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C  # ${#body} counts bytes
out=fuzz/lsp_corpus
rm -rf "$out"
mkdir -p "$out"

json_string() {  # json_string < text: the text as the inside of a JSON string
  sed -e 's/\\/\\\\/g' -e 's/"/\\"/g' -e 's/\t/\\t/g' -e 's/\r/\\r/g' | awk '{ printf "%s\\n", $0 }'
}
frame() {  # frame BODY: the body with its header
  printf 'Content-Length: %d\r\n\r\n%s' "${#1}" "$1"
}

main='file:///fuzz/main.asm'
inc='file:///fuzz/defs.inc'
at() {  # at URI LINE CHARACTER: the params of a position request
  printf '{"textDocument":{"uri":"%s"},"position":{"line":%d,"character":%d}}' "$1" "$2" "$3"
}
request() {  # request ID METHOD PARAMS
  printf '{"jsonrpc":"2.0","id":%s,"method":"%s","params":%s}' "$1" "$2" "$3"
}
notify() {  # notify METHOD PARAMS
  printf '{"jsonrpc":"2.0","method":"%s","params":%s}' "$1" "$2"
}
change() {  # change VERSION SL SC EL EC TEXT: one ranged change of main.asm
  notify textDocument/didChange "$(printf '{"textDocument":{"uri":"%s","version":%d},"contentChanges":[{"range":{"start":{"line":%d,"character":%d},"end":{"line":%d,"character":%d}},"text":"%s"}]}' "$main" "$@")"
}
asks() {  # asks FIRST_ID LINE CHARACTER: every position request on main.asm
  request "$1" textDocument/hover "$(at $main "$2" "$3")"; printf '\0'
  request $(($1 + 1)) textDocument/definition "$(at $main "$2" "$3")"; printf '\0'
  request $(($1 + 2)) textDocument/references "$(at $main "$2" "$3" | sed 's/}$/,"context":{"includeDeclaration":true}}/')"; printf '\0'
  request $(($1 + 3)) textDocument/completion "$(at $main "$2" "$3")"; printf '\0'
  request $(($1 + 4)) textDocument/documentSymbol "{\"textDocument\":{\"uri\":\"$main\"}}"
}

# Sessions over a source (the prelude opens it), as framed bodies: changes
# that edit it, an .inc document it may include, every request, shutdown
# and exit. Flags 0x09: prelude, no device, bodies; then 0x0b: the 16F84.
n=0
for f in examples/*.asm tests/lsp/fixtures/*.asm; do
  for flags in '\x09' '\x0b'; do
    {
      printf "$flags"'\x0a\x0a'
      cat "$f"
      printf '\0'
      notify textDocument/didOpen "{\"textDocument\":{\"uri\":\"$inc\",\"languageId\":\"pic-asm\",\"version\":1,\"text\":\"$(json_string < tests/lsp/fixtures/defs.inc)\"}}"; printf '\0'
      change 2 3 0 3 0 'x       equ     1\n'; printf '\0'
      asks 20 3 1; printf '\0'
      change 3 0 0 1 0 ''; printf '\0'
      change 4 2 8 2 12 'inc_a'; printf '\0'
      asks 30 10 9; printf '\0'
      notify textDocument/didSave "{\"textDocument\":{\"uri\":\"$main\"}}"; printf '\0'
      notify textDocument/didClose "{\"textDocument\":{\"uri\":\"$inc\"}}"; printf '\0'
      request 40 shutdown null; printf '\0'
      notify exit null
    } > "$out/session-$(printf %02d $n)"
    n=$((n + 1))
  done
done

# Sources that include the target's fixtures and the .inc document, with
# the requests left to the prelude (flags 0x01, 0x07: the 16F877A).
printf '\x01\x02\x08        include "b.inc"\n        m_b\n        movlw inc_a\n' > "$out/include-disk"
printf '\x07\x01\x0a        include "defs.inc"\n        twice\n\0' > "$out/include-document"

# Whole streams, headers included (flags 0x00: no prelude, raw).
stream() {  # stream NAME: the byte stream on standard input, behind the flags
  { printf '\x00\x00\x00'; cat; } > "$out/stream-$1"
}
src='        device  pic16f84\n        include \"p16f84.inc\"\n        org     0\ncount   equ     0x20\nstart:  movwf   count\n        goto    start\n'
{
  frame "$(request 0 initialize '{"processId":null,"rootUri":null,"capabilities":{},"initializationOptions":{"device":"16F84","includeDirs":["/fuzz"]}}')"
  frame "$(notify initialized '{}')"
  frame "$(notify textDocument/didOpen "{\"textDocument\":{\"uri\":\"$main\",\"languageId\":\"pic-asm\",\"version\":1,\"text\":\"$src\"}}")"
  frame "$(request 1 textDocument/hover "$(at $main 4 10)")"
  frame "$(request 2 textDocument/definition "$(at $main 5 18)")"
  frame "$(request '"r3"' textDocument/references "$(at $main 2 2)")"
  frame "$(request 4 textDocument/completion "$(at $main 4 15)")"
  frame "$(request 5 textDocument/documentSymbol "{\"textDocument\":{\"uri\":\"$main\"}}")"
  frame "$(notify '$/cancelRequest' '{"id":4}')"
  frame "$(request 6 shutdown null)"
  frame "$(notify exit null)"
} | stream session
{
  frame "$(request 0 initialize '{"capabilities":{}}')"
  printf 'Content-Length: 5\r\n\r\n{"jsonrpc":"2.0"}'        # too short: the rest is left over
  printf 'content-length:  2 \r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n[]'
  printf '\r\n\r\nContent-Length: x1\r\n\r\n{}'
  printf 'Content-Length: 99999999999999999999\r\n\r\n'
  printf 'Content-Type: none\r\n\r\n{}'
  printf 'garbage\nContent-Length: 2\r\n\r\n{}'
  frame '{"jsonrpc":"2.0","id":{"x":1},"method":"shutdown"}'
  frame '{"jsonrpc":"1.0","id":7,"method":"shutdown"}'
  frame '{"jsonrpc":"2.0","id":8,"result":null}'
  frame '{"jsonrpc":"2.0","id":9,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///fuzz/none.asm"},"position":{"line":-1,"character":1.5}}}'
  printf 'Content-Length: 40\r\n\r\n{"jsonrpc":"2.0","method":"exit"'
} | stream framing
{
  frame "$(request 0 initialize '{}')"
  frame "$(notify textDocument/didOpen "{\"textDocument\":{\"uri\":\"$main\",\"version\":2147483647,\"text\":\"a\\r\\nb\\rc\\u00e9\\ud83d\\ude00\\n\"}}")"
  frame "$(notify textDocument/didChange "{\"textDocument\":{\"uri\":\"$main\",\"version\":-1},\"contentChanges\":[{\"range\":{\"start\":{\"line\":1,\"character\":3},\"end\":{\"line\":0,\"character\":0}},\"text\":\"z\"},{\"text\":\"whole\"}]}")"
  frame "$(request 1 textDocument/completion "$(at $main 0 99)")"
  frame "$(notify textDocument/didClose "{\"textDocument\":{\"uri\":\"$main\"}}")"
  frame "$(request 2 textDocument/hover "$(at $main 0 0)")"
} | stream oddities
# JSON nested 10,000 levels deep in params, id and jsonrpc (flags 0x08:
# no prelude, bodies).
times() {  # times COUNT TEXT: TEXT repeated
  local i
  for ((i = 0; i < $1; i++)); do printf '%s' "$2"; done
}
deep=$(times 10000 "["; times 10000 "]")
{
  printf '\x08\x00\x00'
  request 0 initialize "{\"x\":$deep}"; printf '\0'
  request "$deep" shutdown null; printf '\0'
  printf '{"jsonrpc":%s,"id":1,"method":"shutdown"}' "$deep"
} > "$out/deep-json"
# Hostile shapes: a document with a flood of warnings (more than the
# server publishes for one file), pseudo-files, large and many edits in one
# change, saves and files changed on disk; conflicting Content-Lengths.
warnings=$(times 400 '        org     0\n        incf    0x20, 1\n')
big=$(times 400 '; a line of a large edit\n')
{
  printf '\x09\x02\x05'
  printf '        device  pic16f877a\n        include "/proc/self/pagemap"\n        include "/proc/self/status"\n'
  printf '\0'
  notify textDocument/didOpen "{\"textDocument\":{\"uri\":\"$inc\",\"languageId\":\"pic-asm\",\"version\":1,\"text\":\"$warnings\"}}"; printf '\0'
  change 2 0 0 0 0 "$big"; printf '\0'
  notify textDocument/didChange "{\"textDocument\":{\"uri\":\"$main\",\"version\":3},\"contentChanges\":[$(times 100 '{"range":{"start":{"line":3,"character":0},"end":{"line":3,"character":1}},"text":"x"},'){\"text\":\"        include \\\"defs.inc\\\"\\n$warnings\"}]}"; printf '\0'
  notify textDocument/didSave "{\"textDocument\":{\"uri\":\"$inc\"}}"; printf '\0'
  notify workspace/didChangeWatchedFiles "{\"changes\":[{\"uri\":\"$inc\",\"type\":2},{\"uri\":\"file:///fuzz/new.inc\",\"type\":1},{\"uri\":\"$main\",\"type\":3}]}"; printf '\0'
  request 9 shutdown null; printf '\0'
  notify exit null
} > "$out/hostile-session"
{
  frame "$(request 0 initialize '{"capabilities":{},"initializationOptions":{"device":"pic16f84aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}}')"
  printf 'Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}x'
  printf 'Content-Length: 2\r\ncontent-length:2\r\n\r\n{}'
  frame "$(request 1 shutdown null)"
  frame "$(notify exit null)"
} | stream conflicting-lengths
echo "$(ls "$out" | wc -l) seeds in $out"
