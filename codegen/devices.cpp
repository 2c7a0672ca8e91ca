/*
 * Holds the first device table and the lookups that search every known device: by exact name, by
 * name after an optional "PIC", by one-character typos, and by name beginnings of cores that are
 * not assembled. Each search walks the devices through for_each_device, so the first table comes
 * first, then the flash and enhanced tables, and the first match wins on a duplicate name. The
 * other functions derive figures from a DeviceInfo (code pages, data banks, the banks reaching an
 * address) and build message texts: display names, register file names, setting and field lists,
 * and the "did you mean" hint.
 */
#include "codegen/devices.h"

#include <algorithm>

#include "input/text.h"

namespace tarvek {

namespace {
// Short names for the core column of device_table; the closing row with a null name also carries
// C14, but it is only the end marker where for_each_device stops.
constexpr Core C12 = CORE_12BIT;
constexpr Core C14 = CORE_14BIT;
}  // namespace

// clang-format off
const DeviceInfo device_table[DEVICE_COUNT + 1] = {
//   name       program  regs  eeprom  id      config  fuse  core  banks
    {"12C508",     512,  0x20,  0,  0x200,  0xFFF,   2, C12, 1},
    {"12C509",    1024,  0x30,  0,  0x400,  0xFFF,   2, C12, 2},
    {"16C52",      384,  0x20,  0,  0x180,  0xFFF,   1, C12, 1},
    {"16C54",      512,  0x20,  0,  0x200,  0xFFF,   1, C12, 1},
    {"16C54A",     512,  0x20,  0,  0x200,  0xFFF,   1, C12, 1},
    {"16C55",      512,  0x20,  0,  0x200,  0xFFF,   1, C12, 1},
    {"16C56",     1024,  0x20,  0,  0x400,  0xFFF,   1, C12, 1},
    {"16C57",     2048,  0x20,  0,  0x800,  0xFFF,   1, C12, 4},
    {"16C58A",    2048,  0x20,  0,  0x800,  0xFFF,   1, C12, 4},
    {"12C671",    1024,  0x80,  0, 0x2000, 0x2007,   3, C14, 2},
    {"12C672",    2048,  0x80,  0, 0x2000, 0x2007,   3, C14, 2},
    {"16C61",     1024,  0x30,  0, 0x2000, 0x2007,   4, C14, 2},
    {"16C71",     1024,  0x30,  0, 0x2000, 0x2007,   4, C14, 2},
    {"16C84",     1024,  0x30, 64, 0x2000, 0x2007,   4, C14, 2},
    {"16C62",     2048,  0x80,  0, 0x2000, 0x2007,   5, C14, 2},
    {"16C64",     2048,  0x80,  0, 0x2000, 0x2007,   5, C14, 2},
    {"16C65",     4096,  0x80,  0, 0x2000, 0x2007,   5, C14, 2},
    {"16C73",     4096,  0x80,  0, 0x2000, 0x2007,   5, C14, 2},
    {"16C74",     4096,  0x80,  0, 0x2000, 0x2007,   5, C14, 2},
    {"16C62A",    2048,  0x80,  0, 0x2000, 0x2007,   6, C14, 2},
    {"16C63",     4096,  0x80,  0, 0x2000, 0x2007,   6, C14, 2},
    {"16C64A",    2048,  0x80,  0, 0x2000, 0x2007,   6, C14, 2},
    {"16C65A",    4096,  0x80,  0, 0x2000, 0x2007,   6, C14, 2},
    {"16C66",     8192,  0x80,  0, 0x2000, 0x2007,   6, C14, 4},
    {"16C67",     8192,  0x80,  0, 0x2000, 0x2007,   6, C14, 4},
    {"16C72",     2048,  0x80,  0, 0x2000, 0x2007,   6, C14, 2},
    {"16C73A",    4096,  0x80,  0, 0x2000, 0x2007,   6, C14, 2},
    {"16C74A",    4096,  0x80,  0, 0x2000, 0x2007,   6, C14, 2},
    {"16C76",     8192,  0x80,  0, 0x2000, 0x2007,   6, C14, 4},
    {"16C77",     8192,  0x80,  0, 0x2000, 0x2007,   6, C14, 4},
    {"16C710",     512,  0x20,  0, 0x2000, 0x2007,   9, C14, 2},
    {"16C711",    1024,  0x30,  0, 0x2000, 0x2007,   9, C14, 2},
    {"16C715",    2048,  0x80,  0, 0x2000, 0x2007,  10, C14, 2},
    {"16C83",      512,  0x30, 64, 0x2000, 0x2007,   8, C14, 2},
    {"16C84A",    1024,  0x50, 64, 0x2000, 0x2007,   8, C14, 2},
    {"16F84",     1024,  0x50, 64, 0x2000, 0x2007,   8, C14, 2},
    {"16C620",     512,  0x70,  0, 0x2000, 0x2007,  11, C14, 2},
    {"16C621",    1024,  0x70,  0, 0x2000, 0x2007,  11, C14, 2},
    {"16C622",    2048,  0x80,  0, 0x2000, 0x2007,  11, C14, 2},
    {"16C554",     512,  0x70,  0, 0x2000, 0x2007,   7, C14, 2},
    {"16C554A",    512,  0x70,  0, 0x2000, 0x2007,   7, C14, 2},
    {"16C556A",   1024,  0x70,  0, 0x2000, 0x2007,   7, C14, 2},
    {"16C558",    2048,  0x80,  0, 0x2000, 0x2007,   7, C14, 2},
    {"16C558A",   2048,  0x80,  0, 0x2000, 0x2007,   7, C14, 2},
    {"16C923",    4096,  0x80,  0, 0x2000, 0x2007,   7, C14, 4},
    {"16C924",    4096,  0x80,  0, 0x2000, 0x2007,   7, C14, 4},
    {"14000",     4096,  0x80,  0, 0x2000, 0x2007,  12, C14, 2},
    {"14C000",    4096,  0x80,  0, 0x2000, 0x2007,  12, C14, 2},
    {nullptr,        0,     0,  0,      0,      0,   0, C14, 0},
};
// clang-format on

const DeviceInfo* find_device(std::string_view name) {
    // for_each_device cannot stop early, so `!found` keeps the first match in table order and
    // skips later comparisons; case is ignored, so "16f84" finds the 16F84 row.
    const DeviceInfo* found = nullptr;
    for_each_device([&](const DeviceInfo& d) {
        if (!found && equals_ignoring_case(name, d.name)) found = &d;
    });
    return found;
}

std::string_view without_pic_prefix(std::string_view text) {
    // Only one leading "PIC", in any case, is removed: "Pic16F84" gives "16F84", and "PIC" alone
    // gives an empty view.
    if (starts_with_ignoring_case(text, "PIC")) text.remove_prefix(3);
    return text;
}

const DeviceInfo* find_device_named(std::string_view text) { return find_device(without_pic_prefix(text)); }

std::string register_file_name(const DeviceInfo& device) {
    std::string_view name = device.name;
    // The rfPICs' files are named as gputils names them: rf + the part
    // after "rfPIC12C" or "rfPIC12F".
    if (starts_with_ignoring_case(name, "rfPIC12")) return lower("rf" + std::string(name.substr(8))) + ".inc";
    // For "16C84" this gives "p16c84.inc"; in the rfPIC branch, substr(8) skips the eight
    // characters of "rfPIC12F", so "rfPIC12F675F" gives "rf675f.inc".
    return lower("p" + std::string(name)) + ".inc";
}

namespace {

// Edits (insert, delete, replace, swap two neighbours) from a to b,
// ignoring case.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    // d[i][j] is the distance between the first i characters of a and the first j of b; row 0 and
    // column 0 count pure insertions or deletions. Each call builds a table of (a.size()+1) ×
    // (b.size()+1) entries.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); i++) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); j++) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); i++) {
        for (std::size_t j = 1; j <= b.size(); j++) {
            std::size_t cost = to_lower_ascii(a[i - 1]) == to_lower_ascii(b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // A swap of two neighbours costs one: for "16C48" against "16C84", at i = j = 5 the
            // last two characters match crosswise, so d[5][5] becomes d[3][3] + 1 = 1.
            if (i > 1 && j > 1 && to_lower_ascii(a[i - 1]) == to_lower_ascii(b[j - 2]) &&
                to_lower_ascii(a[i - 2]) == to_lower_ascii(b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

std::vector<const DeviceInfo*> close_devices(std::string_view name) {
    // One mistyped, missing, extra or swapped character: farther than that,
    // device names are all alike and every guess would be a poor one.
    constexpr std::size_t MAX_SHOWN = 4;
    std::vector<const DeviceInfo*> near;
    if (name.size() > 32) return near;  // no device name is near
    // Only a distance of exactly 1 counts, so an exact match (0) is never suggested. Once four are
    // found, the short-circuit skips edit_distance for every remaining device.
    for_each_device([&](const DeviceInfo& d) {
        if (near.size() < MAX_SHOWN && edit_distance(name, d.name) == 1) near.push_back(&d);
    });
    return near;
}

namespace {

// Name beginnings of the cores tarvek does not assemble (after an optional
// "PIC", lower case), the first match counting.
struct OtherCore {
    const char* prefix;
    // With this flag, "16f1" matches "16F1827" (rest "827") but not "16F15" (rest "5", shorter
    // than three digits).
    bool enhanced_digits;  // the prefix must be followed by three more digits
    const char* core;
};
// Order decides the answer because other_core returns the first matching prefix; "dsPIC30F..." is
// caught by "dspic" before "30f" is tried.
constexpr OtherCore other_cores[] = {
    {"18", false, "a PIC18, with 16-bit instruction words"},
    {"24", false, "a PIC24, with 24-bit instruction words"},
    {"dspic", false, "a dsPIC, with 24-bit instruction words"},
    {"30f", false, "a dsPIC, with 24-bit instruction words"},
    {"33", false, "a dsPIC, with 24-bit instruction words"},
    {"32", false, "a PIC32, with 32-bit instruction words"},
    {"12f1", true, "an enhanced mid-range PIC, with 49 instructions"},
    {"12lf1", true, "an enhanced mid-range PIC, with 49 instructions"},
    {"16f1", true, "an enhanced mid-range PIC, with 49 instructions"},
    {"16lf1", true, "an enhanced mid-range PIC, with 49 instructions"},
};

}  // namespace

const char* other_core(std::string_view name) {
    // A name that any table knows returns null first, so no prefix below can report a known device
    // as another core.
    if (find_device(name)) return nullptr;
    for (const OtherCore& other : other_cores) {
        std::string_view prefix(other.prefix);
        if (!starts_with_ignoring_case(name, prefix)) continue;
        if (other.enhanced_digits) {
            std::string_view rest = name.substr(prefix.size());
            // Only the three characters right after the prefix must be digits; anything after them
            // is not checked.
            if (rest.size() < 3 ||
                !std::all_of(rest.begin(), rest.begin() + 3, [](char c) { return c >= '0' && c <= '9'; }))
                continue;
        }
        return other.core;
    }
    return nullptr;
}

std::string other_core_text(std::string_view name) {
    const char* core = other_core(name);
    if (!core) return {};
    std::string shown =
        starts_with_ignoring_case(name, "dspic") ? "dsPIC" + std::string(name.substr(5)) : "PIC" + std::string(name);
    if (std::size_t digit = shown.find_first_of("0123456789"); digit != std::string::npos)
        shown = shown.substr(0, digit) + upper(shown.substr(digit));
    return shown + " is " + core +
           "; tarvek assembles the PICs with 12-bit and 14-bit instruction words that tarvek -devices lists";
}

int code_pages(const DeviceInfo& device) {
    int page = core_info(device.core).page_words;
    // Rounds up: with 512-word pages, 1024 words give 2 pages and 384 give (384 + 511) / 512 = 1;
    // max keeps a zero program size at one page.
    return std::max(1, (device.program_size + page - 1) / page);
}

// A device whose banks field is 0 still counts one bank.
int data_banks(const DeviceInfo& device) { return std::max(1, static_cast<int>(device.banks)); }

unsigned banks_reaching(const DeviceInfo& device, int address) {
    // The device's own mirror ranges come first, and the first range that holds the address gives
    // the whole answer.
    for (std::uint8_t i = 0; i < device.mirror_count; i++)
        if (address >= device.mirrors[i].first && address <= device.mirrors[i].last) return device.mirrors[i].banks;
    const CoreInfo& core = core_info(device.core);
    // The enhanced core's registers and common RAM that every bank reaches.
    int offset = address % core.bank_size;
    if ((offset >= core.every_bank_first && offset <= core.every_bank_last) ||
        (offset >= core.common_ram_first && offset <= core.common_ram_last)) {
        int banks = data_banks(device);
        // Every bank reaches these offsets: 4 banks give 0b1111. From 32 banks on, ~0u is used,
        // because shifting 1u by 32 or more is undefined.
        return banks >= 32 ? ~0u : (1u << banks) - 1;
    }
    // Otherwise only the register's own bank: with 128-register banks, address 0x85 gives 1u << 1
    // = 2, bank 1.
    return 1u << (address / core.bank_size);
}

std::string display_name(const DeviceInfo& device) {
    // A name that starts with a digit is shown with "PIC" in front; "rfPIC12F675F" starts with a
    // letter and is shown as it is.
    bool has_prefix = device.name[0] < '0' || device.name[0] > '9';  // rfPIC...
    return (has_prefix ? "" : "PIC") + std::string(device.name);
}

std::string setting_names(const ConfigField& field) {
    std::string names;
    for (std::uint8_t i = 0; i < field.setting_count; i++)
        names += (i ? ", " : "") + std::string(field.settings[i].name);
    return names;
}

std::string field_names(const DeviceInfo& device) {
    std::string names;
    for (std::uint16_t i = 0; i < device.config_field_count; i++)
        names += (i ? ", " : "") + std::string(device.config_fields[i].name);
    return names;
}

std::string close_devices_hint(std::string_view name) {
    std::vector<const DeviceInfo*> near = close_devices(name);
    if (near.empty()) return {};
    std::string hint = " (did you mean ";
    for (std::size_t i = 0; i < near.size(); i++) {
        // The last name is joined with " or " and the earlier ones with ", ": three names give "A,
        // B or C", and one name gives " (did you mean PIC16F84?)".
        if (i > 0) hint += i + 1 == near.size() ? " or " : ", ";
        hint += display_name(*near[i]);
    }
    return hint + "?)";
}

}  // namespace tarvek
