#!/usr/bin/env python3
"""The benchmark's common program and its version in Microchip's dialect
(bench/gen.py common, common-microchip) are one program: gpasm gives both
the same HEX file, and so do tarvek on the first and tarvek --syntax=microchip
on the second.

    bench_microchip_workload.py TARVEK [LINES]

Exit status 0 when the four images are equal, 1 when not, 77 (skipped)
without gpasm, except under CI=true, where that is a failure.
"""

import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))

from tarvek_tools.intel_hex import HexError, read_words  # noqa: E402
from tarvek_tools.oracle import require_gpasm  # noqa: E402


def run(cmd, cwd):
    p = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       stdin=subprocess.DEVNULL, timeout=120)
    return p.returncode, p.stdout.decode("latin-1")


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: bench_microchip_workload.py TARVEK [LINES]")
    tarvek = os.path.abspath(sys.argv[1])
    lines = sys.argv[2] if len(sys.argv) == 3 else "3000"
    require_gpasm()
    work = tempfile.mkdtemp(prefix="tarvek_bench_workload_")
    try:
        runs = [  # (what, workload, command after the tool's name)
            ("gpasm on common", "common", ["gpasm", "-p16c66", "-o", "out.hex", "main.asm"]),
            ("gpasm on common-microchip", "common-microchip", ["gpasm", "-o", "out.hex", "main.asm"]),
            ("tarvek on common", "common", [tarvek, "-pic16c66", "-oout.hex", "main.asm"]),
            ("tarvek --syntax=microchip on common-microchip", "common-microchip",
             [tarvek, "--syntax=microchip", "-oout.hex", "main.asm"]),
        ]
        images = []
        failed = False
        for i, (what, workload, cmd) in enumerate(runs):
            d = os.path.join(work, str(i))
            rc, out = run([sys.executable, os.path.join(ROOT, "bench", "gen.py"), workload, lines, d], work)
            if rc != 0:
                print("FAIL: gen.py %s: %s" % (workload, out.strip()))
                sys.exit(1)
            rc, out = run(cmd, d)
            try:
                image = read_words(os.path.join(d, "out.hex")) if rc == 0 else None
            except (OSError, HexError) as e:
                image, out = None, str(e)
            if image is None:
                print("FAIL %s (exit %d):\n%s" % (what, rc, "\n".join(out.splitlines()[:6])))
                failed = True
                continue
            images.append((what, image))
        reference = images[0] if images else None
        for what, image in images[1:]:
            diff = sorted(a for a in set(image) | set(reference[1]) if image.get(a) != reference[1].get(a))
            if diff:
                failed = True
                print("FAIL %s differs from %s at %d addresses, first:" % (what, reference[0], len(diff)))
                for a in diff[:8]:
                    print("    0x%04X: %s %s, %s %s" % (a, reference[0], "%04X" % reference[1][a] if a in reference[1] else "-",
                                                        what, "%04X" % image[a] if a in image else "-"))
            else:
                print("ok   %s: the object code of %s (%d words)" % (what, reference[0], len(image)))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
