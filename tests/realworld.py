#!/usr/bin/env python3
"""Programs other people published, in Microchip's dialect: every program of
a set of ../shared/realworld (classic: 12-bit and 14-bit parts; enhanced:
the enhanced mid-range core) that gpasm assembles (group A) must give
tarvek --syntax=microchip the same HEX file, word for word at every address.

    realworld.py TARVEK classic|enhanced

The corpus lives beside the project, not in it (it is other people's work):
../shared/realworld from the project's root, or the folder that the
environment variable TARVEK_REALWORLD names. Its own compare.py does the
comparison, and this test requires its verdict
"N passed, 0 failed". Skipped (77) when the corpus is absent; without gpasm
too, except under CI=true, where that is a failure.
"""

import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))

from tarvek_tools.oracle import require_gpasm  # noqa: E402

CORPUS = os.environ.get("TARVEK_REALWORLD") or os.path.normpath(os.path.join(ROOT, "..", "shared", "realworld"))


def skip(why):
    print("SKIP: " + why)
    sys.exit(77)


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ("classic", "enhanced"):
        sys.exit("usage: realworld.py TARVEK classic|enhanced")
    kind = sys.argv[2]
    compare = os.path.join(CORPUS, "compare.py")
    if not os.path.isfile(compare) or not os.path.isdir(os.path.join(CORPUS, kind)):
        skip("no corpus at %s" % os.path.join(CORPUS, kind))
    require_gpasm()
    # compare.py splits its --syntax value at spaces into tarvek's options.
    cmd = [sys.executable, compare, os.path.abspath(sys.argv[1]),
           "--corpus", os.path.join(CORPUS, kind), "--syntax=--syntax=microchip"]
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       stdin=subprocess.DEVNULL)
    out = p.stdout.decode("utf-8", "replace")
    print(out, end="")
    lines = out.strip().splitlines()
    last = lines[-1] if lines else ""
    words = last.split()
    if len(words) == 4 and words[1:] == ["passed,", "0", "failed"] and words[0] != "0":
        sys.exit(0)
    print("FAIL: group A of the %s corpus must all pass (compare.py said %r, exit %d)"
          % (kind, last, p.returncode))
    sys.exit(1)


if __name__ == "__main__":
    main()
