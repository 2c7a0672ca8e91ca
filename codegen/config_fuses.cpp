// CONFIG: fuse settings by name, applied to the configuration word as
// word = (word AND mask) OR value, in source order.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "codegen/config_fuses.h"
#include "driver/run.h"
#include "input/char_classes.h"
#include "input/text.h"

namespace tarvek {

namespace {

constexpr std::uint32_t types(std::initializer_list<int> list) {
    std::uint32_t set = 0;
    for (int t : list) set |= 1u << t;
    return set;
}
constexpr std::uint32_t ALL_TYPES = 0x1FFE;  // fuse types 1..12

// Oscillator names with their list positions.
constexpr const char* oscillator_names[] = {"LP", "XT", "HS", "RC", "INTRC", "INTRC_CLKOUT", "EXTRC", "EXTRC_CLKOUT", "IN"};

struct OscillatorRule {
    std::uint32_t fuse_types;
    std::uint16_t mask;
    int values[9];  // field value per oscillator name position; -1: refused
};

// clang-format off
constexpr OscillatorRule oscillator_rules[] = {
//   fuse types                                   mask     LP  XT  HS  RC INTRC  _CLK EXTRC _CLK  IN
    {types({1, 4, 5, 6, 7, 8, 9, 10, 11}),      0x3FFC, { 0,  1,  2,  3,  -1,  -1,  -1,  -1,  -1}},
    {types({2}),                                0x0FFC, { 0,  1, -1, -1,   2,  -1,   3,  -1,  -1}},
    {types({3}),                                0x3FF8, { 0,  1,  2, -1,   4,   5,   6,   7,  -1}},
    {types({12}),                               0x3FFE, {-1, -1,  0, -1,   1,  -1,  -1,  -1,   1}},
};

struct SwitchRule {
    const char* keyword;
    std::uint32_t fuse_types;
    std::uint16_t mask;      // 0 with a message: the device lacks the fuse
    std::uint16_t on_value;
    std::uint16_t off_value;
    const char* missing;     // the device lacks this fuse: "<missing> PIC<name>"
};

// The first rule of a keyword whose fuse types include the device's applies.
constexpr SwitchRule switch_rules[] = {
//   keyword  fuse types                   mask    on      off
    {"WDT",  types({3}),                  0x3FF7, 0x0008, 0x0000, nullptr},
    {"WDT",  ALL_TYPES,                   0x3FFB, 0x0004, 0x0000, nullptr},
    {"CP",   types({1, 2}),               0x0FF7, 0x0000, 0x0008, nullptr},
    {"CP",   types({3}),                  0x009F, 0x0000, 0x3F60, nullptr},
    {"CP",   types({4}),                  0x3FEF, 0x0000, 0x0010, nullptr},
    {"CP",   types({5}),                  0x3FCF, 0x0000, 0x0030, nullptr},
    {"CP",   types({6, 7, 10, 11}),       0x00CF, 0x0000, 0x3F30, nullptr},
    {"CP",   types({8}),                  0x000F, 0x0000, 0x3FF0, nullptr},
    {"CP",   types({9}),                  0x004F, 0x0000, 0x3FB0, nullptr},
    {"CP",   types({12}),                 0x3F4F, 0x0000, 0x00B0, nullptr},
    {"PWRT", types({1, 2}),               0,      0,      0,      "No power-up timer in"},
    {"PWRT", types({3}),                  0x3FEF, 0x0000, 0x0010, nullptr},
    {"PWRT", types({4, 5}),               0x3FF7, 0x0008, 0x0000, nullptr},
    {"PWRT", types({6, 7, 8, 9, 10, 11, 12}), 0x3FF7, 0x0000, 0x0008, nullptr},
    {"MCLR", types({2}),                  0x0FEF, 0x0010, 0x0000, nullptr},
    {"MCLR", types({3}),                  0x3F7F, 0x0080, 0x0000, nullptr},
    {"MCLR", ALL_TYPES,                   0,      0,      0,      "No MCLRE in"},
    {"BOD",  types({6, 9, 10, 11}),       0x3FBF, 0x0040, 0x0000, nullptr},
    {"BOD",  ALL_TYPES,                   0,      0,      0,      "No BODEN in"},
    {"MPE",  types({10}),                 0x3F7F, 0x0080, 0x0000, nullptr},
    {"MPE",  ALL_TYPES,                   0,      0,      0,      "No MPEEN in"},
};
// clang-format on

int oscillator_position(const std::string& name) {
    for (int i = 0; i < 9; i++)
        if (equals_ignoring_case(name, oscillator_names[i])) return i;
    return -1;
}

// 1 for on, 0 for off, -1 for neither.
int switch_value(const std::string& word) {
    if (equals_ignoring_case(word, "yes") || equals_ignoring_case(word, "on") || starts_with_ignoring_case(word, "enable"))
        return 1;
    if (equals_ignoring_case(word, "no") || equals_ignoring_case(word, "off") || starts_with_ignoring_case(word, "disable"))
        return 0;
    return -1;
}

bool is_switch_keyword(const std::string& keyword) {
    for (const SwitchRule& rule : switch_rules)
        if (equals_ignoring_case(keyword, rule.keyword)) return true;
    return false;
}

}  // namespace

std::vector<std::string> legacy_config_keywords(const DeviceInfo& device) {
    const std::uint32_t fuse_bit = 1u << device.fuse_type;
    std::vector<std::string> keywords;
    for (const OscillatorRule& rule : oscillator_rules) {
        if (!(rule.fuse_types & fuse_bit)) continue;
        std::string text = "OSC=";
        for (int i = 0; i < 9; i++)
            if (rule.values[i] >= 0) text += std::string(text.back() == '=' ? "" : "|") + oscillator_names[i];
        keywords.push_back(text);
        break;
    }
    for (std::size_t i = 0; i < std::size(switch_rules); i++) {
        const SwitchRule& rule = switch_rules[i];
        bool first_of_keyword = true;
        for (std::size_t j = 0; j < i; j++)
            if (equals_ignoring_case(switch_rules[j].keyword, rule.keyword) && (switch_rules[j].fuse_types & fuse_bit))
                first_of_keyword = false;
        if ((rule.fuse_types & fuse_bit) && first_of_keyword && !rule.missing)
            keywords.push_back(std::string(rule.keyword) + "=ON|OFF");
    }
    return keywords;
}

namespace {

// The text's switch words, for a field whose settings are ON and OFF.
const ConfigSetting* switch_setting(const ConfigField& field, const std::string& word) {
    int on = switch_value(word);
    if (on < 0 || field.setting_count != 2) return nullptr;
    const ConfigSetting* wanted = nullptr;
    for (int i = 0; i < 2; i++) {
        const ConfigSetting& s = field.settings[i];
        if (equals_ignoring_case(s.name, on ? "ON" : "OFF")) wanted = &s;
        else if (!equals_ignoring_case(s.name, on ? "OFF" : "ON")) return nullptr;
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
    if (config_fields_set.size() != device.config_field_count) config_fields_set.assign(device.config_field_count, false);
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
        if (!field) {
            std::string fields;
            for (std::uint16_t i = 0; i < device.config_field_count; i++)
                fields += (i ? ", " : "") + std::string(device.config_fields[i].name);
            return abandon("No %s in PIC%s; fields: %s", name.c_str(), device.name, fields.c_str());
        }
        const ConfigSetting* chosen = nullptr;
        for (std::uint8_t i = 0; i < field->setting_count && !chosen; i++)
            if (equals_ignoring_case(setting, field->settings[i].name)) chosen = &field->settings[i];
        if (!chosen) chosen = switch_setting(*field, setting);
        if (!chosen) {
            std::string settings;
            for (std::uint8_t i = 0; i < field->setting_count; i++)
                settings += (i ? ", " : "") + std::string(field->settings[i].name);
            return abandon("No %s=%s in PIC%s; settings: %s", field->name, setting.c_str(), device.name, settings.c_str());
        }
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
    const std::uint32_t fuse_bit = 1u << fuse_type;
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

        if (equals_ignoring_case(keyword, "OSC")) {
            int position = oscillator_position(value);
            if (position < 0) return abandon("CONFIG syntax error");
            for (const OscillatorRule& rule : oscillator_rules) {
                if (!(rule.fuse_types & fuse_bit)) continue;
                if (rule.values[position] < 0) return abandon("Invalid oscillator type %s for PIC%s", value.c_str(), device);
                config_words[0] = static_cast<std::uint16_t>((config_words[0] & rule.mask) | rule.values[position]);
                break;
            }
        } else {
            int on = is_switch_keyword(keyword) ? switch_value(value) : -1;
            if (on < 0) return abandon("CONFIG syntax error");
            for (const SwitchRule& rule : switch_rules) {
                if (!equals_ignoring_case(keyword, rule.keyword) || !(rule.fuse_types & fuse_bit)) continue;
                if (rule.missing) return abandon("%s PIC%s", rule.missing, device);
                config_words[0] = static_cast<std::uint16_t>((config_words[0] & rule.mask) | (on ? rule.on_value : rule.off_value));
                break;
            }
        }
        next_token();
        if (token_kind != TK_COMMA) return Flow::go_on;
        next_token();
    }
}

}  // namespace tarvek
