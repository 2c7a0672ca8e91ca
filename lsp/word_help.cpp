/*
 * Builds markdown hover texts from the device tables. keyword_help recognises fixed words by their
 * spelling and the text that follows them. operand_help reads the words before the hovered one to
 * tell a DEVICE operand from a CONFIG field or field=setting pair. device_help summarises a part.
 * The helpers split and scan the editor line around the word's byte range; nothing is kept between
 * calls.
 */
#include "lsp/word_help.h"

#include <cstdio>
#include <vector>

#include "codegen/devices.h"
#include "input/char_classes.h"
#include "input/text.h"

namespace tarvek::lsp {

namespace {

std::string hex4(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

// The bits that select one of `count` pages or banks: 0 for one, 1 for
// two, 2 for up to four, 3 for up to eight.
int selection_bits(int count) {
    // The smallest number of bits with 2^bits >= count: a count of 3 gives 2, 5 gives 3, and 1 or
    // 0 gives 0.
    int bits = 0;
    while ((1 << bits) < count) bits++;
    return bits;
}

std::string plural(int count, const char* what) { return std::to_string(count) + " " + what + (count == 1 ? "" : "s"); }

// The words of the line before `begin`, split at blanks, commas, "=" and
// quotes; none when a comment starts before the word.
std::vector<std::string_view> words_before(std::string_view line, std::size_t begin, bool& in_comment) {
    std::vector<std::string_view> words;
    std::string_view text = line.substr(0, begin);
    // Any ';' before the word counts as the start of a comment.
    in_comment = text.find(';') != std::string_view::npos;
    std::size_t at = 0;
    while (at < text.size()) {
        // Separators are skipped first, then a word runs to the next separator. For example, "
        // CONFIG FOSC = HS," yields CONFIG, FOSC and HS.
        while (at < text.size() && (is_blank(static_cast<unsigned char>(text[at])) || text[at] == ',' ||
                                    text[at] == '=' || text[at] == '"'))
            at++;
        std::size_t start = at;
        while (at < text.size() && !is_blank(static_cast<unsigned char>(text[at])) && text[at] != ',' &&
               text[at] != '=' && text[at] != '"')
            at++;
        if (at > start) words.push_back(text.substr(start, at - start));
    }
    return words;
}

// The last character before `begin` that is no blank, or 0.
char previous_char(std::string_view line, std::size_t begin) {
    while (begin > 0 && is_blank(static_cast<unsigned char>(line[begin - 1]))) begin--;
    return begin > 0 ? line[begin - 1] : '\0';
}

// The word that ends just before `end` (blanks skipped).
std::string_view word_ending_at(std::string_view line, std::size_t end) {
    while (end > 0 && is_blank(static_cast<unsigned char>(line[end - 1]))) end--;
    std::size_t start = end;
    while (start > 0 && is_name_char(static_cast<unsigned char>(line[start - 1]))) start--;
    return line.substr(start, end - start);
}

const ConfigField* find_field(const DeviceInfo& device, std::string_view name) {
    // Names are compared without regard to letter case; the first match wins.
    for (std::uint16_t i = 0; i < device.config_field_count; i++)
        if (equals_ignoring_case(device.config_fields[i].name, name)) return &device.config_fields[i];
    return nullptr;
}

std::string config_word_text(const DeviceInfo& device, const ConfigField& field) {
    static const char* const ordinal[MAX_CONFIG_WORDS] = {"the first", "the second", "the third", "the fourth"};
    // The ordinal appears only on parts with more than one configuration word; field.word is taken
    // modulo MAX_CONFIG_WORDS to index the table.
    std::string text = device.config_words > 1 ? ordinal[field.word % MAX_CONFIG_WORDS] : "the";
    char address[16];
    std::snprintf(address, sizeof address, "0x%X", static_cast<unsigned>(device.config_address + field.word));
    return text + " configuration word (" + address + ")";
}

std::string config_help(const DeviceInfo& device, const ConfigField& field, std::string_view setting) {
    std::string name = display_name(device);
    // With no setting, the text describes the field and lists its settings. With a setting, only a
    // setting of the same name (any case) gives a text; otherwise the result is empty.
    if (setting.empty()) {
        std::string text = "**" + std::string(field.name) + "**: CONFIG field of " + name + ", the bits " +
                           hex4(field.mask) + " of " + config_word_text(device, field) + "\n\nsettings: ";
        return text + setting_names(field);
    }
    for (std::uint8_t i = 0; i < field.setting_count; i++) {
        const ConfigSetting& s = field.settings[i];
        if (!equals_ignoring_case(s.name, setting)) continue;
        return "**" + std::string(field.name) + "=" + s.name + "**: " + hex4(s.value) + " in the bits " +
               hex4(field.mask) + " of " + config_word_text(device, field) + " of " + name;
    }
    return {};
}

std::string selection_help(bool page, const DeviceInfo* device) {
    std::string text = page
                           ? "**pagesel** target: selects the program-memory page of `target` for a following GOTO or "
                             "CALL, with a BSF where the address bit is 1 and a BCF where it is 0"
                           : "**banksel** register: selects the data-memory bank of a register given by its full "
                             "address (`banksel TRISB`), with a BSF where the address bit is 1 and a BCF where it is 0";
    const char* core14 = page ? "PCLATH bit 3 from address bit 11, bit 4 from bit 12"
                              : "STATUS bit 5 (RP0) from address bit 7, bit 6 (RP1) from bit 8";
    const char* core12 = page ? "STATUS bit 5 (PA0) from address bit 9, bit 6 (PA1) from bit 10"
                              : "FSR bit 5 from address bit 5, bit 6 from bit 6, bit 7 from bit 7";
    // Without a device, the rules of both cores are shown.
    if (!device) return text + "\n\n14-bit core: " + core14 + "\n\n12-bit core: " + core12;
    // The enhanced core's text names one MOVLP or MOVLB and leaves out the BSF/BCF sentence.
    if (device->core == CORE_14BIT_ENHANCED)
        return std::string(page ? "**pagesel** target: selects the program-memory page of `target` for a following "
                                  "GOTO or CALL"
                                : "**banksel** register: selects the data-memory bank of a register given by its full "
                                  "address (`banksel TRISB`)") +
               "\n\nenhanced 14-bit core: " +
               (page ? "one MOVLP of address bits 8 to 14 (none on a part of one page)"
                     : "one MOVLB of address bits 7 on, as many as BSR has");
    bool core_12 = device->core == CORE_12BIT;
    int count = page ? code_pages(*device) : data_banks(*device);
    // The number of emitted words is the number of bits needed to number the pages or banks. Four
    // banks give 2 words; a single bank gives 0, and the text says "no words".
    int bits = selection_bits(count);
    const CoreInfo& core = core_info(device->core);
    std::string size =
        page ? std::to_string(core.page_words) + " words" : std::to_string(core.bank_size) + " registers";
    text += "\n\n" + std::string(core_12 ? core12 : core14) + "\n\n" + display_name(*device) + ": " +
            plural(count, page ? "page" : "bank") + " of " + size + ", ";
    text += bits == 0 ? "no words" : plural(bits, "word");
    return text;
}

}  // namespace

std::string device_help(const DeviceInfo& device) {
    int pages = code_pages(device);
    int banks = data_banks(device);
    std::string text = "**" + display_name(device) + "**: " + core_info(device.core).name + " core";
    text += "\n\nprogram memory: " + std::to_string(device.program_size) + " words (" + plural(pages, "page") + ")";
    text += "\n\ndata memory: " + plural(banks, "bank") + " of " + std::to_string(core_info(device.core).bank_size) +
            " registers";
    text += "\n\ndata EEPROM: " +
            (device.eeprom_size ? std::to_string(device.eeprom_size) + " bytes" : std::string("none"));
    // Legacy parts name their CONFIG settings by keyword, the others by field name.
    if (device.legacy()) {
        text += "\n\nCONFIG: keywords (OSC=, WDT=, CP=, ...)";
    } else {
        text += "\n\nCONFIG: field names (" + field_names(device) + ")";
    }
    text += "\n\nregister file: `" + register_file_name(device) + "`";
    return text;
}

std::string operand_help(std::string_view line, std::size_t begin, std::size_t end, const DeviceInfo* device) {
    bool in_comment = false;
    std::vector<std::string_view> before = words_before(line, begin, in_comment);
    // There is no help when the word lies in a comment, begins the line (no statement word before
    // it) or is empty.
    if (in_comment || before.empty() || end <= begin) return {};
    std::string_view word = line.substr(begin, end - begin);
    // Only a word directly after DEVICE (any case) is looked up as a device name; an unknown name
    // gives nothing.
    if (equals_ignoring_case(before.back(), "device")) {
        const DeviceInfo* named = find_device_named(word);
        return named ? device_help(*named) : std::string();
    }
    bool config = false;
    // CONFIG may stand anywhere before the word, so every operand of a CONFIG line with several
    // fields is covered.
    for (std::string_view w : before) config = config || equals_ignoring_case(w, "config");
    // Field help needs a selected part that is not legacy.
    if (!config || !device || device->legacy()) return {};
    // A word after '=' is a setting. The last '=' at or before `begin` is found, and the field is
    // the word that ends there. In "CONFIG FOSC = HS", hovering HS looks up field FOSC with
    // setting HS.
    if (previous_char(line, begin) == '=') {
        std::size_t equals = line.rfind('=', begin);
        const ConfigField* field = find_field(*device, word_ending_at(line, equals));
        return field ? config_help(*device, *field, word) : std::string();
    }
    const ConfigField* field = find_field(*device, word);
    // Otherwise the word itself is taken as a field name.
    return field ? config_help(*device, *field, {}) : std::string();
}

std::string keyword_help(std::string_view line, std::size_t begin, std::size_t end, const DeviceInfo* device) {
    // An empty range, or one that runs past the line, gives nothing.
    if (end <= begin || end > line.size()) return {};
    std::string_view word = line.substr(begin, end - begin);
    bool in_comment = line.substr(0, begin).find(';') != std::string_view::npos;
    if (in_comment) return {};
    // DEVICE_WORD must match exactly, letter case included, unlike pagesel, banksel, high and low.
    if (word == DEVICE_WORD) {
        std::string text =
            "**__DEVICE**: the selected device: in `defined(__DEVICE)`, whether one is selected; in "
            "an ERROR text, its name";
        return text + "\n\n" + (device ? "the device is " + display_name(*device) : "no device is selected");
    }
    // A device's own symbol, __16F628A: case matters, as for every symbol.
    if (word.size() > 2 && word.substr(0, 2) == "__") {
        const DeviceInfo* named = find_device(word.substr(2));
        if (named && word.substr(2) == named->name)
            return "**" + std::string(word) + "**: defined (as 1) when the device is " + display_name(*named) + "\n\n" +
                   (device ? "the device is " + display_name(*device) : "no device is selected");
    }
    if (equals_ignoring_case(word, "pagesel")) return selection_help(true, device);
    if (equals_ignoring_case(word, "banksel")) return selection_help(false, device);
    std::size_t next = end;
    while (next < line.size() && is_blank(static_cast<unsigned char>(line[next]))) next++;
    // high and low count as functions only when '(' follows, blanks skipped; a bare "high" gives
    // nothing.
    if (next >= line.size() || line[next] != '(') return {};
    if (equals_ignoring_case(word, "high")) return "**high**(x): bits 8 to 15 of `x`, `(x >> 8) & 0xFF`";
    if (equals_ignoring_case(word, "low")) return "**low**(x): bits 0 to 7 of `x`, `x & 0xFF`";
    return {};
}

}  // namespace tarvek::lsp
