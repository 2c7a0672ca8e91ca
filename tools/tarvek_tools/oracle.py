"""gpasm as the oracle of a test: a test that needs it skips (exit 77, the
code CTest is told to read as skipped) where it is not installed, and fails
under CI=true, where the CI script installs it."""
import os
import shutil
import sys


def require_gpasm():
    if shutil.which("gpasm"):
        return
    if os.environ.get("CI") == "true":
        print("FAIL: gpasm not found (required when CI=true)")
        sys.exit(1)
    print("SKIP: gpasm not found (apt-get install gputils)")
    sys.exit(77)
