#!/usr/bin/env python3
"""The benchmark's full workload (bench/gen.py full) assembles without a
message, as bench/README.md says: at 100,000 lines its code reaches the last
page of the 16C66, so the jumps between the first page and the last need
their page selected.

    bench_full_workload.py TARVEK [LINES]

Exit status 0 when tarvek exits 0 and prints nothing, 1 otherwise.
"""

import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: bench_full_workload.py TARVEK [LINES]")
    tarvek = os.path.abspath(sys.argv[1])
    lines = sys.argv[2] if len(sys.argv) == 3 else "100000"
    with tempfile.TemporaryDirectory(prefix="tarvek_bench_full_") as work:
        subprocess.run([sys.executable, os.path.join(ROOT, "bench", "gen.py"), "full", lines, work], check=True)
        p = subprocess.run([tarvek, "-pic16c66", "-w2", "-oout.hex", "-lout.lst", "-s", "main.asm"], cwd=work,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, timeout=120)
        out = p.stdout.decode("latin-1")
        if p.returncode != 0 or out:
            print("FAIL: tarvek on the full workload of %s lines (exit %d):\n%s"
                  % (lines, p.returncode, "\n".join(out.splitlines()[:8])))
            return 1
    print("ok: the full workload of %s lines assembles without a message" % lines)
    return 0


if __name__ == "__main__":
    sys.exit(main())
