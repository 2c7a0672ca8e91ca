// CONFIG: fuse settings by name, read from the statement and applied to
// the configuration words in source order; on a flash part by the
// datasheet's field names (the device table), on the first table's devices
// by the keywords of codegen/config_fuses.
#include <algorithm>
#include <string>

#include "codegen/config_fuses.h"
#include "input/char_classes.h"
#include "input/text.h"
#include "pass/run.h"

namespace tarvek {

namespace {

// The text's switch words, for a field whose settings are ON and OFF.
const ConfigSetting* switch_setting(const ConfigField& field, const std::string& word) {
    int on = switch_value(word);
    if (on < 0 || field.setting_count != 2) return nullptr;
    const ConfigSetting* wanted = nullptr;
    for (int i = 0; i < 2; i++) {
        const ConfigSetting& s = field.settings[i];
        if (equals_ignoring_case(s.name, on ? "ON" : "OFF"))
            wanted = &s;
        else if (!equals_ignoring_case(s.name, on ? "OFF" : "ON"))
            return nullptr;
    }
    return wanted;
}

// A setting's name as written after "=": letters, digits, underscores and
// full stops, read from the line itself, since names such as 1FOURTH or
// 4MHZ are no tokens of the language.
std::string raw_setting(Run& run) {
    while (is_blank(run.current_char)) run.next_char();
    std::string word;
    while (word.size() < MAX_TOKEN_LENGTH && is_name_char(run.current_char)) {
        word += static_cast<char>(run.current_char);
        run.next_char();
    }
    return word;
}

}  // namespace

// CONFIG on a flash part: FIELD=SETTING, ... with the datasheet's names,
// applied to the erased words. Fields may be set over several CONFIG lines,
// each field once. Entry: the first token after CONFIG.
Flow Run::parse_named_config() {
    const DeviceInfo& device = *current_device;
    if (config_fields_set.size() != device.config_field_count)
        config_fields_set.assign(device.config_field_count, false);
    int first_word = 2, last_word = -1;
    for (;;) {
        if (token_kind != TK_IDENT) return abandon("CONFIG syntax error");
        std::string name = token_text;
        std::string setting;
        // FIELD=NAME arrives as FIELD and =NAME; FIELD=4MHZ as FIELD, "=" and the rest.
        next_token();
        if (token_kind == TK_LOCAL_IDENT) {
            setting = token_text;
        } else if (token_kind == TK_EQUAL) {
            setting = raw_setting(*this);
            if (setting.empty()) return abandon("CONFIG syntax error");
        } else {
            return abandon("'=' expected");
        }
        const ConfigField* field = nullptr;
        for (std::uint16_t i = 0; i < device.config_field_count && !field; i++)
            if (equals_ignoring_case(name, device.config_fields[i].name)) field = &device.config_fields[i];
        if (!field)
            return abandon("No %s in PIC%s; fields: %s", name.c_str(), device.name, field_names(device).c_str());
        const ConfigSetting* chosen = nullptr;
        for (std::uint8_t i = 0; i < field->setting_count && !chosen; i++)
            if (equals_ignoring_case(setting, field->settings[i].name)) chosen = &field->settings[i];
        if (!chosen) chosen = switch_setting(*field, setting);
        if (!chosen)
            return abandon("No %s=%s in PIC%s; settings: %s", field->name, setting.c_str(), device.name,
                           setting_names(*field).c_str());
        auto position = static_cast<std::size_t>(field - device.config_fields);
        if (config_fields_set[position]) return abandon("CONFIG %s set twice", field->name);
        config_fields_set[position] = true;

        // The first setting writes every configuration word of the part,
        // each from its erased value, as programmers and gpasm do.
        if (config_words[0] == EMPTY_WORD)
            for (int i = 0; i < device.config_words; i++) config_words[i] = device.config_defaults[i];
        std::uint16_t& word = config_words[field->word];
        word = static_cast<std::uint16_t>((word & ~field->mask) | chosen->value);
        first_word = std::min<int>(first_word, field->word);
        last_word = std::max<int>(last_word, field->word);

        next_token();
        if (token_kind != TK_COMMA) break;
        next_token();
    }
    annotate_words(config_words + first_word, last_word - first_word + 1);
    return Flow::go_on;
}

// Entry: the first token after CONFIG. Every failure abandons the line;
// assignments applied before it stay in config_words[0].
Flow Run::parse_config() {
    const int fuse_type = current_device->fuse_type;
    const char* device = current_device->name;
    for (;;) {
        if (token_kind != TK_IDENT) return abandon("CONFIG syntax error");
        std::string keyword = token_text;
        next_token();
        if (token_kind == TK_EQUAL) {
            next_token();
            if (token_kind != TK_IDENT) return abandon("CONFIG syntax error");
        } else if (token_kind != TK_LOCAL_IDENT) {  // OSC=HS arrives as OSC and =HS
            return abandon("'=' expected");
        }
        std::string value = token_text;

        LegacyFuse fuse = apply_legacy_fuse(fuse_type, keyword, value, config_words[0]);
        switch (fuse.outcome) {
            case LegacyFuse::applied: break;
            case LegacyFuse::syntax_error: return abandon("CONFIG syntax error");
            case LegacyFuse::invalid_oscillator:
                return abandon("Invalid oscillator type %s for PIC%s", value.c_str(), device);
            case LegacyFuse::missing: return abandon("%s PIC%s", fuse.missing_text, device);
        }
        next_token();
        if (token_kind != TK_COMMA) return Flow::go_on;
        next_token();
    }
}

}  // namespace tarvek
