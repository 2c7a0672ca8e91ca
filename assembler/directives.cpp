// ORG, DS, EDATA, CONFIG, PICID and DEVICE. Each handler is entered with the
// directive's first operand as the current token.
#include "input/text.h"
#include "driver/run.h"

namespace tarvek {

void Run::require_device() {
    if (!current_device) fatal("PIC device type not set");
}

// The words that name a kind of memory after ORG: code, reg, EDATA.
bool Run::org_mode_keyword(OrgMode& mode) const {
    if (token_kind == TK_KW_EDATA) mode = ORG_EDATA;
    else if (token_kind == TK_IDENT && equals_ignoring_case(token_text, "code")) mode = ORG_CODE;
    else if (token_kind == TK_IDENT && equals_ignoring_case(token_text, "reg")) mode = ORG_REG;
    else return false;
    return true;
}

// ORG mode | ORG address [, mode]
Step Run::handle_org() {
    require_device();
    org_value = -1;
    OrgMode mode;
    if (org_mode_keyword(mode)) {  // resume that memory where it was left
        next_token();
        org_mode = mode;
        org_value = address_of(mode);
        if (org_value < 0) {
            error(0, "ORG value not set");
            org_mode = ORG_PENDING;
        }
        return Step::complete;
    }
    std::int32_t address = eval_expression();
    if (expr_error) return Step::next_line;
    if (address < 0 || address >= current_device->program_size) {
        error(1, "ORG value out of range");
        return Step::next_line;
    }
    org_value = address;
    org_mode = ORG_PENDING;
    if (token_kind == TK_COMMA) {
        next_token();
        if (org_mode_keyword(mode)) {
            org_mode = mode;
            address_of(mode) = address;
        } else {
            error(0, "Invalid ORG mode");
        }
        next_token();
    }
    list_address = org_value;
    list_flags = LIST_ADDRESS;
    return Step::complete;
}

Step Run::handle_ds() {
    std::int32_t count = eval_expression();
    if (expr_error) return Step::next_line;
    reserve_registers(count);
    return Step::complete;
}

// EDATA item, ...   where an item is a string or a byte value.
Step Run::handle_edata() {
    require_device();
    if (current_device->eeprom_size == 0) {
        error(1, "PIC%s does not have data EEPROM", current_device->name);
        return Step::next_line;
    }
    for (;;) {
        if (token_kind == TK_STRING) {
            std::string text(token_text, token_length);
            for (unsigned char c : text) emit_eeprom_byte(c);
            next_token();
        } else {
            std::int32_t value = eval_expression();
            if (expr_error) return Step::next_line;
            if (value < 0 || value > 255) error(0, "Data EEPROM byte out of range");
            else emit_eeprom_byte(value);
        }
        if (token_kind != TK_COMMA) return Step::complete;
        next_token();
    }
}

Step Run::handle_config() {
    require_device();
    if (config_word != EMPTY_WORD) {
        error(1, "Multiple CONFIG definitions");
        return Step::next_line;
    }
    if (parse_config() == ConfigResult::abandoned) return Step::next_line;
    list_flags = LIST_WORDS;
    list_words = &config_word;
    list_count = 1;
    return Step::complete;
}

// PICID value, ...   up to four 14-bit ID words; the rest become 0x3FFF.
Step Run::handle_picid() {
    require_device();
    if (id_words[0] != EMPTY_WORD) {
        error(1, "Multiple ID definitions");
        return Step::next_line;
    }
    int n = 0;
    for (;;) {
        std::int32_t value = eval_expression();
        if (expr_error) return Step::next_line;
        if (value < 0 || value > 0x3FFF) {
            error(0, "PIC ID value out of range");
        } else if (n >= 4) {
            error(1, "PIC ID too long (max 4 bytes)");
            return Step::next_line;
        } else {
            id_words[n] = static_cast<std::uint16_t>(value);
        }
        n++;
        if (token_kind != TK_COMMA) break;
        next_token();
    }
    list_flags = LIST_WORDS;
    list_words = id_words;
    list_count = n < 4 ? n : 4;
    for (int i = n; i < 4; i++) id_words[i] = 0x3FFF;
    return Step::complete;
}

// DEVICE PIC16F84 | DEVICE "16f84"
Step Run::handle_device() {
    if (token_kind != TK_IDENT && token_kind != TK_STRING) {
        error(1, "DEVICE requires a device type");
        return Step::next_line;
    }
    std::string_view name(token_text);
    if (starts_with_ignoring_case(name, "PIC")) name.remove_prefix(3);
    const DeviceInfo* device = find_device(name);
    if (!device) fatal("Invalid PIC device type");
    next_token();
    if (device == current_device) return Step::complete;
    if (current_device) {
        error(1, "Duplicate DEVICE setting");
        return Step::next_line;
    }
    select_device(device);
    define_device_symbol();
    return Step::complete;
}

}  // namespace tarvek
