#!/usr/bin/env bash
# Runs the editor tests written for node's test runner (*.test.js here) with
# the npm packages that `npm ci --prefix tests/editors` installs. Exit 77
# (skipped) when node or the packages are missing, except under CI=true,
# where they must be there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

. "$here/../missing_tool.sh"
command -v node >/dev/null 2>&1 || missing "node is not installed (Debian packages nodejs and npm)"
for package in vscode-textmate vscode-oniguruma; do
  [ -f "$here/node_modules/$package/package.json" ] || missing "$package is not installed: npm ci --prefix tests/editors"
done
cd "$here"
exec node --test ./*.test.js
