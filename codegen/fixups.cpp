// Forward references: recording words that wait for a label, and patching
// them when the label's scope ends.
#include <memory>

#include "driver/run.h"

namespace tarvek {

void Run::record_fixup(bool local, Symbol* symbol, FixupKind kind) {
    Fixup*& list = local ? *local_fixups : global_fixups;
    // The word about to be emitted claims program memory now, so that the
    // record gets its address; a conflict is reported by the emission.
    if (org_mode == ORG_PENDING && !take_pending_org(ORG_CODE)) return;
    list = new Fixup{list, symbol, code_address, kind, current_place()};
}

// Entry: the current token starts the operand. When it is one bare name not
// yet defined, records a forward reference to it and consumes the name.
Run::Forward Run::forward_reference(FixupKind kind) {
    if (token_kind != TK_IDENT && token_kind != TK_LOCAL_IDENT) return Forward::none;
    bool local = token_kind == TK_LOCAL_IDENT;
    if (local && local_depth == 0) {
        error(1, "Local symbol outside a LOCAL block");
        return Forward::failed;
    }
    Symbol* symbol = find_symbol(token_view(), local);
    if (symbol && symbol->kind != SK_UNDEFINED) return Forward::none;
    if (!symbol) {
        symbol = add_symbol(token_view(), local);
        symbol->kind = SK_UNDEFINED;
        symbol->value = 0;
    }
    record_fixup(local, symbol, kind);
    next_token();
    return Forward::recorded;
}

// One 8-bit literal that may name a later label (MOVLW, ADDLW, RETLW items).
// Emits the word and returns 0, or returns -1 having emitted nothing.
int Run::literal_operand(std::uint16_t base) {
    switch (forward_reference(FIX_LOW8)) {
        case Forward::failed: return -1;
        case Forward::recorded:
            emit_code_word(base);
            list_flags |= LIST_FORWARD;
            return 0;
        case Forward::none: break;
    }
    std::int32_t value = eval_expression();
    if (expr_error) return -1;
    if (value < -128 || value > 255) {
        error(0, "8-bit literal out of range");
        return -1;
    }
    emit_code_word(base | (static_cast<std::uint32_t>(value) & 0xFF));
    return 0;
}

// Patches every word of `list` from its symbol's value now, newest record
// first, reporting names still undefined; empties the list.
void Run::resolve_fixups(Fixup*& list, const char* prefix) {
    while (Fixup* head = list) {
        list = head->next;
        std::unique_ptr<Fixup> fixup(head);
        const Symbol& symbol = *fixup->symbol;
        if (symbol.kind == SK_UNDEFINED) {
            OriginScope origin(*this, fixup->place);
            error(0, "Undefined label '%s%s'", prefix, symbol.name());
            continue;
        }
        if (!current_device || fixup->address < 0 || fixup->address >= current_device->program_size) continue;
        std::uint16_t& word = code_image[fixup->address];
        std::uint32_t value = static_cast<std::uint32_t>(symbol.value);
        switch (fixup->kind) {
            case FIX_ADDR11: word = static_cast<std::uint16_t>((word & 0xF800) | (value & 0x07FF)); break;
            case FIX_ADDR9: word = static_cast<std::uint16_t>((word & 0xFE00) | (value & 0x01FF)); break;
            case FIX_LOW8:
                if (current_device->core == CORE_12BIT && (value & 0x100) && (word >> 8) == 0x09)
                    error(0, "CALL address in upper half of a page (label '%s%s')", prefix, symbol.name());
                word = static_cast<std::uint16_t>((word & 0xFF00) | (value & 0xFF));
                break;
        }
    }
}

}  // namespace tarvek
