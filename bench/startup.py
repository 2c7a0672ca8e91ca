#!/usr/bin/env python3
"""The cost of starting tarvek: a tiny source assembled, next to /bin/true.

    startup.py TARVEK [ROUNDS] [RUNS] [OTHER_TARVEK...]

A make-driven build runs the assembler once per file, so on small files
the start of the process is most of a run. The source is seven lines
without an INCLUDE: what is timed is the start, not the assembly of a
register file (which adds about a third of a millisecond). hyperfine
times each command (without a shell, -N) RUNS times after a warm-up; that
is repeated ROUNDS times with the commands in turns. The rounds are short
and many: a millisecond's run on a shared machine is at the mercy of its
neighbours, and a slow spell should fall on all commands alike rather
than on the one whose turn it is. Prints one line per command, /bin/true
first: its name, the median of its round medians in seconds, and the
median of its ratios to /bin/true within a round. Further tarvek
binaries (an earlier build, say) are timed alongside on the same file.

Not a test: nothing checks the numbers.
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile

TINY = """        device  pic16f84a
        config  FOSC=XT, WDTE=OFF
        org     0
start   movlw   0x55
        movwf   0x06
        goto    start
        end
"""


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    tarvek = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 40
    binaries = [tarvek] + sys.argv[4:]
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "tiny.asm")
        with open(source, "w") as f:
            f.write(TINY)
        commands = [["/bin/true"]]
        for i, binary in enumerate(binaries):
            argv = [binary, "-o" + os.path.join(work, "tiny%d.hex" % i), source]
            if subprocess.call(argv) != 0:
                sys.exit("startup.py: %s failed on the tiny source" % binary)
            commands.append(argv)
        medians = [[] for _ in commands]
        for _ in range(rounds):
            report = os.path.join(work, "round.json")
            subprocess.check_call(["hyperfine", "-N", "--style", "none", "--warmup", "20", "--runs", str(runs),
                                   "--export-json", report] + [" ".join(c) for c in commands],
                                  stdout=subprocess.DEVNULL)
            with open(report) as f:
                for i, result in enumerate(json.load(f)["results"]):
                    medians[i].append(result["median"])
    for command, times in zip(commands, medians):
        ratios = [t / base for t, base in zip(times, medians[0])]
        print("%s %.9f %.4f" % (command[0], statistics.median(times), statistics.median(ratios)))


if __name__ == "__main__":
    main()
