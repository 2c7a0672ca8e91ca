#!/usr/bin/env bash
# Neovim's own LSP client with tarvek-lsp, set up by the Lua snippet of
# docs/editors.md as it stands there: a source with an error gets its
# diagnostic at the right line with tarvek's message, and loses it once the
# error is corrected. Usage: nvim_lsp_test.sh TARVEK_LSP (may be empty when
# it was not built). Exit 77 (skipped) when Neovim or tarvek-lsp is missing,
# except under CI=true, where both must be there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
server=${1:-}

. "$here/../missing_tool.sh"
command -v nvim >/dev/null 2>&1 || missing "nvim is not installed (Debian package neovim)"
[ -n "$server" ] || missing "tarvek-lsp was not built (it needs nlohmann-json, Debian package nlohmann-json3-dev)"
[ -x "$server" ] || missing "tarvek-lsp is not at $server"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The snippet: the first Lua block of the Neovim section.
awk '/^## /{neovim = ($0 ~ /^## Neovim/)} neovim && /^```lua/{inside = 1; next} inside && /^```/{exit} inside' \
  "$root/docs/editors.md" >"$work/init.lua"
grep -q "tarvek-lsp" "$work/init.lua" || { echo "FAIL: no Lua snippet in the Neovim section of docs/editors.md" >&2; exit 1; }

# No DEVICE line: the device comes from the snippet's init_options. The
# CONFIG line keeps the corrected source free of any message (a flash part
# without CONFIG is warned about).
cat >"$work/prog.asm" <<'ASM'
; The device comes from the editor: this source has no DEVICE line.
        org     0
start   movlw   0x55
        movwf   counter
        goto    start
        config  FOSC=HS, WDTE=OFF, LVP=OFF
ASM

# The snippet starts 'tarvek-lsp' from PATH, as a user's setup does. Neovim
# keeps its state, logs and configuration in the scratch directory.
status=0
(
  cd "$work"
  export PATH="$(dirname "$server"):$PATH"
  export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" XDG_CACHE_HOME="$work/cache"
  export TARVEK_NVIM_RESULT="$work/result"
  timeout 300 nvim --headless -n -i NONE -u "$work/init.lua" \
    -c "luafile $here/nvim_lsp_check.lua" prog.asm </dev/null >"$work/nvim.out" 2>&1
) || status=$?

expected="filetype pic
attached true
line 3 severity 1 Undefined symbol 'counter'
cleared true"
actual=$(cat "$work/result" 2>/dev/null || true)
if [ "$status" -ne 0 ] || [ "$actual" != "$expected" ]; then
  echo "FAIL: tarvek-lsp's diagnostics in Neovim are not as expected (Neovim exited with status $status)" >&2
  echo "--- expected" >&2; echo "$expected" >&2
  echo "--- found" >&2; echo "$actual" >&2
  echo "--- Neovim's output" >&2; cat "$work/nvim.out" >&2
  [ -f "$work/cache/nvim/lsp.log" ] && { echo "--- lsp.log" >&2; tail -n 40 "$work/cache/nvim/lsp.log" >&2; }
  exit 1
fi

# A source in Microchip's dialect, with no syntax set: the server reads it
# in the dialect, guessed from its first lines.
cat >"$work/dialect.asm" <<'ASM'
        list    p=16f84a
        #include <p16f84a.inc>
        org     0
loop    skpz
        goto    loop
        end
ASM
status=0
(
  cd "$work"
  export PATH="$(dirname "$server"):$PATH"
  export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" XDG_CACHE_HOME="$work/cache"
  export TARVEK_NVIM_RESULT="$work/dialect-result"
  timeout 300 nvim --headless -n -i NONE -u "$work/init.lua" \
    -c "luafile $here/nvim_lsp_dialect_check.lua" dialect.asm </dev/null >"$work/nvim-dialect.out" 2>&1
) || status=$?
expected="attached true
hover **SKPZ** (pseudo-instruction)
notes 0"
actual=$(cat "$work/dialect-result" 2>/dev/null || true)
if [ "$status" -ne 0 ] || [ "$actual" != "$expected" ]; then
  echo "FAIL: tarvek-lsp in Neovim does not read the dialect's source in the dialect (Neovim exited with status $status)" >&2
  echo "--- expected" >&2; echo "$expected" >&2
  echo "--- found" >&2; echo "$actual" >&2
  echo "--- Neovim's output" >&2; cat "$work/nvim-dialect.out" >&2
  exit 1
fi
echo "tarvek-lsp in Neovim $(nvim --version | head -n 1): diagnostic at line 4, cleared after the fix; a source in Microchip's dialect read in it"
