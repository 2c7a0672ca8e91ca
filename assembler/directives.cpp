// ORG, DS, EDATA, CONFIG, PICID and DEVICE. Each handler is entered with the
// directive's first operand as the current token.
#include "input/text.h"
#include "pass/run.h"

namespace tarvek {

namespace {

// The words that name a kind of memory after ORG: code, reg, EDATA.
bool org_mode_keyword(const Run& run, OrgMode& mode) {
    // Leaves `mode` untouched when the token names no memory, so callers read `mode` only after a
    // true result.
    if (run.token_kind == TK_KW_EDATA)
        mode = ORG_EDATA;
    else if (run.token_kind == TK_IDENT && equals_ignoring_case(run.token_text, "code"))
        mode = ORG_CODE;
    else if (run.token_kind == TK_IDENT && equals_ignoring_case(run.token_text, "reg"))
        mode = ORG_REG;
    else
        return false;
    return true;
}

}  // namespace

// ORG mode | ORG address [, mode]
Flow Run::handle_org() {
    require_device();
    // Cleared first, so a line that fails below leaves no ORG address set.
    org_value = -1;
    OrgMode mode;
    if (org_mode_keyword(*this, mode)) {  // resume that memory where it was left
        next_token();
        org_mode = mode;
        org_value = address_of(mode);
        if (org_value < 0) {
            error("ORG value not set");
            org_mode = ORG_PENDING;
        }
        return Flow::go_on;
    }
    std::int32_t address = 0;
    if (Flow flow = eval_expression(address); flow != Flow::go_on) return flow;
    // The range is the program size whatever mode follows, e.g. with a program_size of 0x400, ORG
    // 0x400 is refused even for EDATA.
    if (address < 0 || address >= current_device->program_size) return abandon("ORG value out of range");
    org_value = address;
    // Without a mode the address waits for the next statement to decide which memory it belongs
    // to.
    org_mode = ORG_PENDING;
    if (token_kind == TK_COMMA) {
        next_token();
        if (org_mode_keyword(*this, mode)) {
            org_mode = mode;
            address_of(mode) = address;
        } else {
            error("Invalid ORG mode");
        }
        // The word after the comma is consumed even when it names no mode, so the line is not
        // abandoned for it.
        next_token();
    }
    annotate_address(org_value);
    return Flow::go_on;
}

Flow Run::handle_ds() {
    std::int32_t count = 0;
    if (Flow flow = eval_expression(count); flow != Flow::go_on) return flow;
    reserve_registers(count);
    return Flow::go_on;
}

// EDATA item, ...   where an item is a string or a byte value.
Flow Run::handle_edata() {
    require_device();
    if (current_device->eeprom_size == 0) return abandon("PIC%s does not have data EEPROM", current_device->name);
    for (;;) {
        if (token_kind == TK_STRING) {
            std::string text(token_text, token_length);
            // Each byte of the string becomes one EEPROM byte, so "AB" emits two.
            for (unsigned char c : text) emit_eeprom_byte(c);
            next_token();
        } else {
            std::int32_t value = 0;
            if (Flow flow = eval_expression(value); flow != Flow::go_on) return flow;
            // An out-of-range byte is reported but the rest of the list is still read.
            if (value < 0 || value > 255)
                error("Data EEPROM byte out of range");
            else
                emit_eeprom_byte(value);
        }
        if (token_kind != TK_COMMA) return Flow::go_on;
        next_token();
    }
}

Flow Run::handle_config() {
    require_device();
    // Flash parts may spread settings over several CONFIG lines; the other parts allow only one,
    // checked through the first configuration word.
    if (!current_device->legacy()) return parse_named_config();
    if (config_words[0] != EMPTY_WORD) return abandon("Multiple CONFIG definitions");
    if (Flow flow = parse_config(); flow != Flow::go_on) return flow;
    annotate_words(config_words, 1);
    return Flow::go_on;
}

// PICID value, ...   up to four 14-bit ID words; the rest become 0x3FFF.
Flow Run::handle_picid() {
    require_device();
    if (id_words[0] != EMPTY_WORD) return abandon("Multiple ID definitions");
    int n = 0;
    for (;;) {
        std::int32_t value = 0;
        if (Flow flow = eval_expression(value); flow != Flow::go_on) return flow;
        // An out-of-range value is reported yet still counts toward the four, while a fifth valid
        // value abandons the line.
        if (value < 0 || value > 0x3FFF) {
            error("PIC ID value out of range");
        } else if (n >= 4) {
            return abandon("PIC ID too long (max 4 bytes)");
        } else {
            id_words[n] = static_cast<std::uint16_t>(value);
        }
        n++;
        if (token_kind != TK_COMMA) break;
        next_token();
    }
    // PICID 1, 2, 3 leaves n at 3: three words are annotated, and the fourth becomes 0x3FFF.
    annotate_words(id_words, n < 4 ? n : 4);
    for (int i = n; i < 4; i++) id_words[i] = 0x3FFF;
    return Flow::go_on;
}

// DEVICE PIC16F84 | DEVICE "16f84"
Flow Run::handle_device() {
    if (token_kind != TK_IDENT && token_kind != TK_STRING) return abandon("DEVICE requires a device type");
    std::string_view name(token_text);
    const DeviceInfo* device = find_device_named(name);
    // The failure message names another core if the text matches one, and otherwise hints at close
    // device names.
    if (!device) {
        std::string_view bare = without_pic_prefix(name);
        std::string other = other_core_text(bare);
        if (!other.empty()) fatal("Invalid PIC device type: %s", other.c_str());
        fatal("Invalid PIC device type%s", close_devices_hint(bare).c_str());
    }
    next_token();
    // Repeating the selected device is accepted silently; only a different one is a duplicate.
    if (device == current_device) return Flow::go_on;
    if (current_device) return abandon("Duplicate DEVICE setting");
    current_device = device;
    define_device_symbol();
    return Flow::go_on;
}

}  // namespace tarvek
