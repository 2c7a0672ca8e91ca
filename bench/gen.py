#!/usr/bin/env python3
"""Deterministic workload generator for the tarvek benchmark.

    python3 bench/gen.py WORKLOAD LINES OUTDIR

WORKLOAD is one of:

  common  Plain PIC16C66 code that tarvek and gpasm read the same way:
          labels in column 0, EQU over earlier symbols (only + - and
          parentheses), comments, blank lines, IF 0 ... ENDIF blocks of
          junk, ORG and a handful of instructions.  Writes OUTDIR/main.asm.

  common-microchip
          The same program as common, written in Microchip's dialect
          (tarvek --syntax=microchip, gpasm): LIST P=16C66 and the
          processor header, numbers as H'1F', 0x1F, 01Fh, .31 and D'31'
          (default radix hexadecimal), w and f destinations.  Assembled
          without a processor option, it gives the object code of common.
          Writes OUTDIR/main.asm.

  collide EQU definitions of names built to share one hash under the
          unkeyed symbol hash of earlier tarvek versions (hash flooding).
          Writes OUTDIR/main.asm.

  full    Everything tarvek has: macros with arguments, \\@ labels, \\# and
          EXITM, LOCAL blocks with forward references to local labels,
          nested IF/ELSE/ENDIF, SET counters, expressions with the whole
          operator set and INCLUDE of generated files.  Writes
          OUTDIR/main.asm, OUTDIR/defs.inc and OUTDIR/partNN.inc.  The
          INCLUDE names are relative, so assemble from inside OUTDIR.

  reach   A 16F877A program whose every word is reached from reset, for
          the checks that follow the code (bench/check_share.cpp): four
          pages of straight code with PAGESEL and BANKSEL, calls of small
          subroutines, skips and loops, followed by comments and EQU lines.
          Writes OUTDIR/main.asm; assemble with -pic16f877a.

The other workloads target the 16C66 (chosen on the command line); none
places more code than 8192 words of program memory; once the code
budget is used up only EQU, SET, IF, comment and blank lines follow.  The
total number of lines over all files written is exactly LINES.  The same
arguments always give the same bytes.
"""

import os
import random
import sys
import zlib

PROGRAM_WORDS = 8192        # 16C66 program memory
CODE_BUDGET = PROGRAM_WORDS - 64
PAGE = 2048                 # goto reaches 11 bits; stay inside the page
REGS = [0x20 + i for i in range(16)]
MIN_LINES = 200

COMMENT_WORDS = (
    "load save count store adjust table index pointer carry borrow bank "
    "status timer prescaler port latch buffer checksum total scale offset "
    "step limit flag mask shift rotate select channel sample average "
    "filter debounce retry wait state next previous first last").split()


def wrap32(v):
    """Signed 32-bit wrap, as the assembler computes."""
    v &= 0xFFFFFFFF
    return v - 0x100000000 if v & 0x80000000 else v


def hexnum(v):
    """0x notation, upper-case digits; negative values as -0x..."""
    if v < 0:
        return "-0x%X" % -v
    return "0x%X" % v


def stmt(label, op, operands="", comment=""):
    """One source line in the usual column layout."""
    line = label.ljust(8) if label else " " * 8
    if op:
        line += op.ljust(7) + " " if operands else op
        line += operands
    if comment:
        line = line.ljust(31) + " ; " + comment
    return line.rstrip()


class Base:
    def __init__(self, workload, lines):
        self.rng = random.Random(zlib.crc32(("%s:%d" % (workload, lines)).encode()))
        self.lines = lines
        self.words = 0          # program words placed so far
        self.addr = 0           # next program address
        self.page_labels = []   # (name, address) of labels in the current page

    def words_left(self):
        return CODE_BUDGET - self.words

    def phrase(self, n=None):
        r = self.rng
        n = n or r.randint(2, 5)
        return " ".join(r.choice(COMMENT_WORDS) for _ in range(n))

    def comment_line(self):
        r = self.rng
        k = r.random()
        if k < 0.5:
            return "; " + self.phrase(r.randint(3, 7))
        if k < 0.8:
            return "        ; " + self.phrase()
        return ";---- " + self.phrase(2) + " " + "-" * r.randint(4, 20)

    def place(self, n):
        self.words += n
        self.addr += n
        if self.addr // PAGE != (self.addr - n) // PAGE:
            self.page_labels = []

    def reg(self):
        return "R%d" % self.rng.randrange(len(REGS))


