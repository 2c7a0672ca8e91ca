// Instruction statements to program words. Both cores share one encoder
// shape; their differences live in the tables of instruction_set.cpp.
// Writes program words through the image and forward references through
// the fixup lists.
#include <optional>

#include "input/text.h"
#include "pass/run.h"
#include "target/core.h"

namespace tarvek {

namespace {

enum class Forward { none, recorded };

// The operands of one instruction on one core.
class Operands {
public:
    Operands(Run& run, const CoreInfo& core) : run_(run), core_(core) {}

    // Entry: the current token follows the mnemonic. Exit: the token after
    // the operands, the words emitted; or the line abandoned.
    Flow encode(TokenKind mnemonic);
    Flow select(bool page);

private:
    Flow value(std::int32_t& v) { return run_.eval_expression(v); }
    Flow register_operand(std::int32_t& f);
    Flow forward_name(Symbol*& symbol, bool& local);
    Flow forward_reference(FixupKind kind, Forward& forward);
    Flow literal(std::uint16_t base);
    Flow byte_literal(std::int32_t& v, bool& forward);
    Flow address(const Instruction& insn);
    Flow fsr_name(std::uint32_t& n);
    bool doubled(TokenKind sign);
    Flow fsr_move(const Instruction& insn, std::uint32_t& word);
    Flow relative(const Instruction& insn);
    Flow enhanced_select(bool page);

