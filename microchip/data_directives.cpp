// The dialect's data: DT, DW, DATA, DB, DA, DE (data EEPROM from 0x2100),
// FILL, RES, and the names of CBLOCK.
#include "codegen/devices.h"
#include "microchip/dialect.h"
#include "microchip/words.h"
#include "pass/run.h"

namespace tarvek::microchip {

namespace {

// How each directive lays values into words: one value per word, a RETLW carrying each byte, two
// 8-bit bytes per word, two 7-bit characters per word, or one byte per word.
enum class Packing { one_per_word, retlw, bytes_in_words, sevens_in_words, byte_per_word };

}  // namespace

bool Dialect::data_directive(const std::string& word, const Tokens& tokens, std::size_t begin) {
    // FILL and RES take one_per_word only to leave the chain. Both are handled on their own before
    // the value list below.
    Packing packing;
    if (word == "DT")
        packing = Packing::retlw;
    else if (word == "DW" || word == "DATA")
        packing = Packing::one_per_word;
    else if (word == "DB")
        packing = Packing::bytes_in_words;
    else if (word == "DA")
        packing = Packing::sevens_in_words;
    else if (word == "DE")
        packing = Packing::byte_per_word;
    else if (word == "FILL" || word == "RES")
        packing = Packing::one_per_word;
    else
        return false;
    need_device();
    const DeviceInfo& device = *run_.current_device;
    // mask is the width of a program word, 12 or 14 bits. retlw is that core's RETLW opcode, which
    // is ORed with a byte to build DT's words.
    std::uint32_t mask = device.core == CORE_12BIT ? 0xFFF : 0x3FFF;
    std::uint32_t retlw = device.core == CORE_12BIT ? 0x800 : 0x3400;
    std::vector<Range> ops = split_operands(tokens, begin, tokens.size());

    if (word == "RES") {
        if (ops.size() != 1) {
            run_.error("RES takes one operand: the number of words");
            return true;
        }
        std::optional<std::int64_t> n = known_value(tokens, ops[0], "RES");
        if (!n) return true;
        // Counts from 0 to 0x10000 inclusive are accepted. Each reserved word is emitted with
        // every bit of the word width set.
        if (*n < 0 || *n > 0x10000) {
            run_.error("RES %lld: the count is out of range", static_cast<long long>(*n));
            return true;
        }
        for (std::int64_t i = 0; i < *n; i++) emit(mask);
        return true;
    }
    if (word == "FILL") {
        if (ops.size() != 2) {
            run_.error("FILL takes two operands: the word and the count");
            return true;
        }
        // FILL (instruction), count: the instruction assembled at each
        // place, so that $ in it is the address of its own word.
        Range first = ops[0];
        // The instruction form is recognised only when the first operand is bracketed and starts
        // with an instruction word, as in FILL (GOTO $), 4. Any other first operand is a plain
        // value.
        bool instruction_fill = first.end - first.begin >= 3 && tokens[first.begin].kind == Tok::op &&
                                tokens[first.begin].text == "(" && tokens[first.begin + 1].kind == Tok::ident &&
                                is_instruction_word(upper(tokens[first.begin + 1].text)) &&
                                tokens[first.end - 1].kind == Tok::op && tokens[first.end - 1].text == ")";
        std::optional<std::int64_t> n = known_value(tokens, ops[1], "FILL");
        std::optional<std::int64_t> v;
        // A plain fill value must be known at this line; it is never deferred.
        if (!instruction_fill) v = known_value(tokens, ops[0], "FILL");
        if (!n || (!instruction_fill && !v)) return true;
        if (*n < 0 || *n > 0x10000) {
            run_.error("FILL %lld: the count is out of range", static_cast<long long>(*n));
            return true;
        }
        if (instruction_fill) {
            Tokens inner(tokens.begin() + static_cast<std::ptrdiff_t>(first.begin + 1),
                         tokens.begin() + static_cast<std::ptrdiff_t>(first.end - 1));
            std::string mnemonic = upper(inner[0].text);
            // The error count is taken before the loop, so the first repetition that reports stops
            // the rest.
            int errors = run_.error_count;
            // The flag is shared with the deferred words of these repetitions and dropped
            // afterwards, so later statements start without it.
            repeat_failed_ = std::make_shared<bool>(false);
            for (std::int64_t i = 0; i < *n; i++) {
                // instruction() starts at token 1 of inner, after the mnemonic. Each call places
                // its word at the current address, so $ takes a new value every round.
                instruction(mnemonic, inner, 1);
                if (run_.error_count != errors) break;  // one message, not one a word
            }
            repeat_failed_.reset();
            return true;
        }
        for (std::int64_t i = 0; i < *n; i++) emit(static_cast<std::uint32_t>(*v));
        return true;
    }
    if (ops.empty()) {
        run_.error("%s needs at least one value", word.c_str());
        return true;
    }
    // The values as a list of items: each string's characters and each
    // expression (a number now, or a deferred word).
    std::vector<int> pending;  // bytes waiting for a partner (DB, DA)
    // A pair is emitted once two bytes wait, or when final_odd forces a lone byte out in the high
    // half with zero below. DB 'A','B' gives 0x4142; DA "AB" gives 0x41<<7|0x42 = 0x20C2; DA's odd
    // 'C' gives 0x2180.
    auto flush_pair = [&](bool final_odd) {
        if (pending.empty()) return;
        int shift = packing == Packing::sevens_in_words ? 7 : 8;
        int lo_mask = packing == Packing::sevens_in_words ? 0x7F : 0xFF;
        if (pending.size() == 2 || final_odd) {
            std::uint32_t hi = static_cast<std::uint32_t>(pending[0] & lo_mask);
            std::uint32_t lo = pending.size() == 2 ? static_cast<std::uint32_t>(pending[1] & lo_mask) : 0;
            std::uint32_t packed = (hi << shift) | lo;
            // Two 7-bit halves fill at most 14 bits, so this warning can only fire on a 12-bit
            // core, when packed exceeds 0xFFF.
            if (packing == Packing::sevens_in_words && packed > mask)
                warn(303, "%s: the packed word 0x%X does not fit in the %d bits of %s's words; its low bits are used",
                     word.c_str(), packed, mask == 0xFFF ? 12 : 14, display_name(device).c_str());
            emit(packed);
            pending.clear();
        }
    };
    for (Range r : ops) {
        if (r.empty()) {
            run_.error("%s has an empty value", word.c_str());
            continue;
        }
        if (r.end == r.begin + 1 && tokens[r.begin].kind == Tok::string) {
            const std::string& s = tokens[r.begin].text;
            switch (packing) {
                case Packing::retlw:
                    // DT gives each character its own RETLW: 'A' on a 14-bit core becomes 0x3441.
                    for (char c : s) emit(retlw | static_cast<unsigned char>(c));
                    break;
                case Packing::byte_per_word:
                    for (char c : s) emit(static_cast<unsigned char>(c));
                    break;
                case Packing::one_per_word:
                case Packing::bytes_in_words:
                case Packing::sevens_in_words:
                    for (char c : s) {
                        pending.push_back(static_cast<unsigned char>(c));
                        flush_pair(false);
                    }
                    // DB leaves an odd byte pending, so the next operand can complete its word. DW
                    // and DA close each string, padding an odd character.
                    if (packing != Packing::bytes_in_words) flush_pair(true);
                    break;
            }
            continue;
        }
        std::optional<Value> v = value_of(tokens, r);
        if (!v) {
            // A value that does not parse still takes one word, so the addresses of the data after
            // it are unchanged.
            emit(0);
            continue;
        }
        if (packing == Packing::bytes_in_words) {
            // DB pairs bytes as they come, so it cannot wait for names defined further down.
            if (!v->known) {
                run_.error("DB needs values known at this line, but '%s' is not defined above it", v->missing.c_str());
                continue;
            }
            pending.push_back(static_cast<int>(v->value & 0xFF));
            flush_pair(false);
            continue;
        }
        // Any other value starts a word of its own, so a half-filled DA pair is closed first.
        flush_pair(true);
        // DT and DE keep only the low byte of the value. DW and DATA pass it whole; it is masked
        // to the word width only when a deferred word is evaluated.
        auto shape = [packing, retlw](std::int64_t value) -> std::uint32_t {
            switch (packing) {
                case Packing::retlw: return retlw | static_cast<std::uint32_t>(value & 0xFF);
                case Packing::byte_per_word: return static_cast<std::uint32_t>(value & 0xFF);
                default: return static_cast<std::uint32_t>(value);
            }
        };
        if (v->known) {
            emit(shape(v->value));
            continue;
        }
        // The expression is frozen with the names known now and with $ as pc_, so the deferred
        // word gets the same result later that this line would give. Only the still-undefined
        // names are looked up again.
        Tokens frozen = freeze(run_, tokens, r.begin, r.end, pc_);
        Run& run = run_;
        std::uint32_t word_mask = mask;
        emit_deferred([&run, frozen, shape, word_mask](bool) -> std::optional<std::uint32_t> {
            std::optional<Value> value = evaluate(run, frozen, 0, frozen.size(), 0);
            if (!value) return std::nullopt;
            if (!value->known) {
                run.error("'%s' is not defined", value->missing.c_str());
                return std::nullopt;
            }
            return shape(value->value) & word_mask;
        });
    }
    // A trailing odd DB byte or DA character goes out here, padded with zero.
    flush_pair(true);
    return true;
}

// Each name gets cblock_next_ and moves it on by its size, which defaults to 1. With the counter
// at 0x20, 'count, buffer:8' gives count 0x20 and buffer 0x21, and leaves 0x29.
void Dialect::cblock_line(const Tokens& tokens) {
    for (Range r : split_operands(tokens, 0, tokens.size())) {
        if (r.empty()) continue;
        if (tokens[r.begin].kind != Tok::ident) {
            run_.error("A CBLOCK line names registers, as 'count' or 'buffer:8'");
            continue;
        }
        const std::string& name = tokens[r.begin].text;
        std::int64_t size = 1;
        if (r.end > r.begin + 1) {
            if (tokens[r.begin + 1].kind != Tok::op || tokens[r.begin + 1].text != ":") {
                run_.error("In CBLOCK, '%s' is followed by ':' and its size, or by nothing", name.c_str());
                continue;
            }
            // The size must be known at this line, because every later name's address depends on
            // it.
            std::optional<std::int64_t> n = known_value(tokens, {r.begin + 2, r.end}, "The size in CBLOCK");
            if (!n) continue;
            size = *n;
        }
        define(name, cblock_next_, false, tokens[r.begin].column);
        cblock_next_ += size;
    }
}

}  // namespace tarvek::microchip