class Common(Base):
    """Code that both tarvek and gpasm accept and read alike."""

    def __init__(self, lines):
        super().__init__("common", lines)
        self.syms = []          # (name, value) of EQU symbols
        self.next_sym = 0
        self.next_label = 0

    # How numbers, addresses and destinations are written; CommonMicrochip
    # writes the same program in Microchip's dialect.
    num = staticmethod(hexnum)

    def address(self, a):
        return "0x%04X" % a

    def dest(self, d):
        return "%d" % d

    def header(self):
        out = [
            "; tarvek benchmark workload: common, %d lines" % self.lines,
            "; PIC16C66 source that tarvek and gpasm assemble alike",
            "",
        ]
        for i, r in enumerate(REGS):
            out.append(stmt("R%d" % i, "EQU", self.num(r), "work register %d" % i))
        out.append("")
        out.append(stmt("", "ORG", "0x0000"))
        return out

    def equ(self):
        r = self.rng
        name = "S%d" % self.next_sym
        self.next_sym += 1
        if len(self.syms) < 4 or r.random() < 0.1:
            v = r.randrange(0x1000)
            text = self.num(v)
        else:
            a = r.choice(self.syms[-200:])
            b = r.choice(self.syms)
            c = r.randrange(1, 0x40)
            k = r.randrange(4)
            if k == 0:
                text, v = "%s + %s" % (a[0], self.num(c)), a[1] + c
            elif k == 1:
                text, v = "%s - %s" % (a[0], self.num(c)), a[1] - c
            elif k == 2:
                text, v = "(%s - %s) + %s" % (a[0], b[0], self.num(c)), a[1] - b[1] + c
            else:
                text, v = "%s + (%s - %s)" % (b[0], a[0], self.num(c)), b[1] + a[1] - c
            if not -0x100000 < v < 0x100000:   # keep values tame
                text, v = self.num(v & 0xFFF), v & 0xFFF
        self.syms.append((name, v))
        cm = self.phrase() if r.random() < 0.3 else ""
        return [stmt(name, "EQU", text, cm)]

    def junk_block(self):
        r = self.rng
        out = [stmt("", "IF", "0", "disabled: " + self.phrase(2))]
        for _ in range(r.randint(1, 5)):
            k = r.randrange(7)
            if k == 0:
                out.append(stmt("", "movlw", "undefined_%d + 0x%X" % (r.randrange(999), r.randrange(256))))
            elif k == 1:
                out.append(stmt("", "goto", "nowhere_%d" % r.randrange(999)))
            elif k == 2:
                out.append(stmt("J%d" % r.randrange(99999), "EQU", "missing * 0x3 - other"))
            elif k == 3:
                out.append(stmt("", "frobnicate", "%s, %s, 0x%X" % (self.reg(), self.reg(), r.randrange(256))))
            elif k == 4:
                out.append(stmt("", "bsf", "nosuch,0x9", "old code"))
            elif k == 5:
                out.append(stmt("", "IF", "1"))
                out.append(stmt("", "clrf", "ghost_%d" % r.randrange(99)))
                out.append(stmt("", "ENDIF"))
            else:
                out.append("; " + self.phrase())
        out.append(stmt("", "ENDIF"))
        return out

    def label(self):
        name = "L%d" % self.next_label
        self.next_label += 1
        self.page_labels.append(name)
        return name

    def insn(self):
        r = self.rng
        k = r.random()
        cm = self.phrase() if r.random() < 0.35 else ""
        lab = self.label() if r.random() < 0.2 else ""
        if k < 0.2:
            small = [s for s in self.syms[-50:] if 0 <= s[1] <= 0xFF]
            if small and r.random() < 0.3:
                op = r.choice(small)[0]
            else:
                op = self.num(r.randrange(256))
            line = stmt(lab, "movlw", op, cm)
        elif k < 0.4:
            line = stmt(lab, "movwf", self.reg(), cm)
        elif k < 0.6:
            line = stmt(lab, "addwf", "%s,%s" % (self.reg(), self.dest(r.randrange(2))), cm)
        elif k < 0.75:
            line = stmt(lab, "bsf", "%s,%d" % (self.reg(), r.randrange(8)), cm)
        elif k < 0.9 and self.page_labels and not lab:
            line = stmt(lab, "goto", r.choice(self.page_labels[-100:]), cm)
        else:
            line = stmt(lab, "nop", "", cm)
        self.place(1)
        return [line]

    def org(self):
        gap = self.rng.randrange(1, 9)
        if self.words_left() < gap + 1:
            return None
        self.addr += gap
        self.words += gap       # the hole counts against program memory
        self.page_labels = []
        return [stmt("", "ORG", self.address(self.addr))]

    def block(self, room):
        r = self.rng
        k = r.random()
        code = self.words_left() > 0
        if code and k < 0.40:
            return self.insn()
        if code and k < 0.41:
            b = self.org()
            if b:
                return b
        if k < 0.62:
            return self.equ()
        if k < 0.80:
            return [self.comment_line()]
        if k < 0.95:
            return [""]
        b = self.junk_block()
        if len(b) <= room:
            return b
        return [self.comment_line()]

    def generate(self):
        body = self.header()
        footer = [stmt("", "END")]
        target = self.lines - len(footer)
        if len(body) > target:
            raise SystemExit("gen.py: LINES must be at least %d" % MIN_LINES)
        while len(body) < target:
            body.extend(self.block(target - len(body)))
        return {"main.asm": body + footer}


