// The first table's configuration fuses: for each fuse type, the bits an
// oscillator name or an ON/OFF keyword sets, applied to the configuration
// word as word = (word AND mask) OR value.
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "codegen/config_fuses.h"
#include "codegen/devices.h"
#include "input/text.h"

namespace tarvek {

namespace {

// Builds a set of fuse types as a bit mask with bit t for type t, so types({1, 2}) is 0x6; rules
// match a device by testing that set against 1u << fuse_type.
constexpr std::uint32_t types(std::initializer_list<int> list) {
    std::uint32_t set = 0;
    for (int t : list) set |= 1u << t;
    return set;
}
// Bits 1 to 12 set; because the first rule of a keyword that covers the device wins, ALL_TYPES
// rules act as the fallback after the rules for specific types.
constexpr std::uint32_t ALL_TYPES = 0x1FFE;  // fuse types 1..12

// Oscillator names with their list positions.
constexpr const char* oscillator_names[] = {"LP",           "XT",    "HS",           "RC", "INTRC",
                                            "INTRC_CLKOUT", "EXTRC", "EXTRC_CLKOUT", "IN"};

// An oscillator field for the listed fuse types: mask keeps every bit outside the field, and
// values is indexed by position in oscillator_names. For example, type 3 with HS takes 0x3FFF to
// (0x3FFF AND 0x3FF8) OR 2 = 0x3FFA.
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

// One keyword's effect on one set of fuse types: ON ORs on_value and OFF ORs off_value into the
// masked word; a rule with missing set stops the keyword with that message instead.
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
    // Case-insensitive match against the nine oscillator names; the index is the column into
    // OscillatorRule::values.
    for (int i = 0; i < 9; i++)
        if (equals_ignoring_case(name, oscillator_names[i])) return i;
    return -1;
}

// Checks only that the keyword occurs in some rule, whatever the device, so an unknown keyword can
// be told from a known one with a bad value.
bool is_switch_keyword(const std::string& keyword) {
    for (const SwitchRule& rule : switch_rules)
        if (equals_ignoring_case(keyword, rule.keyword)) return true;
    return false;
}

}  // namespace

// Case-insensitive; the enable and disable forms match as prefixes, so "Enabled" gives 1, and any
// other word gives -1.
int switch_value(const std::string& word) {
    if (equals_ignoring_case(word, "yes") || equals_ignoring_case(word, "on") ||
        starts_with_ignoring_case(word, "enable"))
        return 1;
    if (equals_ignoring_case(word, "no") || equals_ignoring_case(word, "off") ||
        starts_with_ignoring_case(word, "disable"))
        return 0;
    return -1;
}

// Lists the keyword=value forms the device accepts, picking rules the same way apply_legacy_fuse
// does. A type 1 device gets "OSC=LP|XT|HS|RC", "WDT=ON|OFF" and "CP=ON|OFF"; its PWRT, MCLR, BOD
// and MPE rules carry a missing message and are left out.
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
        // An earlier rule of the same keyword that also covers the device shadows this one, so
        // each keyword is listed once.
        for (std::size_t j = 0; j < i; j++)
            if (equals_ignoring_case(switch_rules[j].keyword, rule.keyword) && (switch_rules[j].fuse_types & fuse_bit))
                first_of_keyword = false;
        if ((rule.fuse_types & fuse_bit) && first_of_keyword && !rule.missing)
            keywords.push_back(std::string(rule.keyword) + "=ON|OFF");
    }
    return keywords;
}

// Changes word only when a matching rule applies. An unknown oscillator name gives syntax_error,
// and a name the fuse type refuses gives invalid_oscillator, both before the word is touched.
LegacyFuse apply_legacy_fuse(int fuse_type, const std::string& keyword, const std::string& value, std::uint16_t& word) {
    const std::uint32_t fuse_bit = 1u << fuse_type;
    if (equals_ignoring_case(keyword, "OSC")) {
        int position = oscillator_position(value);
        if (position < 0) return {LegacyFuse::syntax_error};
        for (const OscillatorRule& rule : oscillator_rules) {
            if (!(rule.fuse_types & fuse_bit)) continue;
            if (rule.values[position] < 0) return {LegacyFuse::invalid_oscillator};
            word = static_cast<std::uint16_t>((word & rule.mask) | rule.values[position]);
            break;
        }
        return {LegacyFuse::applied};
    }
    // An unknown keyword and an unreadable ON/OFF value both give syntax_error.
    int on = is_switch_keyword(keyword) ? switch_value(value) : -1;
    if (on < 0) return {LegacyFuse::syntax_error};
    for (const SwitchRule& rule : switch_rules) {
        if (!equals_ignoring_case(keyword, rule.keyword) || !(rule.fuse_types & fuse_bit)) continue;
        // The device lacks this fuse: the message goes back with the word unchanged.
        if (rule.missing) return {LegacyFuse::missing, rule.missing};
        // For example, CP on type 4: ON gives 0x3FFF AND 0x3FEF = 0x3FEF, while OFF ORs 0x0010
        // back in and gives 0x3FFF.
        word = static_cast<std::uint16_t>((word & rule.mask) | (on ? rule.on_value : rule.off_value));
        break;
    }
    return {LegacyFuse::applied};
}

}  // namespace tarvek
