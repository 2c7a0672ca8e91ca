/*
 * Holds the instruction tables of the 14-bit and 12-bit cores and wraps each in a CoreInfo with
 * three numbers of that core. A table has one row per mnemonic token, in token order. Each row
 * gives the operand form and base word, and for the jump rows an address mask and fixup kind; a
 * few 14-bit rows also carry a warning or a second base word for the flash parts. Mnemonics a core
 * lacks (ADDLW, SUBLW, RETFIE and RETURN on the 12-bit core) keep a FORM_UNIMPLEMENTED row so that
 * the positions still match.
 */
#include "codegen/instruction_set.h"

namespace tarvek {

namespace {

// Attached only to the TRIS and OPTION rows of the 14-bit table; the 12-bit rows of these
// mnemonics carry no warning.
constexpr const char* TRIS_WARNING = "TRIS instruction not recommended";
constexpr const char* OPTION_WARNING = "OPTION instruction not recommended";

// 14-bit words:
//   f,d   00 oooo dfff ffff      f,b   01 oobb bfff ffff
//   k     11 oooo kkkk kkkk      a     10 oaaa aaaa aaaa
// clang-format off
constexpr Instruction set_14bit[MNEMONIC_COUNT] = {
//   mnemonic        form               base    addr mask  fixup       half   warn           flash base
    {TK_INSN_ADDLW,  FORM_LITERAL_FWD,  0x3E00},
    {TK_INSN_ADDWF,  FORM_REG_DEST,     0x0700},
    {TK_INSN_ANDLW,  FORM_LITERAL,      0x3900},
    {TK_INSN_ANDWF,  FORM_REG_DEST,     0x0500},
    {TK_INSN_BCF,    FORM_REG_BIT,      0x1000},
    {TK_INSN_BSF,    FORM_REG_BIT,      0x1400},
    {TK_INSN_BTFSC,  FORM_REG_BIT,      0x1800},
    {TK_INSN_BTFSS,  FORM_REG_BIT,      0x1C00},
    {TK_INSN_CALL,   FORM_ADDRESS,      0x2000, 0x7FF,     FIX_ADDR11},
    {TK_INSN_CLRF,   FORM_REG,          0x0180},
    // The first table's devices keep 0x0100; the flash parts take 0x0103,
    // the word simulators decode as CLRW and other assemblers write.
    {TK_INSN_CLRW,   FORM_NONE,         0x0100, 0,         FIX_LOW8,   false, 0, nullptr,        0x0103},
    {TK_INSN_CLRWDT, FORM_NONE,         0x0064},
    {TK_INSN_COMF,   FORM_REG_DEST,     0x0900},
    {TK_INSN_DECF,   FORM_REG_DEST,     0x0300},
    {TK_INSN_DECFSZ, FORM_REG_DEST,     0x0B00},
    {TK_INSN_GOTO,   FORM_ADDRESS,      0x2800, 0x7FF,     FIX_ADDR11},
    {TK_INSN_INCF,   FORM_REG_DEST,     0x0A00},
    {TK_INSN_INCFSZ, FORM_REG_DEST,     0x0F00},
    {TK_INSN_IORLW,  FORM_LITERAL,      0x3800},
    {TK_INSN_IORWF,  FORM_REG_DEST,     0x0400},
    {TK_INSN_MOVLW,  FORM_LITERAL_FWD,  0x3000},
    {TK_INSN_MOVF,   FORM_REG_DEST,     0x0800},
    {TK_INSN_MOVWF,  FORM_REG,          0x0080},
    {TK_INSN_NOP,    FORM_NONE,         0x0000},
    {TK_INSN_OPTION, FORM_NONE,         0x0062, 0,         FIX_LOW8,   false, 2, OPTION_WARNING},
    {TK_INSN_RETFIE, FORM_NONE,         0x0009},
    {TK_INSN_RETLW,  FORM_RETLW,        0x3400},
    {TK_INSN_RETURN, FORM_NONE,         0x0008},
    {TK_INSN_RLF,    FORM_REG_DEST,     0x0D00},
    {TK_INSN_RRF,    FORM_REG_DEST,     0x0C00},
    {TK_INSN_SLEEP,  FORM_NONE,         0x0063},
    {TK_INSN_SUBLW,  FORM_LITERAL,      0x3C00},
    {TK_INSN_SUBWF,  FORM_REG_DEST,     0x0200},
    {TK_INSN_SWAPF,  FORM_REG_DEST,     0x0E00},
    {TK_INSN_TRIS,   FORM_TRIS,         0x0060, 0,         FIX_LOW8,   false, 2, TRIS_WARNING},
    {TK_INSN_XORLW,  FORM_LITERAL,      0x3A00},
    {TK_INSN_XORWF,  FORM_REG_DEST,     0x0600},
};

// 12-bit words:
//   f,d   oooo oodf ffff         f,b   oooo bbbf ffff
//   k     oooo kkkk kkkk         GOTO  101a aaaa aaaa    CALL 1001 aaaa aaaa
// TRIS is the bare port number.
constexpr Instruction set_12bit[MNEMONIC_COUNT] = {
//   mnemonic        form                base   addr mask  fixup       half
    {TK_INSN_ADDLW,  FORM_UNIMPLEMENTED, 0x000},
    {TK_INSN_ADDWF,  FORM_REG_DEST,      0x1C0},
    {TK_INSN_ANDLW,  FORM_LITERAL,       0xE00},
    {TK_INSN_ANDWF,  FORM_REG_DEST,      0x140},
    {TK_INSN_BCF,    FORM_REG_BIT,       0x400},
    {TK_INSN_BSF,    FORM_REG_BIT,       0x500},
    {TK_INSN_BTFSC,  FORM_REG_BIT,       0x600},
    {TK_INSN_BTFSS,  FORM_REG_BIT,       0x700},
    {TK_INSN_CALL,   FORM_ADDRESS,       0x900, 0x0FF,     FIX_LOW8,   true},
    {TK_INSN_CLRF,   FORM_REG,           0x060},
    {TK_INSN_CLRW,   FORM_NONE,          0x040},
    {TK_INSN_CLRWDT, FORM_NONE,          0x004},
    {TK_INSN_COMF,   FORM_REG_DEST,      0x240},
    {TK_INSN_DECF,   FORM_REG_DEST,      0x0C0},
    {TK_INSN_DECFSZ, FORM_REG_DEST,      0x2C0},
    {TK_INSN_GOTO,   FORM_ADDRESS,       0xA00, 0x1FF,     FIX_ADDR9},
    {TK_INSN_INCF,   FORM_REG_DEST,      0x280},
    {TK_INSN_INCFSZ, FORM_REG_DEST,      0x3C0},
    {TK_INSN_IORLW,  FORM_LITERAL,       0xD00},
    {TK_INSN_IORWF,  FORM_REG_DEST,      0x100},
    {TK_INSN_MOVLW,  FORM_LITERAL_FWD,   0xC00},
    {TK_INSN_MOVF,   FORM_REG_DEST,      0x200},
    {TK_INSN_MOVWF,  FORM_REG,           0x020},
    {TK_INSN_NOP,    FORM_NONE,          0x000},
    {TK_INSN_OPTION, FORM_NONE,          0x002},
    {TK_INSN_RETFIE, FORM_UNIMPLEMENTED, 0x000},
    {TK_INSN_RETLW,  FORM_RETLW,         0x800},
    {TK_INSN_RETURN, FORM_UNIMPLEMENTED, 0x000},
    {TK_INSN_RLF,    FORM_REG_DEST,      0x340},
    {TK_INSN_RRF,    FORM_REG_DEST,      0x300},
    {TK_INSN_SLEEP,  FORM_NONE,          0x003},
    {TK_INSN_SUBLW,  FORM_UNIMPLEMENTED, 0x000},
    {TK_INSN_SUBWF,  FORM_REG_DEST,      0x080},
    {TK_INSN_SWAPF,  FORM_REG_DEST,      0x380},
    {TK_INSN_TRIS,   FORM_TRIS,          0x000},
    {TK_INSN_XORLW,  FORM_LITERAL,       0xF00},
    {TK_INSN_XORWF,  FORM_REG_DEST,      0x180},
};
// clang-format on

constexpr bool in_token_order(const Instruction* set) {
    // Row i must hold token TK_INSN_ADDLW + i, so that a row and its token name the same mnemonic;
    // a dropped or swapped row shifts the rows after it and fails here.
    for (int i = 0; i < MNEMONIC_COUNT; i++)
        if (set[i].mnemonic != TK_INSN_ADDLW + i) return false;
    return true;
}
// Checked at compile time: a table out of token order stops the build rather than pairing a
// mnemonic with another's encoding.
static_assert(in_token_order(set_14bit) && in_token_order(set_12bit));

}  // namespace

// The three numbers follow the register field of the layouts above: seven f bits on the 14-bit
// core, so 0x7F masks the field and 0x80 is one past it; five on the 12-bit core, giving 0x1F and
// 0x20. The jump rows follow the same layouts: 14-bit GOTO is 10 1aaa aaaa aaaa, base 0x2800 with
// eleven address bits under mask 0x7FF, and CALL the same with base 0x2000.
const CoreInfo core_14bit = {set_14bit, 0x7F, 0x80, 7};
// On the 12-bit core GOTO (101a aaaa aaaa) keeps nine address bits, mask 0x1FF, while CALL (1001
// aaaa aaaa) keeps only eight, mask 0x0FF, and is the row marked true in the half column.
const CoreInfo core_12bit = {set_12bit, 0x1F, 0x20, 5};

}  // namespace tarvek