def vendor_num(v):
    """A number in one of the forms of Microchip's dialect, chosen by its value
    (so that the random choices stay those of the common workload): H'1F',
    0x1F, 01Fh, .31, D'31'; negative values as -H'10' and so on."""
    if v < 0:
        return "-" + vendor_num(-v)
    form = v % 5
    if form == 0:
        return "H'%X'" % v
    if form == 1:
        return "0x%X" % v
    if form == 2:
        text = "%X" % v
        return ("0" + text if text[0] in "ABCDEF" else text) + "h"
    if form == 3:
        return ".%d" % v
    return "D'%d'" % v


class CommonMicrochip(Common):
    """The common workload's program in Microchip's dialect: the processor
    from LIST P= and its header, numbers in the dialect's forms, w and f
    destinations. tarvek --syntax=microchip and gpasm must both give the
    object code of the common workload."""

    num = staticmethod(vendor_num)

    def address(self, a):
        return "H'%04X'" % a

    def dest(self, d):
        return "wf"[d]

    def header(self):
        out = [
            "; tarvek benchmark workload: common in Microchip's dialect, %d lines" % self.lines,
            stmt("", "LIST", "P=16C66, R=HEX"),
            stmt("", "#include", "<p16c66.inc>"),
        ]
        for i, r in enumerate(REGS):
            out.append(stmt("R%d" % i, "EQU", self.num(r), "work register %d" % i))
        out.append("")
        out.append(stmt("", "ORG", self.address(0)))
        return out


