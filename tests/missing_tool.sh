# Sourced by the test scripts that need tools beyond the build (node and
# its packages, Neovim, tarvek-lsp): `missing "what"` skips the test with
# status 77, or fails it under CI=true, where every tool must be there.
missing() {
  if [ "${CI:-}" = true ]; then
    echo "FAIL: $1 (required when CI=true)" >&2
    exit 1
  fi
  echo "SKIP: $1" >&2
  exit 77
}
