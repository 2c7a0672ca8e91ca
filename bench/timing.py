#!/usr/bin/env python3
"""Times commands in turns.

    timing.py RUNS CMD [ARG...] [:: CMD [ARG...]]...

Runs every command once to warm up, then RUNS rounds in which each command
runs once, in the order given, so that a slow spell of a shared machine
falls on all of them alike rather than on whichever ran during it. Prints
one line per command: the median wall time of its runs in seconds, or
"fail" when a run exited with a non-zero status. Output of the commands is
discarded.
"""
import statistics
import subprocess
import sys
import time


def main():
    runs = int(sys.argv[1])
    commands, current = [], []
    for arg in sys.argv[2:]:
        if arg == "::":
            commands.append(current)
            current = []
        else:
            current.append(arg)
    commands.append(current)

    def run(argv):
        start = time.perf_counter()
        status = subprocess.call(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return time.perf_counter() - start, status

    failed = [run(argv)[1] != 0 for argv in commands]
    times = [[] for _ in commands]
    for _ in range(runs):
        for i, argv in enumerate(commands):
            if failed[i]:
                continue
            elapsed, status = run(argv)
            failed[i] = status != 0
            times[i].append(elapsed)
    for i in range(len(commands)):
        print("fail" if failed[i] else statistics.median(times[i]))


if __name__ == "__main__":
    main()
