#!/bin/sh
# Checks that every C++ source follows .clang-format (clang-format 14, as
# Debian 12 has it); the generated tables are left as their scripts write
# them. Without clang-format the test is skipped (status 77), except under
# CI=true, where it fails.
dir=$(dirname "$0")
root=$(cd "$dir/.." && pwd)
. "$dir/missing_tool.sh"
command -v clang-format >/dev/null 2>&1 || missing "clang-format is not installed (Debian package clang-format)"
cd "$root" || exit 1
find assembler checks codegen driver input lsp output pass symbols target tests fuzz bench \
    \( -name '*.cpp' -o -name '*.h' \) ! -path '*/node_modules/*' 2>/dev/null |
  grep -v -e '^codegen/flash_devices\.cpp$' -e '^codegen/enhanced_devices\.cpp$' -e '^codegen/register_name_table\.cpp$' |
  sort | xargs clang-format --dry-run --Werror --style=file
