/*
 * Turns the argument words into Settings: options come first, each starting with a dash, then
 * exactly one file name, unless --help or --version returns early or a -devices request takes at
 * most one word, a device name, instead. The message style is found by a scan of its own before
 * any option is handled, so every error already uses it. Errors go to the given stream, most with
 * the usage text after them, and make the parse return false. At the end the object and listing
 * names default from the source name, and the debug name from the object name.
 */
#include "driver/command_line.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>

#include "codegen/devices.h"
#include "input/char_classes.h"
#include "input/echo.h"
#include "input/text.h"

namespace tarvek {

namespace {

// Longest -D name accepted, and the length the source file name is cut to before .asm is added.
constexpr std::size_t MAX_NAME = 255;

// Always false, so a caller can print the usage and fail with one return usage(err).
bool usage(std::FILE* err) {
    std::fputs(
        "Usage: tarvek [-o<objname>] [-l<listfile>] [-s] [-ihx8m/ihx16]\n"
        "              [-pic<device>] [-w[n]] <filename>\n",
        err);
    return false;
}

// What --help prints: every option, one line each.
struct OptionHelp {
    const char* spelling;
    const char* meaning;
};
constexpr OptionHelp option_help[] = {
    {"-o<name>, -o <name>", "write the object file under this name (.hex added when its last part has no dot)"},
    {"-l", "write a listing, named after the source file with .lst"},
    {"-l<name>", "write a listing under exactly this name"},
    {"-s", "append the sorted symbol table to the listing"},
    {"-ihx8m, -ihx16", "object file in INHX8M (the default) or INHX16"},
    {"-ihx32", "object file in INHX32, with extended address records (the default on the enhanced mid-range parts)"},
    {"-pic<device>", "select the device, e.g. -pic16f628a (any letter case)"},
    {"-D<name>[=<value>]", "define the constant <name> (1, or the number <value>) before the first line"},
    {"-I<dir>", "look for INCLUDE files in this directory too (repeatable)"},
    {"-w[n]", "warning level: 1 with -w, or n; 0 by default"},
    {"-g", "also write the debug file <object name>.cod for gpsim"},
    {"--syntax=<name>", "the language of the source: tarvek (the default) or microchip"},
    {"-Xgnu", "print each message on one line, FILE:LINE: error: TEXT"},
    {"-v", "print the version banner on standard error and go on"},
    {"-devices", "list the known devices and exit"},
    {"-devices <device>", "print a device's facts and CONFIG fields and exit"},
    {"--help", "print this help and exit"},
    {"--version", "print the version and exit"},
    {"-, --", "end of options, so that the file name may begin with a dash"},
};

// -w<n>: the decimal number at the start of the text (blanks and a sign
// allowed); no digits gives 0.
int warning_level_of(const std::string& text) {
    errno = 0;
    long value = std::strtol(text.c_str(), nullptr, 10);
    // strtol saturates on overflow and larger longs are clamped here, so -w99999999999 gives
    // INT_MAX either way, while -w3x gives 3 and -wx gives 0.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// Where the extension of the name's last component begins: its last dot,
// or npos when that component has none. A dot in a folder's name is no
// extension: v1.2/blink has none.
std::size_t extension_dot(const std::string& name) {
    std::size_t slash = name.rfind('/');
    std::size_t dot = name.rfind('.');
    // Only a slash separates components: for dir/a.b.asm the last dot is taken, while for
    // v1.2/blink the dot lies before the slash and there is none.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string::npos;
    return dot;
}

bool has_extension(const std::string& name) { return extension_dot(name) != std::string::npos; }

// The name with the extension of its last component replaced by (or, when
// it has none, followed by) `extension`.
std::string with_extension(const std::string& name, const char* extension) {
    return name.substr(0, extension_dot(name)) + extension;
}

// Any other word starting with two dashes also ends the options here, since --help, --version and
// --syntax= are matched before this test in parse_command_line.
bool ends_options(const std::string& arg) { return arg == "-" || arg.compare(0, 2, "--") == 0; }

// The message style is known before any option is reported on, wherever
// -Xgnu stands among the options.
MessageStyle style_of(const std::vector<std::string>& args) {
    // Stops at the file name or an end marker, so a -Xgnu after the file name leaves the classic
    // style.
    MessageStyle style = MessageStyle::classic;
    for (const std::string& arg : args) {
        if (arg.empty() || arg[0] != '-' || ends_options(arg)) break;
        if (arg == "-Xgnu") style = MessageStyle::gnu;
    }
    return style;
}

// An option error; in the gnu style it is marked as one for tools.
__attribute__((format(printf, 3, 4))) void option_error(std::FILE* err, MessageStyle style, const char* format, ...) {
    if (style == MessageStyle::gnu) std::fputs("tarvek: error: ", err);
    va_list args;
    va_start(args, format);
    std::vfprintf(err, format, args);
    va_end(args);
}

// A message about an argument, on a line of its own that names the
// program (the usage text follows it).
__attribute__((format(printf, 3, 4))) void named_error(std::FILE* err, MessageStyle style, const char* format, ...) {
    std::fputs(style == MessageStyle::gnu ? "tarvek: error: " : "tarvek: ", err);
    va_list args;
    va_start(args, format);
    std::vfprintf(err, format, args);
    va_end(args);
}

// An argument that is no option: named on a line of its own, with a hint
// at what was meant when there is one, then the usage.
bool unknown_option(std::FILE* err, MessageStyle style, const std::string& arg, const std::string& hint = {}) {
    named_error(err, style, "unknown option '%s'%s\n", echo(arg).c_str(), hint.c_str());
    return usage(err);
}

// gpasm's -p16f877a and -p 16f877a: the device named as tarvek spells it,
// when the text (after a "p" or "pic" of its own) names a known one.
std::string processor_hint(const std::string& text) {
    std::string_view name = without_pic_prefix(text);
    // When no pic prefix was stripped, a single leading p (any case) is dropped, so p16f877a and
    // 16f877a both lead to the hint -pic16f877a, given that find_device knows the name.
    if (name.size() == text.size() && starts_with_ignoring_case(name, "p")) name.remove_prefix(1);
    if (!name.empty() && find_device(name)) return " (did you mean -pic" + std::string(name) + "?)";
    return {};
}

// -DNAME or -DNAME=VALUE: a name of the language, and a number written in
// decimal, with 0x or with 0b, with an optional minus sign. False when
// either is malformed.
bool parse_definition(const std::string& text, Settings::Definition& definition) {
    std::size_t equals = text.find('=');
    std::string name = text.substr(0, equals);
    // The name must be 1 to 255 name characters not starting with a digit; a bare -DNAME defines
    // it as 1.
    if (name.empty() || name.size() > MAX_NAME || is_digit(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name)
        if (!is_name_char(static_cast<unsigned char>(c))) return false;
    definition.name = name;
    definition.value = 1;
    if (equals == std::string::npos) return true;
    std::string value = text.substr(equals + 1);
    bool negative = !value.empty() && value[0] == '-';
    if (negative) value.erase(0, 1);
    int base = 10;
    // A 0x or 0b prefix counts only with something after it: a bare 0x stays decimal, parses as 0
    // up to the x, and is rejected by the end check below.
    if (value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) base = 16;
    if (value.size() > 2 && value[0] == '0' && (value[1] == 'b' || value[1] == 'B')) base = 2;
    if (base != 10) value.erase(0, 2);
    // strtoull would skip blanks and take a sign; requiring a letter or digit first rejects -DN=,
    // -DN= 5, -DN=+5 and -DN=--5.
    if (value.empty() || !std::isalnum(static_cast<unsigned char>(value[0]))) return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long number = std::strtoull(value.c_str(), &end, base);
    // The whole text must be a number that fits 32 bits unsigned: 4294967295 passes, 4294967296
    // does not.
    if (*end != '\0' || errno == ERANGE || number > 0xFFFFFFFFull) return false;
    // The minus is applied in 32-bit unsigned arithmetic and read back as two's complement, so -1
    // and 0xFFFFFFFF both give -1, and -0x80000000 gives INT32_MIN.
    auto bits = static_cast<std::uint32_t>(negative ? 0u - static_cast<std::uint32_t>(number) : number);
    definition.value = static_cast<std::int32_t>(bits);
    return true;
}

}  // namespace

void print_help(std::FILE* out) {
    std::fputs(
        "Usage: tarvek [options] <filename>\n"
        "Assembles <filename> (.asm added when it has no extension) into an Intel HEX file.\n"
        "Options go before the file name:\n",
        out);
    // %-20s pads each spelling to 20 columns; a longer spelling pushes its meaning further right.
    for (const OptionHelp& option : option_help) std::fprintf(out, "  %-20s %s\n", option.spelling, option.meaning);
}

void print_version(std::FILE* out) { std::fprintf(out, "%s (tarvek)\n", BANNER); }

// True also for --help and --version, which the caller finds in settings; false after a message on
// err.
bool parse_command_line(const std::vector<std::string>& args, Settings& settings, std::FILE* err) {
    const MessageStyle style = style_of(args);
    settings.message_style = style;
    std::size_t i = 0;
    bool options_ended = false;  // by - or --: what follows are names
    for (; i < args.size(); i++) {
        const std::string& arg = args[i];
        // The first word without a leading dash, an empty word included, is taken as the file
        // name.
        if (arg.empty() || arg[0] != '-') break;
        if (arg == "--help") {
            settings.help_requested = true;
            return true;
        }
        if (arg == "--version") {
            settings.version_requested = true;
            return true;
        }
        // Matched before ends_options, which would otherwise take this word as the end of the
        // options.
        if (arg.compare(0, 9, "--syntax=") == 0) {
            std::string name = arg.substr(9);
            if (name == "tarvek") {
                settings.syntax = SyntaxName::tarvek;
            } else if (name == "microchip") {
                settings.syntax = SyntaxName::microchip;
            } else {
                named_error(err, style, "unknown syntax '%s' (tarvek or microchip)\n", echo(name).c_str());
                return usage(err);
            }
            continue;
        }
        if (ends_options(arg)) {
            options_ended = true;
            // Skips the marker, so args[i] is the word after it, taken as the file name even when
            // it starts with a dash.
            i++;
            break;
        }
        std::string rest = arg.substr(2);
        const std::string next = i + 1 < args.size() ? args[i + 1] : std::string();
        // gpasm's "-I dir" and "-D name": the word after the option, when
        // a file name follows it.
        const std::string parted = i + 2 < args.size() ? next : std::string();
        switch (arg[1]) {
            case 'o':
                if (!rest.empty()) {
                    settings.object_name = rest;
                } else if (i + 1 < args.size()) {
                    // Takes the next word as the object name; -o followed only by blink.asm leaves
                    // no file name, and the parse fails later with the usage.
                    settings.object_name = args[++i];
                } else {
                    option_error(err, style, "-o option requires a file name\n");
                    return false;
                }
                break;
            case 'l':
                settings.listing_requested = true;
                settings.listing_name = rest;
                break;
            case 's': settings.symtab_requested = true; break;
            case 'i':
            case 'I':
                // Format names are compared case-insensitively before include directories, so
                // -Ihx16 selects INHX16 rather than adding the directory hx16.
                if (equals_ignoring_case(arg.substr(1), "ihx8m"))
                    settings.hex_format = HEX_INHX8M, settings.hex_format_given = true;
                else if (equals_ignoring_case(arg.substr(1), "ihx16"))
                    settings.hex_format = HEX_INHX16, settings.hex_format_given = true;
                else if (equals_ignoring_case(arg.substr(1), "ihx32"))
                    settings.hex_format = HEX_INHX32, settings.hex_format_given = true;
                else if (arg[1] == 'I' && !rest.empty())
                    settings.include_dirs.push_back(rest);  // -I<dir>
                else if (arg == "-I" && !parted.empty())
                    return unknown_option(err, style, arg, " (did you mean -I" + parted + "?)");
                else
                    return unknown_option(err, style, arg);
                break;
            case 'p':
            case 'P': {
                // Only -pic... selects a device; gpasm's -p16f877a and -p 16f877a are refused,
                // with a hint built from the attached text or else the next word.
                if (!starts_with_ignoring_case(rest, "ic"))
                    return unknown_option(err, style, arg, processor_hint(rest.empty() ? next : rest));
                // The option's own "pic" is the name's prefix: -picpic16f84 names no device.
                const DeviceInfo* device = find_device_named(std::string_view(arg).substr(1));
                if (!device) {
                    // The name after -pic; a non-empty text from other_core_text is printed
                    // instead of the invalid-device message.
                    std::string_view name = std::string_view(arg).substr(4);
                    std::string other = other_core_text(name);
                    if (!other.empty())
                        option_error(err, style, "%s\n", other.c_str());
                    else
                        option_error(err, style, "Invalid device type '%s'%s\n",
                                     echo(std::string_view(arg).substr(1)).c_str(), close_devices_hint(name).c_str());
                    return false;
                }
                settings.current_device = device;
                break;
            }
            case 'w': settings.warning_level = rest.empty() ? 1 : warning_level_of(rest); break;
            case 'v': print_version(err); break;
            case 'g':
                if (!rest.empty()) return unknown_option(err, style, arg);
                settings.debug_requested = true;
                break;
            case 'd':
                if (arg != "-devices") return unknown_option(err, style, arg);
                settings.list_devices = true;
                break;
            case 'D': {
                Settings::Definition definition;
                if (rest.empty())
                    return unknown_option(err, style, arg, parted.empty() ? "" : " (did you mean -D" + parted + "?)");
                if (!parse_definition(rest, definition)) {
                    named_error(err, style, "cannot define '%s': write -DNAME or -DNAME=NUMBER (12, 0x1F, 0b101)\n",
                                rest.c_str());
                    return false;
                }
                // A later -D of the same name replaces the earlier one: -DX=1 -DX=2 leaves only
                // X=2, moved to the end of the list.
                std::erase_if(settings.definitions,
                              [&](const Settings::Definition& d) { return d.name == definition.name; });
                settings.definitions.push_back(definition);
                break;
            }
            case 'X':
                if (arg != "-Xgnu") return unknown_option(err, style, arg);
                break;
            default: return unknown_option(err, style, arg);
        }
    }
    // -devices with no word after it needs no file name; with one, that word is kept as
    // device_facts below.
    if (settings.list_devices && i == args.size()) return true;
    if (!options_ended) {
        // Unless - or -- ended the options, a later word starting with a dash and longer than one
        // character is refused, e.g. blink.asm -w2; a lone - fails the count check next.
        for (std::size_t j = i + 1; j < args.size(); j++) {
            if (args[j].size() > 1 && args[j][0] == '-') {
                named_error(err, style, "'%s' follows the file name '%s': options go before the file name\n",
                            args[j].c_str(), args[i].c_str());
                return usage(err);
            }
        }
    }
    // Exactly one word must be left: none, as in tarvek -w2, or two, as in tarvek a.asm b.asm,
    // prints the usage.
    if (i + 1 != args.size()) return usage(err);
    if (settings.list_devices) {
        settings.device_facts = args[i];
        return true;
    }

    // Cut to MAX_NAME characters, then .asm is added when the last component has no dot: blink
    // gives blink.asm, while blink. keeps its trailing dot.
    settings.source_name = args[i].substr(0, MAX_NAME);
    if (!has_extension(settings.source_name)) settings.source_name += ".asm";
    // Without -o the object name follows the source: blink.asm gives blink.hex; -oout gives
    // out.hex, -oout.bin stays.
    if (settings.object_name.empty())
        settings.object_name = with_extension(settings.source_name, ".hex");
    else if (!has_extension(settings.object_name))
        settings.object_name += ".hex";
    // Derived after the object name is final: -oout gives out.cod.
    if (settings.debug_requested) settings.debug_name = with_extension(settings.object_name, ".cod");
    // -l alone names the listing after the source: blink.asm gives blink.lst.
    if (settings.listing_requested && settings.listing_name.empty())
        settings.listing_name = with_extension(settings.source_name, ".lst");
    return true;
}

}  // namespace tarvek
