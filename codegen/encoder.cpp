// Instruction statements to program words. Both cores share one encoder
// shape; their differences live in the tables of instruction_set.cpp.
#include "codegen/instruction_set.h"
#include "driver/run.h"

namespace tarvek {

// Both wrappers pass their core's table to the shared encode, which does all the work.
int Run::encode_14bit(TokenKind mnemonic) { return encode(core_14bit, mnemonic); }
int Run::encode_12bit(TokenKind mnemonic) { return encode(core_12bit, mnemonic); }

// Evaluates one operand; false when the evaluation failed (the line has
// then been abandoned).
bool Run::eval_operand_checked(std::int32_t& value) {
    // eval_expression reports a failure through expr_error, not through its result, so the value
    // is meaningful only when this returns true.
    value = eval_expression();
    return !expr_error;
}

bool Run::register_operand(const CoreInfo& core, std::int32_t& f) {
    if (!eval_operand_checked(f)) return false;
    // The unsigned comparison also catches negative addresses, since -1 becomes a huge value. The
    // error does not abandon the line: true is still returned, and the caller encodes f anyway.
    if (static_cast<std::uint32_t>(f) > static_cast<std::uint32_t>(core.register_limit))
        error(0, "Register file address out of range");
    return true;
}

// GOTO and CALL: a bare name not yet defined is a forward reference; any
// other target is an expression checked against program memory.
int Run::encode_address(const Instruction& insn) {
    std::uint32_t target = 0;
    // On Forward::recorded, target stays 0; a fixup patches the address bits once the label is
    // defined.
    Forward forward = forward_reference(insn.fixup);
    if (forward == Forward::failed) return -1;
    if (forward == Forward::none) {
        std::int32_t a;
        if (!eval_operand_checked(a)) return -1;
        if (a < 0 || a >= current_device->program_size) error(0, "GOTO/CALL address out of range");
        // On the 12-bit core, a CALL target with bit 0x100 set (for example 0x180) is reported,
        // but it is still encoded.
        if (insn.upper_half_check && (a & 0x100)) error(0, "CALL address in upper half of a page");
        target = static_cast<std::uint32_t>(a);
    }
    emit_code_word(insn.base | (target & insn.address_mask));
    if (forward == Forward::recorded) list_flags |= LIST_FORWARD;
    return 0;
}

// Entry: the current token follows the mnemonic. Returns 0 with the current
// token after the operands, or -1 when the line has been abandoned.
int Run::encode(const CoreInfo& core, TokenKind mnemonic) {
    if (!is_mnemonic(mnemonic)) {
        error(1, "Syntax error");
        return -1;
    }
    // Mnemonic tokens are laid out in instruction-table order from TK_INSN_ADDLW; the is_mnemonic
    // check above keeps this index inside the table.
    const Instruction& insn = core.instructions[mnemonic - TK_INSN_ADDLW];
    std::uint32_t word = insn.base;
    std::int32_t f = 0, value = 0;

    switch (insn.form) {
        case FORM_REG_DEST:
            if (!register_operand(core, f)) return -1;
            // With no ", d" operand the destination defaults to 1, the register file, and
            // destination_bit is set.
            value = 1;
            if (token_kind == TK_COMMA) {
                next_token();
                if (!eval_operand_checked(value)) return -1;
            } else if (warning_level >= 1) {
                warning("Destination speficier omitted");
            }
            // With register_limit 0x7F, f = 0x85 is reported as out of range yet still encoded as
            // 0x05.
            word |= static_cast<std::uint32_t>(f & core.register_limit);
            if (value != 0) word |= core.destination_bit;
            break;

        case FORM_REG:
            if (!register_operand(core, f)) return -1;
            word |= static_cast<std::uint32_t>(f);
            break;

        case FORM_REG_BIT:
            if (!register_operand(core, f)) return -1;
            if (token_kind != TK_COMMA) {
                error(1, "',' expected");
                return -1;
            }
            next_token();
            if (!eval_operand_checked(value)) return -1;
            if (static_cast<std::uint32_t>(value) > 7) error(0, "Bit number out of range");
            word |= (static_cast<std::uint32_t>(value) << core.bit_shift) | static_cast<std::uint32_t>(f);
            break;

        case FORM_LITERAL:
            if (!eval_operand_checked(value)) return -1;
            // Negative literals down to -128 are accepted and stored in two's complement: -1
            // becomes 0xFF.
            if (value < -128 || value > 255) error(0, "8-bit literal out of range");
            word |= static_cast<std::uint32_t>(value) & 0xFF;
            break;

        case FORM_LITERAL_FWD: return literal_operand(insn.base) ? -1 : 0;

        case FORM_RETLW:
            // Each string character becomes its own RETLW word: RETLW "AB",0 emits three words.
            // The loop returns at the first token that is not a comma, so it never reaches the
            // common emit below.
            for (;;) {
                if (token_kind == TK_STRING) {
                    std::string text(token_text, token_length);
                    for (unsigned char c : text) emit_code_word(insn.base | c);
                    next_token();
                } else if (literal_operand(insn.base)) {
                    return -1;
                }
                if (token_kind != TK_COMMA) return 0;
                next_token();
            }

        case FORM_ADDRESS: return encode_address(insn);

        case FORM_TRIS:
            if (!eval_operand_checked(value)) return -1;
            // Only 5 to 7 are accepted; any other value is reported but still ORed into the word.
            if (value < 5 || value > 7) error(0, "Invalid register address for TRIS");
            word |= static_cast<std::uint32_t>(value);
            break;

        case FORM_NONE: break;

        case FORM_UNIMPLEMENTED:
            error(1, "Unimplemented instruction for PIC%s", current_device->name);
            return -1;
    }
    emit_code_word(word);
    // The instruction's warning comes after its word is emitted, and only at or above its own
    // warning level.
    if (insn.warn_level && warning_level >= insn.warn_level) warning("%s", insn.warning);
    return 0;
}

}  // namespace tarvek