    Run& run_;
    const CoreInfo& core_;
    std::int32_t full_register_ = -1;  // the register operand's full address, when known
};

// The first table's devices take register numbers up to the core's limit.
// A flash part also takes full data-memory addresses, as its datasheet
// gives them (TRISB is 0x86): the instruction keeps the bits within the
// bank, and the full address is remembered for the bank checks.
Flow Operands::register_operand(std::int32_t& f) {
    if (Flow flow = value(f); flow != Flow::go_on) return flow;
    const DeviceInfo& device = *run_.current_device;
    std::uint32_t limit = device.legacy() ? static_cast<std::uint32_t>(core_.register_limit)
                                          : static_cast<std::uint32_t>(device.max_ram_address);
    if (static_cast<std::uint32_t>(f) > limit) {
        run_.error("Register file address out of range");
    } else if (!device.legacy()) {
        full_register_ = f;
        f &= core_.register_limit;
    }
    return Flow::go_on;
}

// When the current token is one bare name not yet defined, gives its
// symbol (created if new) and consumes the name; else `symbol` is null.
Flow Operands::forward_name(Symbol*& symbol, bool& local) {
    symbol = nullptr;
    if (run_.token_kind != TK_IDENT && run_.token_kind != TK_LOCAL_IDENT) return Flow::go_on;
    if (run_.byte_selector() != ByteSelector::none) return Flow::go_on;
    local = run_.token_kind == TK_LOCAL_IDENT;
    if (Flow flow = run_.check_local_name(local); flow != Flow::go_on) return flow;
    Symbol* found = run_.find_symbol(run_.token_view(), local);
    if (found && found->kind != SK_UNDEFINED) return Flow::go_on;
    if (!found) {
        found = run_.add_symbol(run_.token_view(), local);
        found->kind = SK_UNDEFINED;
        found->value = 0;
    }
    run_.note_use(*found, local);
    run_.next_token();
    symbol = found;
    return Flow::go_on;
}

// When the current token is one bare name not yet defined, records a
// forward reference to it (for the word about to be emitted) and consumes
// the name.
Flow Operands::forward_reference(FixupKind kind, Forward& forward) {
    forward = Forward::none;
    Symbol* symbol;
    bool local = false;
    if (Flow flow = forward_name(symbol, local); flow != Flow::go_on) return flow;
    if (!symbol) return Flow::go_on;
    run_.record_fixup(local, symbol, kind);
    forward = Forward::recorded;
    return Flow::go_on;
}

// FSR0 or FSR1, the enhanced core's file select registers as its
// indirect instructions name them: words of the syntax in any letter case,
// whatever symbols of those names say.
Flow Operands::fsr_name(std::uint32_t& n) {
    if (run_.token_kind == TK_IDENT) {
        if (equals_ignoring_case(run_.token_view(), "fsr0") || equals_ignoring_case(run_.token_view(), "fsr1")) {
            n = run_.token_text[3] == '1' ? 1 : 0;
            run_.next_token();
            return Flow::go_on;
        }
    }
    return run_.abandon("FSR0 or FSR1 expected");
}

// Whether the current token, a sign, is the first of two written together
// (++ or --); then both are taken.
bool Operands::doubled(TokenKind sign) {
    if (run_.token_kind != sign || run_.current_char != (sign == TK_PLUS ? '+' : '-')) return false;
    run_.next_token();
    run_.next_token();
    return true;
}

// MOVIW and MOVWI: ++FSRn, --FSRn, FSRn++, FSRn-- (the mode in the two low
// bits, n above them), or k[FSRn] with k from -32 to 31.
Flow Operands::fsr_move(const Instruction& insn, std::uint32_t& word) {
    std::uint32_t n = 0;
    bool pre_increment = doubled(TK_PLUS);
    bool pre_decrement = !pre_increment && doubled(TK_MINUS);
    if (pre_increment || pre_decrement || run_.token_kind == TK_IDENT) {
        if (Flow flow = fsr_name(n); flow != Flow::go_on) return flow;
        FsrMode mode = pre_decrement ? FSR_PRE_DECREMENT : FSR_PRE_INCREMENT;
        if (!pre_increment && !pre_decrement) {
            if (doubled(TK_PLUS))
                mode = FSR_POST_INCREMENT;
            else if (doubled(TK_MINUS))
                mode = FSR_POST_DECREMENT;
            else
                return run_.abandon("++ or -- expected after FSR%u", n);
        }
        word = fsr_move_word(insn, n, mode);
        return Flow::go_on;
    }
    std::int32_t k = 0;
    if (Flow flow = value(k); flow != Flow::go_on) return flow;
    if (run_.token_kind != TK_LBRACKET) return run_.abandon("'[' expected");
    run_.next_token();
    if (Flow flow = fsr_name(n); flow != Flow::go_on) return flow;
    if (run_.token_kind != TK_RBRACKET) return run_.abandon("']' expected");
    run_.next_token();
    if (!fsr_offset_fits(k)) run_.error("FSR offset out of range (-32 to 31)");
    word = fsr_offset_word(insn.indexed_base, n, k);
    return Flow::go_on;
}

// BRA: the target's distance from the next word, -256 to 255; a name not
// yet defined waits for its value.
Flow Operands::relative(const Instruction& insn) {
    Forward forward;
    if (Flow flow = forward_reference(FIX_RELATIVE9, forward); flow != Flow::go_on) return flow;
    std::uint32_t field = 0;
    std::int32_t target = -1;
    if (forward == Forward::none) {
        if (Flow flow = value(target); flow != Flow::go_on) return flow;
        std::int32_t here = run_.current_location();
        std::int32_t distance = target - (here + 1);
        auto beyond = static_cast<std::int32_t>(relative_beyond(distance));
        if (here >= 0 && beyond > 0) run_.error("BRA target out of reach by %d word%s", beyond, beyond == 1 ? "" : "s");
        field = relative_word(0, distance);
    }
    std::optional<std::int32_t> at = run_.emit_code_word(insn.base | field);
    if (at && target >= 0 && target < run_.current_device->program_size)
        run_.jump_target.cell(*at) = static_cast<std::int16_t>(target);
    if (forward == Forward::recorded) run_.annotate_forward();
    return Flow::go_on;
}

// PAGESEL and BANKSEL on the enhanced core: one MOVLP with the target's
// bits 8 to 14 (none on a part of one page), one MOVLB with the register's bank (its bits from 7 on, as
// many as BSR has).
Flow Operands::enhanced_select(bool page) {
    const Instruction& insn = core_.instructions[(page ? TK_INSN_MOVLP : TK_INSN_MOVLB) - TK_INSN_ADDLW];
    std::uint32_t mask = operand_bits(core_, insn.form);
    int shift = page ? core_.page_address_bit : core_.bank_address_bit;
    // A part of one page needs no MOVLP: then PAGESEL makes no word, and
    // only checks that a later name gets defined.
    bool needed = !page || code_pages(*run_.current_device) > 1;
    Forward forward;
    if (Flow flow = forward_reference(needed ? (page ? FIX_PAGE7 : FIX_BANK) : FIX_DEFINED, forward);
        flow != Flow::go_on)
        return flow;
    std::int32_t v = 0;
    if (forward == Forward::none) {
        if (Flow flow = value(v); flow != Flow::go_on) return flow;
    }
    if (!needed) return Flow::go_on;
    run_.emit_code_word(insn.base | ((static_cast<std::uint32_t>(v) >> shift) & mask));
    if (forward == Forward::recorded) run_.annotate_forward();
    return Flow::go_on;
}

// PAGESEL: the page bits of the target address, bits 11 and 12 on the
// 14-bit core (PCLATH bits 3 and 4), bits 9 and 10 on the 12-bit (STATUS
// bits 5 and 6, PA0 and PA1). BANKSEL: the bank bits of a data-memory
// address, bits 7 and 8 on the 14-bit core (STATUS bits 5 and 6, RP0 and
// RP1), from bit 5 on on the 12-bit (FSR bits 5 to 7). One BCF or BSF per
// bit the device's pages or banks need; a later name's words are BCFs
// until the end of its scope sets the bits.
Flow Operands::select(bool page) {
    if (core_.core == CORE_14BIT_ENHANCED) return enhanced_select(page);
    const DeviceInfo& device = *run_.current_device;
    int count = page ? code_pages(device) : data_banks(device);
    int bits = 0;
    while ((1 << bits) < count) bits++;
    int first_bit = page ? core_.page_address_bit : core_.bank_address_bit;
    std::uint32_t reg = static_cast<std::uint32_t>(page ? core_.page_register : core_.bank_register);
    int first_reg_bit = page ? core_.page_register_bit : core_.bank_register_bit;

    Symbol* symbol;
    bool local = false;
    if (Flow flow = forward_name(symbol, local); flow != Flow::go_on) return flow;
    std::int32_t v = 0;
    if (!symbol) {
        if (Flow flow = value(v); flow != Flow::go_on) return flow;
    } else if (bits == 0) {
        run_.record_fixup(local, symbol, FIX_DEFINED);
    }
    const std::uint32_t bcf = core_.instructions[TK_INSN_BCF - TK_INSN_ADDLW].base;
    const std::uint32_t bsf = core_.instructions[TK_INSN_BSF - TK_INSN_ADDLW].base;
    for (int i = 0; i < bits; i++) {
        int bit = first_bit + i;
        std::uint32_t fields = (static_cast<std::uint32_t>(first_reg_bit + i) << core_.bit_shift) | reg;
        if (symbol) {
            run_.record_fixup(local, symbol, FIX_SELECT, bit, i > 0);
            run_.emit_code_word(bcf | fields);
        } else {
            run_.emit_code_word((((v >> bit) & 1) ? bsf : bcf) | fields);
        }
    }
    if (symbol && bits > 0) run_.annotate_forward();
    return Flow::go_on;
}

// One 8-bit literal that may name a later label (MOVLW, ADDLW, RETLW items).
Flow Operands::literal(std::uint16_t base) {
    Forward forward;
    if (Flow flow = forward_reference(FIX_LOW8, forward); flow != Flow::go_on) return flow;
    if (forward == Forward::recorded) {
        run_.emit_code_word(base);
        run_.annotate_forward();
        return Flow::go_on;
    }
    std::int32_t v = 0;
    bool waits = false;
    if (Flow flow = byte_literal(v, waits); flow != Flow::go_on) return flow;
    if (waits) {
        run_.emit_code_word(base);
        run_.annotate_forward();
        return Flow::go_on;
    }
    if (v < -128 || v > 255) {
        // The statement stops without discarding the rest of its line:
        // what follows is read as the next statement, and the line is
        // listed when its end is reached.
        run_.error("8-bit literal out of range");
        return Flow::next_line;
    }
    run_.emit_code_word(base | (static_cast<std::uint32_t>(v) & 0xFF));
    return Flow::go_on;
}

// An 8-bit literal's value; high(name) or low(name) alone with `name` not
// yet defined is recorded as a forward reference (`forward` set, `v` 0)
// for the word about to be emitted.
Flow Operands::byte_literal(std::int32_t& v, bool& forward) {
    ForwardByte byte;
    if (Flow flow = run_.eval_literal(v, byte); flow != Flow::go_on) return flow;
    forward = byte.symbol != nullptr;
    if (forward) run_.record_fixup(byte.local, byte.symbol, byte.kind);
    return Flow::go_on;
}

// GOTO and CALL: a bare name not yet defined is a forward reference; any
// other target is an expression checked against program memory.
Flow Operands::address(const Instruction& insn) {
    std::uint32_t target = 0;
    Forward forward;
    if (Flow flow = forward_reference(insn.fixup, forward); flow != Flow::go_on) return flow;
    if (forward == Forward::none) {
        std::int32_t a = 0;
        if (Flow flow = value(a); flow != Flow::go_on) return flow;
        if (a < 0 || a >= run_.current_device->program_size) run_.error("GOTO/CALL address out of range");
        if (insn.upper_half_check && (a & 0x100)) run_.error("CALL address in upper half of a page");
        target = static_cast<std::uint32_t>(a);
    }
    std::optional<std::int32_t> at = run_.emit_code_word(insn.base | (target & insn.address_mask));
    if (forward == Forward::none && at && target < static_cast<std::uint32_t>(run_.current_device->program_size))
        run_.jump_target.cell(*at) = static_cast<std::int16_t>(target);
    if (forward == Forward::recorded) run_.annotate_forward();
    return Flow::go_on;
}

Flow Operands::encode(TokenKind mnemonic) {
    if (mnemonic < TK_INSN_ADDLW || mnemonic > TK_INSN_SUBWFB) return run_.abandon("Syntax error");
    const Instruction& insn = core_.instructions[mnemonic - TK_INSN_ADDLW];
    std::uint32_t word = insn.flash_base >= 0 && !run_.current_device->legacy()
                             ? static_cast<std::uint32_t>(insn.flash_base)
                             : insn.base;
    std::int32_t f = 0, v = 0;
    bool waits = false;  // the word waits for a forward reference

    switch (insn.form) {
        case FORM_REG_DEST:
            if (Flow flow = register_operand(f); flow != Flow::go_on) return flow;
            v = 1;
            if (run_.token_kind == TK_COMMA) {
                run_.next_token();
                if (Flow flow = value(v); flow != Flow::go_on) return flow;
            } else if (run_.warning_level >= 1) {
                run_.warning("Destination speficier omitted");
            }
            word |= static_cast<std::uint32_t>(f & core_.register_limit);
            if (v != 0) word |= core_.destination_bit;
            break;

        case FORM_REG:
            if (Flow flow = register_operand(f); flow != Flow::go_on) return flow;
            word |= static_cast<std::uint32_t>(f);
            break;

        case FORM_REG_BIT:
            if (Flow flow = register_operand(f); flow != Flow::go_on) return flow;
            if (run_.token_kind != TK_COMMA) return run_.abandon("',' expected");
            run_.next_token();
            if (Flow flow = value(v); flow != Flow::go_on) return flow;
            if (static_cast<std::uint32_t>(v) > 7) run_.error("Bit number out of range");
            word |= (static_cast<std::uint32_t>(v) << core_.bit_shift) | static_cast<std::uint32_t>(f);
            break;

        case FORM_LITERAL:
            if (Flow flow = byte_literal(v, waits); flow != Flow::go_on) return flow;
            if (!waits && (v < -128 || v > 255)) run_.error("8-bit literal out of range");
            word |= static_cast<std::uint32_t>(v) & 0xFF;
            break;

        case FORM_LITERAL_FWD: return literal(insn.base);

        case FORM_RETLW:
            for (;;) {
                if (run_.token_kind == TK_STRING) {
                    std::string text(run_.token_text, run_.token_length);
                    for (unsigned char c : text) run_.emit_code_word(insn.base | c);
                    run_.next_token();
                } else if (Flow flow = literal(insn.base); flow != Flow::go_on) {
                    return flow;
                }
                if (run_.token_kind != TK_COMMA) return Flow::go_on;
                run_.next_token();
            }

        case FORM_ADDRESS: return address(insn);

        case FORM_TRIS:
            if (Flow flow = value(v); flow != Flow::go_on) return flow;
            if (v < 5 || v > 7) run_.error("Invalid register address for TRIS");
            word |= static_cast<std::uint32_t>(v);
            break;

        case FORM_NONE: break;

        case FORM_FSR_MOVE:
            if (Flow flow = fsr_move(insn, word); flow != Flow::go_on) return flow;
            break;

        case FORM_ADDFSR: {
            std::uint32_t n = 0;
            if (Flow flow = fsr_name(n); flow != Flow::go_on) return flow;
            if (run_.token_kind != TK_COMMA) return run_.abandon("',' expected");
            run_.next_token();
            if (Flow flow = value(v); flow != Flow::go_on) return flow;
            if (!fsr_offset_fits(v)) run_.error("FSR offset out of range (-32 to 31)");
            word = fsr_offset_word(static_cast<std::uint16_t>(word), n, v);
            break;
        }

        case FORM_RELATIVE: return relative(insn);

        case FORM_BANK:
        case FORM_PAGE: {
            if (Flow flow = value(v); flow != Flow::go_on) return flow;
            std::uint32_t mask = operand_bits(core_, insn.form);
            if (static_cast<std::uint32_t>(v) > mask)
                run_.error("%s out of range (0 to %u)", insn.form == FORM_BANK ? "Bank number" : "PCLATH value", mask);
            word |= static_cast<std::uint32_t>(v) & mask;
            break;
        }

        case FORM_UNIMPLEMENTED: return run_.abandon("Unimplemented instruction for PIC%s", run_.current_device->name);
    }
    std::optional<std::int32_t> at = run_.emit_code_word(word);
    if (waits) run_.annotate_forward();
    if (full_register_ >= 0 && at) run_.register_of.cell(*at) = static_cast<std::int16_t>(full_register_);
    if (insn.warn_level && run_.warning_level >= insn.warn_level) run_.warning("%s", insn.warning);
    return Flow::go_on;
}

}  // namespace

Flow Run::encode_instruction(TokenKind mnemonic) {
    return Operands(*this, core_info(current_device->core)).encode(mnemonic);
}

Flow Run::encode_selection(bool page) {
    require_device();
    return Operands(*this, core_info(current_device->core)).select(page);
}

TokenKind Run::enhanced_mnemonic() {
    if (token_kind != TK_IDENT || !current_device || current_device->core != CORE_14BIT_ENHANCED) return TK_IDENT;
    TokenKind kind = lookup_enhanced_mnemonic(token_view());
    return kind != TK_IDENT && is_soft_keyword(token_view()) ? kind : TK_IDENT;
}

Selection Run::selection_word() {
    if (token_kind != TK_IDENT) return Selection::none;
    Selection selection;
    if (equals_ignoring_case(token_view(), "pagesel"))
        selection = Selection::page;
    else if (equals_ignoring_case(token_view(), "banksel"))
        selection = Selection::bank;
    else
        return Selection::none;
    return is_soft_keyword(token_view()) ? selection : Selection::none;
}

}  // namespace tarvek