class Full(Base):
    """tarvek's language at full stretch."""

    def __init__(self, lines):
        super().__init__("full", lines)
        self.syms = []          # (name, value) of global EQU constants
        self.vars = {"total": 0, "hits": 0, "count": 0, "depth": 0, "lim": 0}
        self.next_sym = 0
        self.next_label = 0

    # --- defs.inc: registers, counters and the macros ------------------

    def defs(self):
        out = [
            "; defs.inc: registers, counters and macros for the full workload",
            "",
            stmt("", "IF", "defined(__16C66) == 0"),
            stmt("", "ERROR", "assemble with -pic16c66"),
            stmt("", "ENDIF"),
            "",
        ]
        for i, r in enumerate(REGS):
            out.append(stmt("R%d" % i, "EQU", hexnum(r)))
        out.append("")
        for v in sorted(self.vars):
            out.append(stmt(v, "SET", "0"))
        out += [
            "",
            "; delay REG,COUNT: spin REG down from COUNT (4 words)",
            stmt("delay", "MACRO"),
            stmt("", "movlw", "\\2"),
            stmt("", "movwf", "\\1"),
            stmt("loop\\@", "decfsz", "\\1,1"),
            stmt("", "goto", "loop\\@"),
            stmt("", "ENDM"),
            "",
            "; tally REG,STEP,EMIT: add STEP to the running total; with EMIT",
            "; nonzero also add it to REG at run time (2 words)",
            stmt("tally", "MACRO"),
            stmt("t\\@", "EQU", "(\\2 + 0x1) & 0xFF"),
            stmt("total", "SET", "total + \\2"),
            stmt("", "IF", "\\3"),
            stmt("", "movlw", "t\\@", "t\\@ is known here"),
            stmt("", "addwf", "\\1,1"),
            stmt("", "ELSE"),
            stmt("hits", "SET", "hits + 1"),
            stmt("", "ENDIF"),
            stmt("", "ENDM"),
            "",
            "; clamp [VALUE]: lim = VALUE, at most 0x7F; nothing without VALUE",
            stmt("clamp", "MACRO"),
            stmt("", "IF", "\\# < 1"),
            stmt("", "EXITM"),
            stmt("", "ENDIF"),
            stmt("lim", "SET", "\\1"),
            stmt("", "IF", "lim > 0x7F"),
            stmt("lim", "SET", "0x7F"),
            stmt("", "ENDIF"),
            stmt("", "ENDM"),
            "",
            "; guard REG,BIT: increment REG unless BIT is set (4 words)",
            stmt("guard", "MACRO"),
            stmt("", "LOCAL"),
            stmt("", "btfsc", "\\1,\\2"),
            stmt("", "goto", "=skip", "forward, local"),
            stmt("", "incf", "\\1,1"),
            stmt("=skip", "nop"),
            stmt("", "ENDLOCAL"),
            stmt("", "ENDM"),
            "",
            "; nest N: recurse N levels deep, counting in depth",
            stmt("nest", "MACRO"),
            stmt("", "IF", "\\1 > 0"),
            stmt("depth", "SET", "depth + 1"),
            stmt("", "nest", "\\1-1", "no blanks: a blank ends an argument"),
            stmt("", "ENDIF"),
            stmt("", "ENDM"),
            "",
            "; pair REG,STEP: two tallies without code",
            stmt("pair", "MACRO"),
            stmt("", "tally", "\\1,\\2,0"),
            stmt("", "tally", "\\1,(\\2+1),0"),
            stmt("", "ENDM"),
            "",
        ]
        return out

    # Block builders return their lines and place their program words
    # themselves; they keep the SET counters in step with the assembler,
    # since IF conditions over those counters decide which branches hold
    # code.

    def call_delay(self):
        self.place(4)
        return [stmt("", "delay", "%s,%s" % (self.reg(), hexnum(self.rng.randrange(1, 256))))]

    def call_tally(self, emit):
        r = self.rng
        step = r.randrange(1, 0x40)
        self.vars["total"] = wrap32(self.vars["total"] + step)
        if emit:
            self.place(2)
        else:
            self.vars["hits"] += 1
        cm = self.phrase() if r.random() < 0.2 else ""
        return [stmt("", "tally", "%s,%s,%d" % (self.reg(), hexnum(step), 1 if emit else 0), cm)]

    def call_clamp(self):
        r = self.rng
        if r.random() < 0.3:
            return [stmt("", "clamp", "", "no value: EXITM")]
        v = r.randrange(0x100)
        self.vars["lim"] = min(v, 0x7F)
        return [stmt("", "clamp", hexnum(v))]

    def call_guard(self):
        self.place(4)
        return [stmt("", "guard", "%s,%d" % (self.reg(), self.rng.randrange(8)))]

    def call_nest(self):
        n = self.rng.randint(1, 6)
        self.vars["depth"] += n
        return [stmt("", "nest", str(n))]

    def call_pair(self):
        r = self.rng
        step = r.randrange(1, 0x20)
        self.vars["total"] = wrap32(self.vars["total"] + 2 * step + 1)
        self.vars["hits"] += 2
        return [stmt("", "pair", "%s,%s" % (self.reg(), hexnum(step)))]

    # --- expressions over known values ---------------------------------

    def operand(self):
        """A primary: (text, value)."""
        r = self.rng
        k = r.random()
        if self.syms and k < 0.55:
            return r.choice(self.syms[-300:] if r.random() < 0.7 else self.syms)
        if k < 0.7:
            v = r.choice(sorted(self.vars))
            return v, self.vars[v]
        if k < 0.8:
            bits = sorted(r.sample(range(12), r.randint(1, 3)))
            return "[%s]" % " ".join(str(b) for b in bits), sum(1 << b for b in bits)
        v = r.randrange(0x400)
        return hexnum(v), v

    def expr(self):
        """An expression whose value the generator knows: (text, value)."""
        r = self.rng
        a = self.operand()
        k = r.randrange(9)
        c = r.randrange(1, 0x100)
        if k == 0:
            return a
        if k == 1:
            return "%s + %s" % (a[0], hexnum(c)), wrap32(a[1] + c)
        if k == 2:
            b = self.operand()
            return "%s - %s" % (a[0], b[0]), wrap32(a[1] - b[1])
        if k == 3:
            return "%s & %s" % (a[0], hexnum(c)), a[1] & c
        if k == 4:
            b = self.operand()
            return "(%s | %s) & 0xFFF" % (a[0], b[0]), (a[1] | b[1]) & 0xFFF
        if k == 5:
            s = r.randrange(1, 4)
            return "(%s << %d) & 0xFFFF" % (a[0], s), wrap32(a[1] << s) & 0xFFFF
        if k == 6:
            s = r.randrange(1, 4)
            return "%s >> %d" % (a[0], s), a[1] >> s
        if k == 7:
            b = self.operand()
            return "(%s ^ %s) %% 0x3FF" % (a[0], b[0]), self.mod(a[1] ^ b[1], 0x3FF)
        return "(%s * 0x3) / 0x2" % a[0], self.div(wrap32(a[1] * 3), 2)

    @staticmethod
    def div(a, b):
        q = abs(a) // abs(b)
        return q if (a < 0) == (b < 0) else -q

    @staticmethod
    def mod(a, b):
        return a - Full.div(a, b) * b

    def cond(self):
        """A condition: (text, truth)."""
        r = self.rng
        a = self.expr()
        k = r.randrange(5)
        if k == 0 and self.syms:
            name = r.choice(self.syms)[0]
            return "defined(%s)" % name, True
        if k == 1:
            return "defined(nosuch%d)" % r.randrange(999), False
        b = self.operand()
        op, fn = r.choice([("<", lambda x, y: x < y), (">", lambda x, y: x > y),
                           ("==", lambda x, y: x == y), ("!=", lambda x, y: x != y),
                           ("<=", lambda x, y: x <= y), (">=", lambda x, y: x >= y)])
        # comparison binds loosest, so the additive side needs no parentheses
        return "%s %s %s" % (a[0], op, b[0]), fn(a[1], b[1])

    # --- blocks of the body --------------------------------------------

    def new_sym(self):
        name = "K%d" % self.next_sym
        self.next_sym += 1
        return name

    def equ(self):
        text, v = self.expr()
        name = self.new_sym()
        self.syms.append((name, v))
        cm = self.phrase() if self.rng.random() < 0.25 else ""
        return [stmt(name, "EQU", text, cm)]

    def set_counter(self):
        r = self.rng
        v = r.choice(["count", "count", "total", "lim"])
        if v == "count":
            self.vars[v] += 1
            return [stmt(v, "SET", "count + 1")]
        text, val = self.expr()
        self.vars[v] = val
        return [stmt(v, "SET", text)]

    def skipped_lines(self, n):
        """Lines of a branch that is not assembled: only whole IF blocks."""
        r = self.rng
        out = []
        for _ in range(n):
            k = r.randrange(6)
            if k == 0:
                out.append(stmt("", "goto", "never_%d" % r.randrange(999)))
            elif k == 1:
                out.append(stmt("X%d" % r.randrange(9999), "EQU", "undefined / 0"))
            elif k == 2:
                out.append(stmt("", "delay", "R1,0x5", "would place code"))
            elif k == 3:
                out.append(stmt("", "movlw", "1 +* 2 ## bad"))
            elif k == 4:
                out += [stmt("", "IF", "1"), stmt("", "guard", "R2,9"), stmt("", "ENDIF")]
            else:
                out.append("; " + self.phrase())
        return out

    def if_block(self, depth=0):
        """Nested IF/ELSE/ENDIF; code only in the branch that is taken."""
        r = self.rng
        text, truth = self.cond()

        def taken():
            lines = []
            for _ in range(r.randint(1, 3)):
                k = r.random()
                if depth < 2 and k < 0.25:
                    lines += self.if_block(depth + 1)
                elif k < 0.5:
                    lines += self.set_counter()
                elif k < 0.7:
                    lines += self.equ()
                elif k < 0.85 and self.words_left() >= 2:
                    lines += self.call_tally(True)
                else:
                    lines.append(stmt("", "; " + self.phrase()))
            return lines

        def skipped():
            return self.skipped_lines(r.randint(1, 3))

        # build in source order so the counters follow the assembler
        has_else = r.random() < 0.6
        out = [stmt("", "IF", text)]
        out += taken() if truth else skipped()
        if has_else:
            out.append(stmt("", "ELSE"))
            out += skipped() if truth else taken()
        out.append(stmt("", "ENDIF"))
        return out

    def local_block(self):
        r = self.rng
        out = [stmt("", "LOCAL")]
        if self.words_left() >= 5 and r.random() < 0.6:
            reg = self.reg()
            out += [
                stmt("=base", "EQU", "%s & 0x3F" % hexnum(r.randrange(0x1000))),
                stmt("", "movf", "%s,1" % reg),
                stmt("", "btfsc", "%s,%d" % (reg, r.randrange(8))),
                stmt("", "goto", "=done", "forward to a local label"),
                stmt("", "movlw", "=base"),
                stmt("", "movwf", reg),
                stmt("=done", "nop"),
            ]
            self.place(6)
        else:
            a = r.randrange(0x80)
            b = r.randrange(1, 0x10)
            out += [
                stmt("=a", "EQU", hexnum(a)),
                stmt("=b", "SET", "=a + %s" % hexnum(b)),
                stmt("", "IF", "=b > 0x40"),
                stmt("count", "SET", "count + 1"),
                stmt("", "ELSE"),
                stmt("=b", "SET", "=b << 1"),
                stmt("", "ENDIF"),
            ]
            if a + b > 0x40:
                self.vars["count"] += 1
        out.append(stmt("", "ENDLOCAL"))
        return out

    def labelled_code(self):
        r = self.rng
        name = "P%d" % self.next_label
        self.next_label += 1
        self.page_labels.append(name)
        out = [stmt(name, "clrf", self.reg())]
        self.place(1)
        if len(self.page_labels) > 1 and self.words_left() >= 1 and r.random() < 0.5:
            out.append(stmt("", "goto", r.choice(self.page_labels[-50:-1])))
            self.place(1)
        return out

    def block(self, room):
        r = self.rng
        k = r.random()
        if room < 200:
            # near the end of a stretch: one line at a time, so it fits
            if k < 0.3:
                return self.equ()
            if k < 0.5:
                return self.set_counter()
            if k < 0.6:
                return [""]
            return [self.comment_line()]
        left = self.words_left()
        if k < 0.10:
            return self.call_tally(left >= 2 and r.random() < 0.5)
        if k < 0.13 and left >= 4:
            return self.call_delay()
        if k < 0.15 and left >= 4:
            return self.call_guard()
        if k < 0.17:
            return self.call_clamp()
        if k < 0.18:
            return self.call_nest()
        if k < 0.20:
            return self.call_pair()
        if k < 0.24 and left >= 1:
            return self.labelled_code()
        if k < 0.44:
            return self.equ()
        if k < 0.58:
            return self.set_counter()
        if k < 0.70:
            return self.if_block()
        if k < 0.76:
            return self.local_block()
        if k < 0.90:
            return [self.comment_line()]
        return [""]

    def generate(self):
        defs = self.defs()
        nparts = max(1, min(16, self.lines // 20000))
        head = [
            "; tarvek benchmark workload: full, %d lines in all files" % self.lines,
            "; assemble from this directory: tarvek -pic16c66 main.asm",
            "",
            stmt("", "INCLUDE", '"defs.inc"'),
            stmt("", "ORG", "0x0000"),
            stmt("start", "pagesel", "main", "forward reference"),
            stmt("", "goto", "main"),
            "",
        ]
        tail = [
            "",
            stmt("main", "nop"),
            stmt("", "pagesel", "start"),
            stmt("", "goto", "start"),
            stmt("", "END"),
        ]
        # the page of main, at the end, is selected before the jump there,
        # and page 0 before the jump back: on the 16C66 a PAGESEL is two
        # words
        self.place(3)           # start: PAGESEL and GOTO
        self.words += 4         # main, its PAGESEL and GOTO, placed after the body
        fixed = len(defs) + len(head) + len(tail) + nparts
        if fixed + 10 > self.lines:
            raise SystemExit("gen.py: LINES must be at least %d" % MIN_LINES)
        room = self.lines - fixed
        # the body is cut into nparts + 1 stretches of main.asm separated
        # by INCLUDEs, and each part file gets a stretch of the same size
        stretches = 2 * nparts + 1
        sizes = [room // stretches] * stretches
        sizes[-1] += room - sum(sizes)
        chunks = []
        for size in sizes:
            chunk = []
            while len(chunk) < size:
                chunk.extend(self.block(size - len(chunk)))
            chunks.append(chunk)
        files = {"defs.inc": defs}
        main = list(head)
        for i, chunk in enumerate(chunks):
            if i % 2 == 0:
                main += chunk
            else:
                name = "part%02d.inc" % (i // 2 + 1)
                main.append(stmt("", "INCLUDE", '"%s"' % name))
                files[name] = chunk
        files["main.asm"] = main + tail
        return files


class Collide:
    """EQU definitions of names that all share one hash under the unkeyed
    symbol hash of earlier tarvek versions (FNV-1a of all but the last
    character, mixed, plus the last character): a hash-flooding source.
    Each new name used to walk past all the earlier ones."""

    ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_"

    def __init__(self, lines):
        self.lines = lines
        self.words = 1

    @staticmethod
    def fnv1a(h, text):
        for c in text.encode():
            h = ((h ^ c) * 16777619) & 0xFFFFFFFF
        return h

    def block(self, n):
        n = (n * 2654435761) % 63 ** 4       # in no order
        out = ""
        for _ in range(4):
            out += self.ALPHABET[n % 63]
            n //= 63
        return out

    def names(self, count):
        """count names "C" + one block of each colliding pair + "x"."""
        bits = max(1, (count - 1).bit_length())
        state = self.fnv1a(2166136261, "C")
        pairs = []
        for _ in range(bits):
            # the last pair often collides again from the state it led to
            if pairs and self.fnv1a(state, pairs[-1][0]) == self.fnv1a(state, pairs[-1][1]):
                pairs.append(pairs[-1])
            else:
                seen = {}
                n = 0
                while True:
                    b = self.block(n)
                    h = self.fnv1a(state, b)
                    if h in seen and seen[h] != b:
                        pairs.append((seen[h], b))
                        break
                    seen.setdefault(h, b)
                    n += 1
            state = self.fnv1a(state, pairs[-1][0])
        return ["C" + "".join(pairs[k][(i >> k) & 1] for k in range(bits)) + "x"
                for i in range(count)]

    def generate(self):
        count = self.lines - 3
        names = self.names(count)
        body = ["; tarvek benchmark workload: collide, %d names with one unkeyed hash" % count]
        body += ["%s equ %d" % (name, i) for i, name in enumerate(names)]
        body += [stmt("", "org", "0"), stmt("", "movlw", "%s & 0xFF" % names[-1])]
        return {"main.asm": body}


class Reach:
    """Code that the flow from reset reaches word by word: blocks that
    select a bank, write, skip and loop, and calls of subroutines that a
    GOTO steps over, until program memory is all but full."""

    RAM = [0x20, 0x45, 0xA0, 0xC3, 0x110, 0x150, 0x190, 0x1C0, 0x70]

    def __init__(self, lines):
        self.lines = lines
        self.words = 0
        self.rng = random.Random(zlib.crc32(b"reach"))

    def generate(self):
        body = ["; tarvek benchmark workload: reach, %d lines; assemble with -pic16f877a" % self.lines,
                stmt("", "org", "0")]
        n = 0
        while self.words < PROGRAM_WORDS - 24:
            r = hexnum(self.rng.choice(self.RAM))
            n += 1
            if self.rng.random() < 0.7:
                body += [stmt("", "banksel", r), stmt("", "movwf", r), stmt("", "btfss", r + ",0"),
                         stmt("", "incf", r + ",1"), stmt("", "pagesel", "l%d" % n),
                         stmt("l%d" % n, "decfsz", r + ",1"), stmt("", "goto", "l%d" % n)]
                self.words += 9
            else:
                body += [stmt("", "pagesel", "a%d" % n), stmt("", "goto", "a%d" % n),
                         stmt("s%d" % n, "banksel", r), stmt("", "clrf", r), stmt("", "return"),
                         stmt("a%d" % n, "pagesel", "s%d" % n), stmt("", "call", "s%d" % n)]
                self.words += 12
        body += [stmt("", "pagesel", "halt"), stmt("halt", "goto", "halt"), stmt("", "end")]
        self.words += 3
        if len(body) > self.lines:
            raise SystemExit("gen.py: reach needs at least %d lines" % len(body))
        end = body.pop()
        k = 0
        while len(body) < self.lines - 1:
            body.append("; filler %d" % k if k % 2 else "F%d equ %d" % (k, k))
            k += 1
        return {"main.asm": body + [end]}


def main(argv):
    workloads = {"common": Common, "common-microchip": CommonMicrochip, "full": Full,
                 "collide": Collide, "reach": Reach}
    if len(argv) != 4 or argv[1] not in workloads:
        sys.stderr.write("usage: gen.py common|common-microchip|full|collide|reach LINES OUTDIR\n")
        return 2
    try:
        lines = int(argv[2])
    except ValueError:
        sys.stderr.write("gen.py: LINES must be a number\n")
        return 2
    if lines < MIN_LINES:
        sys.stderr.write("gen.py: LINES must be at least %d\n" % MIN_LINES)
        return 2
    gen = workloads[argv[1]](lines)
    files = gen.generate()
    total = sum(len(v) for v in files.values())
    assert total == lines, (total, lines)
    assert gen.words <= PROGRAM_WORDS, gen.words
    os.makedirs(argv[3], exist_ok=True)
    for name, body in files.items():
        with open(os.path.join(argv[3], name), "w", newline="\n") as f:
            f.write("\n".join(body) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
