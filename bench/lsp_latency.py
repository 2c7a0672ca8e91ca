#!/usr/bin/env python3
"""Latency of tarvek-lsp: from a change to a source of 1,000, 10,000 and
100,000 lines to the diagnostics published for it.

Drives the server over pipes as an editor does: initialize, open a
generated source, then send didChange notifications one at a time (each
replaces one line, the way a keystroke does) and time each until the
server's publishDiagnostics for that version arrives. Prints the median,
the 90th percentile and the largest time, for each size and server.

    bench/lsp_latency.py [--server build-release/tarvek-lsp] [--lines 1000 10000 100000] [--changes 100]
    bench/lsp_latency.py --warnings 20000     # a source with that many warnings
    bench/lsp_latency.py --server old/tarvek-lsp --server new/tarvek-lsp --rounds 5

With several servers, each round starts each of them in turn on the same
source and gives it its share of the changes, so that a slow spell of a
shared machine falls on all of them alike.

With --warnings the source is N pairs of "org 0" and an instruction, each
instruction after the first overlapping the one before (a warning each),
and each keystroke retypes one of the instructions.

Not a test: nothing checks the numbers.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time


# Blocks of code that fit the device's program memory; past them the
# program goes on with EQU and comment lines.
CODE_BLOCKS = 909


def generate(lines):
    """A program of `lines` lines: a register file, EQUs, SETs, a macro,
    LOCAL blocks, labels and code using them (then EQUs and comments)."""
    out = ["        device  pic16f877a", '        include "p16f877a.inc"', "        config  FOSC=XT, WDTE=OFF, LVP=OFF",
           "        org     0",
           "bump    macro", "        incf    counter, F", "        endm", "counter equ     0x20", "step    set     0"]
    n = 0
    while len(out) < lines - 1:
        if n >= CODE_BLOCKS:
            out += [f"name{len(out)} equ     {len(out)}", "; a comment line between definitions"]
            continue
        out += [f"loop{n}:  movlw   {n % 256}",
                "        movwf   counter",
                "        bump",
                "step    set     step + 1",
                "        local",
                "=inner  decfsz  counter, F",
                "        goto    =inner",
                "        endlocal",
                "        btfss   STATUS, Z",
                f"        pagesel loop{n}",
                f"        goto    loop{n}"]
        n += 1
    out = out[:lines - 1] + ["        end"]
    return "\n".join(out) + "\n"


def generate_warnings(count):
    """`count` pairs of ORG 0 and an instruction: a warning for each overlap."""
    out = ["        device  pic16f877a", "        config  FOSC=XT, WDTE=OFF, LVP=OFF"]
    for _ in range(count):
        out += ["        org     0", "        incf    0x20, 1"]
    return "\n".join(out) + "\n"


def keystroke(lines, version, warnings):
    """The line retyped by change `version`: its index and new text."""
    if warnings:
        line = 3 + 2 * ((version * 7919) % (len(lines) // 2 - 2))
        return line, f"        incf    0x{0x20 + version % 16:02X}, 1"
    # Retype one line of the middle of the code: "movlw N" with another N.
    code_end = next((i for i, l in enumerate(lines) if l.startswith("name")), len(lines))
    line = code_end // 2 + (version % 50) * min(10, code_end // 110)
    while not lines[line % code_end].lstrip().startswith(("loop", "movlw")):
        line += 1
    line %= code_end
    old = lines[line]
    return line, old.rsplit(" ", 1)[0] + " " + str(version % 256) if "movlw" in old else old


class Server:
    def __init__(self, path):
        self.process = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def send(self, message):
        body = json.dumps(message).encode()
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.process.stdin.flush()

    def receive(self):
        length = None
        while True:
            line = self.process.stdout.readline()
            if not line:
                raise RuntimeError("the server has ended")
            line = line.strip()
            if not line:
                break
            name, _, value = line.decode().partition(":")
            if name.lower() == "content-length":
                length = int(value)
        return json.loads(self.process.stdout.read(length))

    def wait_for(self, accept):
        while True:
            message = self.receive()
            if accept(message):
                return message


def session(path, text, changes, first_version, warnings):
    """Opens `text` in a server at `path`, sends `changes` keystrokes with
    versions from `first_version` on; the time of each."""
    lines = text.split("\n")
    with tempfile.TemporaryDirectory() as work:
        uri = "file://" + os.path.join(work, "bench.asm")
        server = Server(path)
        server.send({"jsonrpc": "2.0", "id": 1, "method": "initialize",
                     "params": {"processId": None, "rootUri": None, "capabilities": {}}})
        server.wait_for(lambda m: m.get("id") == 1)
        server.send({"jsonrpc": "2.0", "method": "initialized", "params": {}})
        server.send({"jsonrpc": "2.0", "method": "textDocument/didOpen",
                     "params": {"textDocument": {"uri": uri, "languageId": "tarvek", "version": 1, "text": text}}})
        first = server.wait_for(lambda m: m.get("method") == "textDocument/publishDiagnostics")
        if first["params"]["diagnostics"] and not warnings:
            print("the generated source has messages:", first["params"]["diagnostics"][:3], file=sys.stderr)

        times = []
        for version in range(first_version, first_version + changes):
            line, new = keystroke(lines, version, warnings)
            old = lines[line]
            lines[line] = new
            change = {"range": {"start": {"line": line, "character": 0}, "end": {"line": line, "character": len(old)}},
                      "text": new}
            start = time.perf_counter()
            server.send({"jsonrpc": "2.0", "method": "textDocument/didChange",
                         "params": {"textDocument": {"uri": uri, "version": version}, "contentChanges": [change]}})
            server.wait_for(lambda m: m.get("method") == "textDocument/publishDiagnostics"
                            and m["params"].get("version") == version)
            times.append(time.perf_counter() - start)

        server.send({"jsonrpc": "2.0", "id": 2, "method": "shutdown"})
        server.wait_for(lambda m: m.get("id") == 2)
        server.send({"jsonrpc": "2.0", "method": "exit"})
        server.process.wait(timeout=10)
    return times


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--server", action="append",
                        help="the server to time (again for each further one; default build-release/tarvek-lsp)")
    parser.add_argument("--lines", type=int, nargs="+", default=[1000, 10000, 100000])
    parser.add_argument("--changes", type=int, default=100)
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--warnings", type=int, default=0)
    args = parser.parse_args()
    servers = args.server or [os.path.join(here, "..", "build-release", "tarvek-lsp")]

    ms = lambda t: f"{t * 1000:.2f} ms"
    print(f"| lines | warnings | changes | server | median | 90th percentile | largest |")
    print(f"|---|---|---|---|---|---|---|")
    for size in [0] if args.warnings else args.lines:
        text = generate_warnings(args.warnings) if args.warnings else generate(size)
        times = {path: [] for path in servers}
        per_round = max(1, args.changes // args.rounds)
        for r in range(args.rounds):
            for path in servers:
                # The same keystrokes for every server.
                times[path] += session(path, text, per_round, 2 + r * per_round, args.warnings)
        for path in servers:
            t = sorted(times[path])
            print(f"| {len(text.split(chr(10))) - 1} | {args.warnings} | {len(t)} | {path} | {ms(statistics.median(t))} | "
                  f"{ms(t[int(len(t) * 0.9)])} | {ms(t[-1])} |", flush=True)


if __name__ == "__main__":
    main()
