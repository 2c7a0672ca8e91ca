// The dialect's instructions on the shared instruction tables: lower- or
// upper-case mnemonics, w and f destinations, the vendor's
// pseudo-instructions, RETURN on the 12-bit core, BANKSEL, BANKISEL,
// PAGESEL and PAGESELW; operands may name labels defined further down.
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "codegen/devices.h"
#include "codegen/instruction_set.h"
#include "microchip/dialect.h"
#include "microchip/words.h"
#include "pass/run.h"
#include "target/core.h"

namespace tarvek::microchip {

namespace {

// The mnemonics of the instruction tables, in TokenKind order: the 37 of
// the classic cores, then the enhanced core's own, which are instructions
// only on that core (elsewhere labels and macros may take these names).
constexpr const char* mnemonics[INSTRUCTION_COUNT] = {
    "ADDLW",  "ADDWF", "ANDLW",  "ANDWF",  "BCF",    "BSF",    "BTFSC",  "BTFSS", "CALL",  "CLRF",  "CLRW",
    "CLRWDT", "COMF",  "DECF",   "DECFSZ", "GOTO",   "INCF",   "INCFSZ", "IORLW", "IORWF", "MOVLW", "MOVF",
    "MOVWF",  "NOP",   "OPTION", "RETFIE", "RETLW",  "RETURN", "RLF",    "RRF",   "SLEEP", "SUBLW", "SUBWF",
    "SWAPF",  "TRIS",  "XORLW",  "XORWF",  "ADDFSR", "ADDWFC", "ASRF",   "BRA",   "BRW",   "CALLW", "LSLF",
    "LSRF",   "MOVIW", "MOVLB",  "MOVLP",  "MOVWI",  "RESET",  "SUBWFB",
};

// Register file addresses that the pseudo-instructions write into their operands: STATUS for flag
// tests and bank bits, FSR for the 12-bit core's bank bits, PCLATH for the other cores' page bits.
constexpr int STATUS = 3, FSR = 4, PCLATH = 10;
// Bit positions inside STATUS, used as the bit operand of the generated BTFSC, BTFSS, BCF and BSF
// words.
constexpr int BIT_C = 0, BIT_DC = 1, BIT_Z = 2;

// The vendor's pseudo-instructions.
enum class Pseudo {
    movfw,
    tstf,
    negf,
    // A skip_set word is taken when its flag is set and becomes BTFSS; skip_clear is taken when
    // the flag is clear and becomes BTFSC.
    skip_set,
    skip_clear,
    // A branch_set word jumps when its flag is set: BTFSC on the flag, then GOTO. branch_clear
    // uses BTFSS instead.
    branch_set,
    branch_clear,
    clear_bit,
    set_bit,
    // An add_carry word is BTFSC on the flag followed by INCF, so the register changes only when
    // the flag is set; sub_carry uses DECF.
    add_carry,
    sub_carry,
    b,
    lcall,
    lgoto,
    banksel,
    bankisel,
    pagesel,
    pageselw
};
// One row of the pseudo-instruction table. The name must match the looked-up word exactly, and all
// names here are upper case.
struct PseudoWord {
    const char* name;
    Pseudo kind;
    int bit;  // STATUS bit for the skips, branches and flag settings; carry bit for addcf...
};
constexpr PseudoWord pseudos[] = {
    {"MOVFW", Pseudo::movfw, 0},
    {"TSTF", Pseudo::tstf, 0},
    {"NEGF", Pseudo::negf, 0},
    {"SKPZ", Pseudo::skip_set, BIT_Z},
    {"SKPNZ", Pseudo::skip_clear, BIT_Z},
    {"SKPC", Pseudo::skip_set, BIT_C},
    {"SKPNC", Pseudo::skip_clear, BIT_C},
    {"SKPDC", Pseudo::skip_set, BIT_DC},
    {"SKPNDC", Pseudo::skip_clear, BIT_DC},
    {"BZ", Pseudo::branch_set, BIT_Z},
    {"BNZ", Pseudo::branch_clear, BIT_Z},
    {"BC", Pseudo::branch_set, BIT_C},
    {"BNC", Pseudo::branch_clear, BIT_C},
    {"BDC", Pseudo::branch_set, BIT_DC},
    {"BNDC", Pseudo::branch_clear, BIT_DC},
    {"CLRC", Pseudo::clear_bit, BIT_C},
    {"SETC", Pseudo::set_bit, BIT_C},
    {"CLRZ", Pseudo::clear_bit, BIT_Z},
    {"SETZ", Pseudo::set_bit, BIT_Z},
    {"CLRDC", Pseudo::clear_bit, BIT_DC},
    {"SETDC", Pseudo::set_bit, BIT_DC},
    {"ADDCF", Pseudo::add_carry, BIT_C},
    {"SUBCF", Pseudo::sub_carry, BIT_C},
    {"ADDDCF", Pseudo::add_carry, BIT_DC},
    {"SUBDCF", Pseudo::sub_carry, BIT_DC},
    {"B", Pseudo::b, 0},
    {"LCALL", Pseudo::lcall, 0},
    {"LGOTO", Pseudo::lgoto, 0},
    {"BANKSEL", Pseudo::banksel, 0},
    {"BANKISEL", Pseudo::bankisel, 0},
    {"PAGESEL", Pseudo::pagesel, 0},
    {"PAGESELW", Pseudo::pageselw, 0},
};

// Every line asks for its first words: the tables are looked up by hash.
int mnemonic_of(const std::string& word, bool enhanced) {
    // The map is built once, on the first call. Its string_view keys point into the string
    // literals of mnemonics, which live for the whole run.
    static const std::unordered_map<std::string_view, int> index = [] {
        std::unordered_map<std::string_view, int> map;
        for (int i = 0; i < INSTRUCTION_COUNT; i++) map.emplace(mnemonics[i], i);
        return map;
    }();
    auto found = index.find(word);
    // Entries from MNEMONIC_COUNT on belong to the enhanced core only. On other cores a word such
    // as BRA gives -1, so it stays free to be a label or macro name.
    if (found == index.end() || found->second >= (enhanced ? INSTRUCTION_COUNT : MNEMONIC_COUNT)) return -1;
    return found->second;
}

// Returns a pointer into the static pseudos table, or nullptr when the word is no
// pseudo-instruction. Pseudo names are not filtered by core.
const PseudoWord* pseudo_of(const std::string& word) {
    static const std::unordered_map<std::string_view, const PseudoWord*> index = [] {
        std::unordered_map<std::string_view, const PseudoWord*> map;
        for (const PseudoWord& p : pseudos) map.emplace(p.name, &p);
        return map;
    }();
    auto found = index.find(word);
    return found == index.end() ? nullptr : found->second;
}

// Bits that count `n` things: 1 -> 0, 2 -> 1, 3 and 4 -> 2, ...
int bits_for(int n) {
    // This is the ceiling of log2(n). For n = 3 the loop stops at bits = 2, since 1<<1 = 2 < 3 but
    // 1<<2 = 4 is not. Any n of 1 or less gives 0.
    int bits = 0;
    while ((1 << bits) < n) bits++;
    return bits;
}

// One operand's value; at the final evaluation a name still undefined is
// an error, before it sets `waiting`.
std::optional<std::int64_t> operand(Run& run, const Tokens& op, std::int64_t here, bool final, bool& waiting) {
    // The whole token range is evaluated, with `here` as the current address.
    std::optional<Value> v = evaluate(run, op, 0, op.size(), here);
    // A failed evaluation returns empty without setting `waiting`, so the caller emits an ordinary
    // word rather than a deferred one.
    if (!v) return std::nullopt;
    // An unknown value means a name is not yet defined; `missing` holds that name for the final
    // error.
    if (!v->known) {
        if (final)
            run.error("'%s' is not defined", v->missing.c_str());
        else
            waiting = true;
        return std::nullopt;
    }
    return v->value;
}

// FSR0 or FSR1 (and INDF0 or INDF1 where `indf`), words of the indirect
// instructions' syntax in any letter case: 0 or 1, or -1 for another
// token. A name keeps its text when an operand is frozen.
int fsr_number(const Token& t, bool indf) {
    // A quoted string never names a pointer, even when its text reads FSR0.
    if (t.kind == Tok::string) return -1;
    // Comparison is on the upper-cased text, so fsr1 and Fsr1 match as well.
    std::string u = upper(t.text);
    if (u == "FSR0" || (indf && u == "INDF0")) return 0;
    if (u == "FSR1" || (indf && u == "INDF1")) return 1;
    return -1;
}

// The pointer an operand names: one of those words, or, as Microchip's
// assembler takes it, an expression known here whose value is the address
// of FSR0L or FSR1L (4, 6), or of INDF0 or INDF1 (0, 1) where `indf`.
int fsr_operand(Run& run, const Tokens& op, std::int64_t here, bool indf) {
    // An empty operand names no pointer.
    if (op.empty()) return -1;
    if (op.size() == 1 && fsr_number(op[0], indf) >= 0) return fsr_number(op[0], indf);
    bool quiet = op.size() == 1 && op[0].kind == Tok::ident;  // an unknown name: the caller's message says it
    if (!quiet) {
        // Text carrying the indirect syntax is turned down before evaluation. FORM_FSR_MOVE strips
        // these operators itself and passes only the remaining part here.
        for (const Token& t : op)
            if (t.kind == Tok::op && (t.text == "++" || t.text == "--" || t.text == "[" || t.text == "]")) return -1;
    }
    std::optional<Value> v = evaluate(run, op, 0, op.size(), here);
    // A pointer must be known at this point: an undefined name gives -1 rather than waiting for a
    // later definition.
    if (!v || !v->known) return -1;
    // For example, a symbol equal to 4 gives FSR0. With `indf`, 0 gives FSR0 and 1 gives FSR1.
    if (v->value == 4 || (indf && v->value == 0)) return 0;
    if (v->value == 6 || (indf && v->value == 1)) return 1;
    return -1;
}

// Accepts only a lone identifier W or F, in any case, and sets d to 0 or 1. Otherwise it returns
// false and leaves d untouched, so the caller evaluates the operand as an expression.
bool is_destination_word(const Tokens& op, int& d) {
    if (op.size() != 1 || op[0].kind != Tok::ident) return false;
    std::string u = upper(op[0].text);
    if (u == "W")
        d = 0;
    else if (u == "F")
        d = 1;
    else
        return false;
    return true;
}

// The word of one instruction from the table with its operands; none after
// an error or while an operand waits for a name.
std::optional<std::uint32_t> encode(Run& run, int index, const std::vector<Tokens>& ops, std::int64_t here, bool final,
                                    bool& waiting, Dialect* dialect) {
    // Dereferenced without a check: a device must already be chosen, which Dialect::instruction
    // ensures through need_device.
    const DeviceInfo& device = *run.current_device;
    const CoreInfo& core = core_info(device.core);
    const Instruction& in = core.instructions[index];
    const char* name = mnemonics[index];
    // The register operand keeps only the bits of register_limit. Address bits above it, such as
    // bank bits, are dropped without a message.
    auto reg_mask = static_cast<std::uint32_t>(core.register_limit);
    // Reports the first fault, either a wrong operand count or an empty operand, and returns false
    // so the caller gives up on the word.
    auto count = [&](std::size_t least, std::size_t most) {
        if (ops.size() < least || ops.size() > most) {
            if (least == most)
                run.error("%s takes %zu operand%s", name, least, least == 1 ? "" : "s");
            else
                run.error("%s takes %zu or %zu operands", name, least, most);
            return false;
        }
        for (const Tokens& op : ops)
            if (op.empty()) {
                run.error("%s has an empty operand", name);
                return false;
            }
        return true;
    };
    switch (in.form) {
        case FORM_NONE:
            if (!count(0, 0)) return std::nullopt;
            // Devices that are not legacy take flash_base when the table gives one (0 or more);
            // otherwise base is used.
            return (!device.legacy() && in.flash_base >= 0) ? static_cast<std::uint32_t>(in.flash_base) : in.base;
        case FORM_UNIMPLEMENTED:
            // RETURN with no operands is encoded as 0x800. Any other instruction of this form, or
            // RETURN with operands, gets the error below.
            if (index == TK_INSN_RETURN - TK_INSN_ADDLW && count(0, 0)) return 0x800u;  // RETLW 0
            run.error("%s is no instruction of the 12-bit core", name);
            return std::nullopt;
        case FORM_REG_DEST: {
            if (!count(1, 2)) return std::nullopt;
            // The register is evaluated before the destination, so either operand can set
            // `waiting` in the same pass.
            auto f = operand(run, ops[0], here, final, waiting);
            // With one operand the destination defaults to f.
            int d = 1;
            if (ops.size() == 2 && !is_destination_word(ops[1], d)) {
                auto v = operand(run, ops[1], here, final, waiting);
                if (!v) return std::nullopt;
                // Only the lowest bit counts. A destination of 3 gives d = 1 (f), with the warning
                // below.
                d = static_cast<int>(*v & 1);
                if (*v != 0 && *v != 1) {
#define TARVEK_DESTINATION_TEXT \
    "The destination of %s is w (0) or f (1); 0x%llX is neither, and its lowest bit (%s) is used"
                    auto shown = static_cast<unsigned long long>(*v & 0xFFFFFFFF);
                    if (dialect)
                        dialect->warn(202, TARVEK_DESTINATION_TEXT, name, shown, d ? "f" : "w");
                    else
                        run.warning(TARVEK_DESTINATION_TEXT, name, shown, d ? "f" : "w");
#undef TARVEK_DESTINATION_TEXT
                }
            }
            // This check comes after the destination so that the destination's warning appears
            // even when the register is still waiting.
            if (!f) return std::nullopt;
            return in.base | (d ? core.destination_bit : 0u) | (static_cast<std::uint32_t>(*f) & reg_mask);
        }
        case FORM_REG: {
            if (!count(1, 1)) return std::nullopt;
            auto f = operand(run, ops[0], here, final, waiting);
            if (!f) return std::nullopt;
            return in.base | (static_cast<std::uint32_t>(*f) & reg_mask);
        }
        case FORM_REG_BIT: {
            if (!count(2, 2)) return std::nullopt;
            auto f = operand(run, ops[0], here, final, waiting);
            auto b = operand(run, ops[1], here, final, waiting);
            if (!f || !b) return std::nullopt;
            // Both operands are evaluated before the range check, so a bit number of 8 fails here
            // while a waiting register still returns empty above.
            if (*b < 0 || *b > 7) {
                run.error("The bit number of %s is 0 to 7, not %lld", name, static_cast<long long>(*b));
                return std::nullopt;
            }
            // The bit field's position depends on the core, taken from core.bit_shift.
            return in.base | (static_cast<std::uint32_t>(*b) << core.bit_shift) |
                   (static_cast<std::uint32_t>(*f) & reg_mask);
        }
        case FORM_LITERAL:
        case FORM_LITERAL_FWD:
        case FORM_RETLW: {
            if (!count(1, 1)) return std::nullopt;
            auto k = operand(run, ops[0], here, final, waiting);
            if (!k) return std::nullopt;
            // Signed and unsigned byte values both pass. -1 encodes as 0xFF with no warning; 0x1FF
            // warns and also encodes as 0xFF.
            if (*k < -128 || *k > 255) {
                if (dialect)
                    dialect->warn(202, "The literal 0x%llX of %s does not fit in 8 bits; its low 8 bits are used",
                                  static_cast<unsigned long long>(*k & 0xFFFFFFFF), name);
                else
                    run.warning("The literal 0x%llX of %s does not fit in 8 bits; its low 8 bits are used",
                                static_cast<unsigned long long>(*k & 0xFFFFFFFF), name);
            }
            return in.base | (static_cast<std::uint32_t>(*k) & 0xFF);
        }
        case FORM_ADDRESS: {
            if (!count(1, 1)) return std::nullopt;
            auto a = operand(run, ops[0], here, final, waiting);
            if (!a) return std::nullopt;
            // The full address must lie in this device's program memory, even though only the bits
            // of address_mask are encoded.
            if (*a < 0 || *a >= device.program_size) {
                run.error("%s 0x%llX: the address lies outside the program memory of %s", name,
                          static_cast<unsigned long long>(*a & 0xFFFFFFFF), display_name(device).c_str());
                return std::nullopt;
            }
            // Bit 8 set means the second 256 words of a 512-word page. 0x150 is refused here,
            // while 0x250 passes.
            if (in.upper_half_check && (*a & 0x100)) {
                run.error(
                    "CALL on the 12-bit core reaches only the first 256 words of a page; 0x%llX is not among them",
                    static_cast<unsigned long long>(*a));
                return std::nullopt;
            }
            // Address bits above address_mask are dropped; they come from the page selection that
            // LCALL, LGOTO or PAGESEL emit.
            return in.base | (static_cast<std::uint32_t>(*a) & in.address_mask);
        }
        case FORM_TRIS: {
            if (!count(1, 1)) return std::nullopt;
            auto p = operand(run, ops[0], here, final, waiting);
            if (!p) return std::nullopt;
            // Only registers 5 to 9 are taken; the value is placed into the word without a mask.
            if (*p < 5 || *p > 9) {
                run.error("TRIS takes a port register 5 to 9, not %lld", static_cast<long long>(*p));
                return std::nullopt;
            }
            return in.base | static_cast<std::uint32_t>(*p);
        }
        // The indirect forms are tried in order: pre-increment or pre-decrement, then post forms,
        // then k[FSRn], then a pointer alone.
        case FORM_FSR_MOVE: {
            if (!count(1, 1)) return std::nullopt;
            const Tokens& op = ops[0];
            std::size_t size = op.size();
            auto is = [&](std::size_t i, const char* text) {
                return i < size && op[i].kind == Tok::op && op[i].text == text;
            };
            auto part = [&](std::size_t from, std::size_t to) { return Tokens(op.begin() + from, op.begin() + to); };
            int n = -1;
            // "++ FSR1" matches the first form, and the pointer is read from the tokens after the
            // operator.
            if (size >= 2 && (is(0, "++") || is(0, "--")) && (n = fsr_operand(run, part(1, size), here, true)) >= 0)
                return fsr_move_word(in, static_cast<std::uint32_t>(n),
                                     is(0, "++") ? FSR_PRE_INCREMENT : FSR_PRE_DECREMENT);
            // "FSR0 --" matches here; the pointer is read from every token but the last.
            if (size >= 2 && (is(size - 1, "++") || is(size - 1, "--")) &&
                (n = fsr_operand(run, part(0, size - 1), here, true)) >= 0)
                return fsr_move_word(in, static_cast<std::uint32_t>(n),
                                     is(size - 1, "++") ? FSR_POST_INCREMENT : FSR_POST_DECREMENT);
            // `open` ends as the index of the last "[", or as size when there is none.
            std::size_t open = size;
            for (std::size_t i = 0; i < size; i++)
                if (is(i, "[")) open = i;
            // open > 0 requires an offset before "[", and open + 2 < size requires at least one
            // token between the brackets. "3 [ FSR1 ]" gives open = 1 with size 4.
            if (open > 0 && open + 2 < size && is(size - 1, "]") &&
                (n = fsr_operand(run, part(open + 1, size - 1), here, true)) >= 0) {
                // The offset alone may wait for a later name; the pointer inside the brackets must
                // already be known.
                auto k = operand(run, part(0, open), here, final, waiting);
                if (!k) return std::nullopt;
                if (!fsr_offset_fits(*k)) {
                    run.error("The offset of %s k[FSR%d] is -32 to 31, not %lld", name, n, static_cast<long long>(*k));
                    return std::nullopt;
                }
                return fsr_offset_word(in.indexed_base, static_cast<std::uint32_t>(n), *k);
            }
            // A pointer alone is taken as 0[FSRn], as Microchip's assembler does.
            bool plain = open == size && !is(0, "++") && !is(0, "--") && !is(size - 1, "++") && !is(size - 1, "--");
            // For example, MOVIW FSR0 encodes as MOVIW 0[FSR0].
            if (plain && (n = fsr_operand(run, op, here, true)) >= 0)
                return fsr_offset_word(in.indexed_base, static_cast<std::uint32_t>(n), 0);
            run.error("%s takes ++FSRn, --FSRn, FSRn++, FSRn-- or k[FSRn], with n 0 or 1", name);
            return std::nullopt;
        }
        case FORM_ADDFSR: {
            if (!count(2, 2)) return std::nullopt;
            // `indf` is false here, so INDF0, INDF1 and the values 0 and 1 are refused; only FSRn
            // words or the values 4 and 6 are taken.
            int n = fsr_operand(run, ops[0], here, false);
            if (n < 0) {
                run.error("ADDFSR takes FSR0 or FSR1 first");
                return std::nullopt;
            }
            auto k = operand(run, ops[1], here, final, waiting);
            if (!k) return std::nullopt;
            if (!fsr_offset_fits(*k)) {
                run.error("ADDFSR adds -32 to 31 to FSR%d, not %lld", n, static_cast<long long>(*k));
                return std::nullopt;
            }
            return fsr_offset_word(in.base, static_cast<std::uint32_t>(n), *k);
        }
        case FORM_RELATIVE: {
            if (!count(1, 1)) return std::nullopt;
            auto a = operand(run, ops[0], here, final, waiting);
            if (!a) return std::nullopt;
            // The distance counts from the word after the branch, so BRA at 0x10 targeting 0x10
            // gives -1.
            std::int64_t distance = *a - (here + 1);
            // relative_beyond returns how far the distance lies outside the reach, or 0 or less
            // when it fits.
            if (std::int64_t beyond = relative_beyond(distance); beyond > 0) {
                run.error("BRA reaches 256 words back and 255 on; 0x%llX lies %lld word%s beyond",
                          static_cast<unsigned long long>(*a & 0xFFFFFFFF), static_cast<long long>(beyond),
                          beyond == 1 ? "" : "s");
                return std::nullopt;
            }
            return relative_word(in.base, distance);
        }
        case FORM_BANK:
        case FORM_PAGE: {
            if (!count(1, 1)) return std::nullopt;
            auto k = operand(run, ops[0], here, final, waiting);
            if (!k) return std::nullopt;
            // The mask comes from the core and gives the MOVLB or MOVLP operand width.
            std::uint32_t mask = operand_bits(core, in.form);
            if (*k < 0 || *k > mask) {
#define TARVEK_SELECT_TEXT "The operand 0x%llX of %s does not fit in its %d bits; its low bits are used"
                auto shown = static_cast<unsigned long long>(*k & 0xFFFFFFFF);
                // The width shown is bits_for(mask + 1): a mask of 0x1F gives 32, and so 5 bits.
                int bits = bits_for(static_cast<int>(mask) + 1);
                if (dialect)
                    dialect->warn(202, TARVEK_SELECT_TEXT, shown, name, bits);
                else
                    run.warning(TARVEK_SELECT_TEXT, shown, name, bits);
#undef TARVEK_SELECT_TEXT
            }
            return in.base | (static_cast<std::uint32_t>(*k) & mask);
        }
    }
    // Reached only for a form the switch does not list.
    return std::nullopt;
}

}  // namespace

// True for a table mnemonic valid on the given core, or for any pseudo name on every core. A
// pseudo-instruction that does not fit the core is refused later, when it is assembled.
bool is_instruction_word(const std::string& word, bool enhanced) {
    return mnemonic_of(word, enhanced) >= 0 || pseudo_of(word);
}

// Writes one word at pc_ into whichever memory holds that address, masked to the core's word
// width: 12 bits on the 12-bit core, 14 bits otherwise.
void Dialect::emit(std::uint32_t word) {
    need_device();
    const DeviceInfo& d = *run_.current_device;
    std::uint32_t mask = d.core == CORE_12BIT ? 0xFFF : 0x3FFF;
    // pc_ advances before the range checks, so it also moves past an address that is refused
    // below.
    std::int64_t at = pc_++;
    if (at >= 0 && at < d.program_size) {
        run_.org_mode = ORG_CODE;
        run_.code_address = static_cast<std::int32_t>(at);
        run_.emit_code_word(word & mask);
    } else if (d.eeprom_size > 0 && at >= 0x2100 && at < 0x2100 + d.eeprom_size) {
        run_.org_mode = ORG_EDATA;
        run_.eeprom_address = static_cast<std::int32_t>(at - 0x2100);
        run_.emit_eeprom_byte(static_cast<std::int32_t>(word & 0xFF));
    } else if (at >= d.id_address && at < d.id_address + 4) {
        // On the first ID write, all four ID words are filled with the all-ones word value, so ID
        // words that are never written keep that value.
        if (run_.id_words[0] == EMPTY_WORD)
            for (std::uint16_t& w : run_.id_words) w = static_cast<std::uint16_t>(mask);
        run_.id_words[at - d.id_address] = static_cast<std::uint16_t>(word & mask);
        run_.code_generated = true;
    } else if (at >= d.config_address && at < d.config_address + std::max<int>(1, d.config_words)) {
        run_.config_words[at - d.config_address] = static_cast<std::uint16_t>(word & mask);
        run_.code_generated = true;
    } else {
        run_.error("The address 0x%llX lies outside the memory of %s", static_cast<unsigned long long>(at),
                   display_name(d).c_str());
    }
}

// Reserves the word now and encodes it at the end of assembly, when every label is known.
void Dialect::emit_deferred(std::function<std::optional<std::uint32_t>(bool final)> encode_word) {
    // Captured before emit because emit advances pc_.
    std::int64_t at = pc_;
    // A zero stands in the word's place so that later addresses stay right; the deferred word
    // overwrites it at `at`.
    emit(0);
    // The words of one repeated statement (FILL) report a fault once.
    std::shared_ptr<bool> group = repeat_failed_;
    run_.defer_word(static_cast<std::int32_t>(at), [encode_word, group]() -> std::optional<std::uint32_t> {
        if (group && *group) return std::nullopt;
        std::optional<std::uint32_t> w = encode_word(true);
        if (!w && group) *group = true;
        return w;
    });
}

bool Dialect::instruction(const std::string& word, const Tokens& tokens, std::size_t begin) {
    // The lookup happens before any device is required, so a word that is no instruction returns
    // false without asking for one.
    bool enhanced = run_.current_device && run_.current_device->core == CORE_14BIT_ENHANCED;
    int index = mnemonic_of(word, enhanced);
    const PseudoWord* pseudo = index < 0 ? pseudo_of(word) : nullptr;
    if (index < 0 && !pseudo) return false;
    need_device();
    const DeviceInfo& device = *run_.current_device;
    bool core12 = device.core == CORE_12BIT;
    // Read again after need_device, from the device the encoding will use.
    enhanced = device.core == CORE_14BIT_ENHANCED;
    std::vector<Tokens> ops;
    for (Range r : split_operands(tokens, begin, tokens.size()))
        ops.emplace_back(tokens.begin() + r.begin, tokens.begin() + r.end);

    // One word of the table's instruction `k`, now or at the end.
    auto put = [&](int k, const std::vector<Tokens>& operands) {
        // Encodes with final = false. If an operand names a label not yet defined, the operands
        // are frozen at `here` and encoding is redone at the end with final = true.
        bool waiting = false;
        std::int64_t here = pc_;
        std::optional<std::uint32_t> w = encode(run_, k, operands, here, false, waiting, this);
        if (waiting) {
            std::vector<Tokens> frozen;
            for (const Tokens& op : operands) frozen.push_back(freeze(run_, op, 0, op.size(), here));
            Run& run = run_;
            // Run is captured by reference and the frozen operands by value, so the Run must
            // outlive the deferred words.
            emit_deferred([&run, k, frozen, here](bool final) {
                bool ignored = false;
                // A null dialect makes final-pass range messages go through run.warning rather
                // than warning number 202.
                return encode(run, k, frozen, here, final, ignored, nullptr);
            });
        } else {
            // After an error a 0 is emitted, so the addresses of the following words are
            // unchanged.
            emit(w.value_or(0));
        }
    };
    // The table index is the token kind's offset from TK_INSN_ADDLW, which depends on mnemonics
    // following TokenKind order.
    auto k_of = [](TokenKind t) { return static_cast<int>(t - TK_INSN_ADDLW); };
    auto num = [](std::int64_t v) { return Tokens{number(v)}; };
    // (target) >> shift & mask: the selecting bits of an address.
    auto shifted = [&](const Tokens& target, int shift, std::int64_t mask = 0x7F) {
        Tokens out{Token{Tok::op, "(", 0, 0}};
        out.insert(out.end(), target.begin(), target.end());
        out.push_back(Token{Tok::op, ")", 0, 0});
        out.push_back(Token{Tok::op, ">>", 0, 0});
        out.push_back(number(shift));
        out.push_back(Token{Tok::op, "&", 0, 0});
        out.push_back(number(mask));
        return out;
    };
    // A BCF or BSF chosen by bit `bit` of an address (BANKSEL, PAGESEL).
    auto select = [&](const Tokens& target, int reg, int reg_bit, int value_bit) {
        bool waiting = false;
        std::int64_t here = pc_;
        auto word_of = [reg, reg_bit, value_bit, core12](std::int64_t v) -> std::uint32_t {
            bool set = (v >> value_bit) & 1;
            // BCF and BSF bases are 0x400 and 0x500 on the 12-bit core, and 0x1000 and 0x1400
            // otherwise. PAGESEL to 0x800 on a 14-bit core sets bit 11, giving 0x1400 | 3<<7 | 10
            // = 0x158A, which is BSF PCLATH,3.
            std::uint32_t base = core12 ? (set ? 0x500 : 0x400) : (set ? 0x1400 : 0x1000);
            return base | (static_cast<std::uint32_t>(reg_bit) << (core12 ? 5 : 7)) | static_cast<std::uint32_t>(reg);
        };
        std::optional<std::int64_t> v = operand(run_, target, here, false, waiting);
        if (waiting) {
            Tokens frozen = freeze(run_, target, 0, target.size(), here);
            Run& run = run_;
            emit_deferred([&run, frozen, here, word_of](bool final) -> std::optional<std::uint32_t> {
                bool ignored = false;
                std::optional<std::int64_t> value = operand(run, frozen, here, final, ignored);
                if (!value) return std::nullopt;
                return word_of(*value);
            });
        } else {
            // After an evaluation error the word is built from 0, which gives a BCF.
            emit(word_of(v ? *v : 0));
        }
    };
    auto page_select = [&](const Tokens& target) {
        // The enhanced core: one MOVLP with the address's bits 8 to 14,
        // none on a part of one page.
        if (enhanced) {
            // bits_for(pages) is 0 for one page, and the enhanced core likewise emits nothing on a
            // device with one page.
            if (code_pages(device) > 1) put(k_of(TK_INSN_MOVLP), {shifted(target, 8)});
            return;
        }
        // On the classic cores there is one BCF or BSF per page bit. With 4 pages on a 14-bit
        // core, PCLATH bits 3 and 4 follow address bits 11 and 12; on the 12-bit core, STATUS bits
        // 5 and up follow address bits 9 and up.
        int bits = bits_for(code_pages(device));
        for (int i = 0; i < bits; i++)
            core12 ? select(target, STATUS, 5 + i, 9 + i) : select(target, PCLATH, 3 + i, 11 + i);
    };
    // Requires exactly one non-empty operand, and reports the fault under the word as written.
    auto one_target = [&]() -> bool {
        if (ops.size() != 1 || ops[0].empty()) {
            run_.error("%s takes one operand", word.c_str());
            return false;
        }
        return true;
    };

    // Table instructions pass their operands straight to the encoder, which checks their count and
    // form.
    if (!pseudo) {
        put(index, ops);
        return true;
    }
    Tokens status = num(STATUS);
    // Operand i when it is present, else 1, the f destination.
    auto dest_or_f = [&](std::size_t i) { return ops.size() > i ? ops[i] : num(1); };
    switch (pseudo->kind) {
        case Pseudo::movfw:
            if (!one_target()) break;
            // MOVFW f becomes MOVF f,0, which loads w.
            put(k_of(TK_INSN_MOVF), {ops[0], num(0)});
            break;
        case Pseudo::tstf:
            if (!one_target()) break;
            // TSTF f becomes MOVF f,1, which leaves the register unchanged and updates the flags.
            put(k_of(TK_INSN_MOVF), {ops[0], num(1)});
            break;
        case Pseudo::negf:
            if (ops.empty() || ops.size() > 2 || ops[0].empty()) {
                run_.error("NEGF takes a register and an optional destination");
                break;
            }
            // COMF then INCF gives the two's complement. The complement always goes back to f, and
            // only the INCF takes the optional destination.
            put(k_of(TK_INSN_COMF), {ops[0], num(1)});
            put(k_of(TK_INSN_INCF), {ops[0], dest_or_f(1)});
            break;
        case Pseudo::add_carry:
        case Pseudo::sub_carry:
            if (ops.empty() || ops.size() > 2 || ops[0].empty()) {
                run_.error("%s takes a register and an optional destination", word.c_str());
                break;
            }
            // The BTFSC skips the INCF or DECF when the flag is clear, so the register changes
            // only when the flag is set.
            put(k_of(TK_INSN_BTFSC), {status, num(pseudo->bit)});
            put(k_of(pseudo->kind == Pseudo::add_carry ? TK_INSN_INCF : TK_INSN_DECF), {ops[0], dest_or_f(1)});
            break;
        case Pseudo::branch_set:
        case Pseudo::branch_clear:
            if (!one_target()) break;
            // BTFSC skips the GOTO when the bit is clear, so the jump happens only when it is set;
            // BTFSS does the reverse.
            put(k_of(pseudo->kind == Pseudo::branch_set ? TK_INSN_BTFSC : TK_INSN_BTFSS), {status, num(pseudo->bit)});
            put(k_of(TK_INSN_GOTO), {ops[0]});
            break;
        case Pseudo::skip_set:
        case Pseudo::skip_clear:
        case Pseudo::clear_bit:
        case Pseudo::set_bit: {
            // One bit instruction on a STATUS flag.
            if (!ops.empty()) {
                run_.error("%s takes no operand", word.c_str());
                break;
            }
            TokenKind kind = pseudo->kind == Pseudo::skip_set     ? TK_INSN_BTFSS
                             : pseudo->kind == Pseudo::skip_clear ? TK_INSN_BTFSC
                             : pseudo->kind == Pseudo::set_bit    ? TK_INSN_BSF
                                                                  : TK_INSN_BCF;
            put(k_of(kind), {status, num(pseudo->bit)});
            break;
        }
        case Pseudo::b:
            if (!one_target()) break;
            // B is a plain GOTO with no page selection.
            put(k_of(TK_INSN_GOTO), {ops[0]});
            break;
        case Pseudo::lcall:
        case Pseudo::lgoto:
            if (!one_target()) break;
            // The page bits are emitted before the CALL or GOTO, so the pseudo-instruction takes
            // more than one word whenever the device has several pages.
            page_select(ops[0]);
            put(k_of(pseudo->kind == Pseudo::lcall ? TK_INSN_CALL : TK_INSN_GOTO), {ops[0]});
            break;
        case Pseudo::pagesel:
            if (!one_target()) break;
            page_select(ops[0]);
            break;
        case Pseudo::pageselw: {
            if (!one_target()) break;
            // A 12-bit device reports this error, and any other core with only one page emits
            // nothing.
            if (core12) {
                run_.error("PAGESELW is no instruction of the 12-bit core");
                break;
            }
            // As PAGESEL: one page needs no selection.
            if (code_pages(device) <= 1) break;
            // The address's bits 8 to 15, without the bit 7 that high()
            // of a label gives on the enhanced core.
            put(k_of(TK_INSN_MOVLW), {shifted(ops[0], 8, 0xFF)});
            put(k_of(TK_INSN_MOVWF), {num(PCLATH)});
            break;
        }
        case Pseudo::banksel: {
            if (!one_target()) break;
            if (enhanced) {
                // The bank number is the address's bits from 7 up, masked to the MOVLB field. An
                // address of 0x1A0 gives bank 3.
                put(k_of(TK_INSN_MOVLB), {shifted(ops[0], 7, operand_bits(core_info(device.core), FORM_BANK))});
                break;
            }
            // On a classic 14-bit core, STATUS bits 5 and up follow address bits 7 and up. With 4
            // banks, 0x1A0 gives BSF STATUS,5 and BSF STATUS,6. On the 12-bit core, FSR bits 5 and
            // up follow the same address bits.
            int bits = bits_for(data_banks(device));
            for (int i = 0; i < bits; i++)
                core12 ? select(ops[0], FSR, 5 + i, 5 + i) : select(ops[0], STATUS, 5 + i, 7 + i);
            break;
        }
        case Pseudo::bankisel:
            if (!one_target()) break;
            if (enhanced)
                warn(0, "BANKISEL makes no word on the enhanced core: FSR0 and FSR1 reach all of data memory");
            else if (!core12)
                select(ops[0], STATUS, 7, 8);
            break;
    }
    // True once the word is recognised, even when an operand fault was reported, so the caller
    // does not treat the word as a label or macro.
    return true;
}

}  // namespace tarvek::microchip
