#!/bin/sh
# Runs the language server's end-to-end tests on the server binary given
# as $1. Without node or the npm packages (npm ci --prefix tests/lsp) the
# test is skipped (status 77), except under CI=true, where it fails.
dir=$(dirname "$0")
missing=""
command -v node >/dev/null 2>&1 || missing="node"
[ -d "$dir/node_modules/vscode-languageserver-protocol" ] || missing="$missing node_modules (npm ci --prefix tests/lsp)"
if [ -n "$missing" ]; then
    echo "missing: $missing"
    [ "$CI" = "true" ] && exit 1
    exit 77
fi
TARVEK_LSP="$1" exec node --test --test-timeout=300000 "$dir/server.test.mjs"
