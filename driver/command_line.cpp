#include "driver/command_line.h"

#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "codegen/devices.h"
#include "input/text.h"
#include "input/echo.h"

namespace tarvek {

namespace {

constexpr std::size_t MAX_NAME = 255;

bool usage(std::FILE* err) {
    std::fputs("Usage: tarvek [-o<objname>] [-l<listfile>] [-s] [-ihx8m/ihx16]\n"
               "              [-pic<device>] [-w[n]] <filename>\n",
               err);
    return false;
}

// -w<n>: the decimal number at the start of the text (blanks and a sign
// allowed); no digits gives 0.
int warning_level_of(const std::string& text) {
    errno = 0;
    long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

std::string cut_at_last_dot(const std::string& name) {
    std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool has_dot(const std::string& name) { return name.find('.') != std::string::npos; }

bool ends_options(const std::string& arg) { return arg == "-" || arg.compare(0, 2, "--") == 0; }

// The message style is known before any option is reported on, wherever
// -Xgnu stands among the options.
MessageStyle style_of(const std::vector<std::string>& args) {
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

// An argument that is no option: named on a line of its own, then the usage.
bool unknown_option(std::FILE* err, MessageStyle style, const std::string& arg) {
    if (style == MessageStyle::classic) std::fputs("tarvek: ", err);
    option_error(err, style, "unknown option '%s'\n", echo(arg).c_str());
    return usage(err);
}

}  // namespace

bool parse_command_line(const std::vector<std::string>& args, Settings& settings, std::FILE* err) {
    const MessageStyle style = style_of(args);
    settings.message_style = style;
    std::size_t i = 0;
    for (; i < args.size(); i++) {
        const std::string& arg = args[i];
        if (arg.empty() || arg[0] != '-') break;
        if (ends_options(arg)) {
            i++;
            break;
        }
        std::string rest = arg.substr(2);
        switch (arg[1]) {
            case 'o':
                if (!rest.empty()) {
                    settings.object_name = rest;
                } else if (i + 1 < args.size()) {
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
                if (equals_ignoring_case(arg.substr(1), "ihx8m")) settings.hex_format = HEX_INHX8M;
                else if (equals_ignoring_case(arg.substr(1), "ihx16")) settings.hex_format = HEX_INHX16;
                else if (arg[1] == 'I' && !rest.empty()) settings.include_dirs.push_back(rest);  // -I<dir>
                else return unknown_option(err, style, arg);
                break;
            case 'p':
            case 'P': {
                if (!starts_with_ignoring_case(rest, "ic")) return unknown_option(err, style, arg);
                const DeviceInfo* device = find_device(std::string_view(arg).substr(4));
                if (!device) {
                    option_error(err, style, "Invalid device type '%s'%s\n", echo(std::string_view(arg).substr(1)).c_str(),
                                 close_devices_hint(std::string_view(arg).substr(4)).c_str());
                    return false;
                }
                settings.current_device = device;
                break;
            }
            case 'w': settings.warning_level = rest.empty() ? 1 : warning_level_of(rest); break;
            case 'v': std::fprintf(err, "%s (tarvek)\n", BANNER); break;
            case 'g':
                if (!rest.empty()) return unknown_option(err, style, arg);
                settings.debug_requested = true;
                break;
            case 'd':
                if (arg != "-devices") return unknown_option(err, style, arg);
                settings.list_devices = true;
                break;
            case 'X':
                if (arg != "-Xgnu") return unknown_option(err, style, arg);
                break;
            default: return unknown_option(err, style, arg);
        }
    }
    if (settings.list_devices && i == args.size()) return true;
    if (i + 1 != args.size()) return usage(err);

    settings.source_name = args[i].substr(0, MAX_NAME);
    if (!has_dot(settings.source_name)) settings.source_name += ".asm";
    if (settings.object_name.empty()) settings.object_name = cut_at_last_dot(settings.source_name);
    if (!has_dot(settings.object_name)) settings.object_name += ".hex";
    if (settings.debug_requested)
        settings.debug_name = std::filesystem::path(settings.object_name).replace_extension(".cod").string();
    if (settings.listing_requested && settings.listing_name.empty())
        settings.listing_name = cut_at_last_dot(settings.source_name) + ".lst";
    return true;
}

}  // namespace tarvek
