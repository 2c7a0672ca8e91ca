// Forward references: recording words that wait for a label, and patching
// them when the label's scope ends.
#include <algorithm>
#include <cstring>

#include "pass/run.h"

namespace tarvek {

void Run::record_fixup(bool local, Symbol* symbol, FixupKind kind, int bit, bool quiet) {
    FixupList& list = local ? *local_fixups : global_fixups;
    // The word about to be emitted claims program memory now, so that the
    // record gets its address; a conflict is reported by the emission.
    if (kind == FIX_DEFINED) {
        list.push_front(Fixup{symbol, -1, kind, current_place()});
        return;
    }
    if (org_mode == ORG_PENDING && !take_pending_org(ORG_CODE)) return;
    list.push_front(Fixup{symbol, code_address, kind, current_place(), static_cast<std::uint8_t>(bit), quiet});
}

// Patches every word of `list` from its symbol's value now, newest record
// first, reporting names still undefined; empties the list.
void Run::resolve_fixups(FixupList& list, const char* prefix) {
    while (!list.empty()) {
        const Fixup fixup = list.front();
        list.pop_front();
        const Symbol& symbol = *fixup.symbol;
        if (symbol.kind == SK_UNDEFINED) {
            if (fixup.quiet) continue;
            OriginScope origin(*this, fixup.place);
            error("Undefined label '%s%s'", prefix, symbol.name());
            continue;
        }
        if (!current_device || fixup.address < 0 || fixup.address >= current_device->program_size) continue;
        std::uint16_t& word = code_image.cell(fixup.address);
        std::uint32_t value = static_cast<std::uint32_t>(symbol.value);
        std::int16_t target = value < static_cast<std::uint32_t>(current_device->program_size)
                                  ? static_cast<std::int16_t>(value)
                                  : std::int16_t{-1};
        switch (fixup.kind) {
            case FIX_ADDR11:
                word = static_cast<std::uint16_t>((word & 0xF800) | (value & 0x07FF));
                jump_target.cell(fixup.address) = target;
                break;
            case FIX_ADDR9:
                word = static_cast<std::uint16_t>((word & 0xFE00) | (value & 0x01FF));
                jump_target.cell(fixup.address) = target;
                break;
            case FIX_LOW8:
                if (current_device->core == CORE_12BIT && (word >> 8) == 0x09) {  // a CALL
                    if (value & 0x100)
                        error("CALL address in upper half of a page (label '%s%s')", prefix, symbol.name());
                    jump_target.cell(fixup.address) = target;
                }
                word = static_cast<std::uint16_t>((word & 0xFF00) | (value & 0xFF));
                break;
            case FIX_HIGH8: word = static_cast<std::uint16_t>((word & 0xFF00) | ((value >> 8) & 0xFF)); break;
            case FIX_SELECT:
                // BSF differs from BCF in one bit: 0x100 on the 12-bit core, 0x400 on the 14-bit.
                if ((value >> fixup.bit) & 1) {
                    const Instruction* rows = core_info(current_device->core).instructions;
                    word |= rows[TK_INSN_BSF - TK_INSN_ADDLW].base ^ rows[TK_INSN_BCF - TK_INSN_ADDLW].base;
                }
                break;
            case FIX_RELATIVE9: {
                std::int64_t distance = static_cast<std::int64_t>(symbol.value) - (fixup.address + 1);
                if (long long beyond = relative_beyond(distance); beyond > 0) {
                    OriginScope origin(*this, fixup.place);
                    error("BRA target out of reach by %lld word%s (label '%s%s')", beyond, beyond == 1 ? "" : "s",
                          prefix, symbol.name());
                }
                word = relative_word(word, distance);
                jump_target.cell(fixup.address) = target;
                break;
            }
            case FIX_PAGE7: word = static_cast<std::uint16_t>((word & 0xFF80) | ((value >> 8) & 0x7F)); break;
            case FIX_BANK: {
                const CoreInfo& core = core_info(current_device->core);
                std::uint32_t mask = operand_bits(core, FORM_BANK);
                word = static_cast<std::uint16_t>((word & ~mask) | ((value >> core.bank_address_bit) & mask));
                break;
            }
            case FIX_DEFINED: break;
        }
    }
}

void Run::defer_word(std::int32_t address, std::function<std::optional<std::uint32_t>()> value) {
    annotate_forward();
    deferred_words.push_back({address, current_place(), line_buffer, std::move(value)});
}

// Each message belongs to the line of its word, whose text it shows
// (the input is closed by now, as at the end of every pass).
void Run::resolve_deferred_words() {
    std::vector<DeferredWord> words = std::move(deferred_words);
    deferred_words.clear();
    for (DeferredWord& word : words) {
        OriginScope origin(*this, word.place);
        message_line_text = word.line_text.c_str();
        std::optional<std::uint32_t> value = word.value();
        message_line_text = nullptr;
        if (value && word.address >= 0 && word.address < CODE_IMAGE_SIZE)
            code_image.cell(word.address) = static_cast<std::uint16_t>(*value);
    }
}

}  // namespace tarvek
