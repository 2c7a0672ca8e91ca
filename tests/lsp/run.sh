#!/bin/sh
# Runs the language server's end-to-end tests on the server binary given
# as $1. Without node or the npm packages (npm ci --prefix tests/lsp) the
# test is skipped (status 77), except under CI=true, where it fails.
dir=$(dirname "$0")
. "$dir/../missing_tool.sh"
command -v node >/dev/null 2>&1 || missing "node is not installed (Debian packages nodejs and npm)"
[ -d "$dir/node_modules/vscode-languageserver-protocol" ] || missing "the npm packages are not installed: npm ci --prefix tests/lsp"
TARVEK_LSP="$1" exec node --test --test-timeout=300000 "$dir/server.test.mjs"
