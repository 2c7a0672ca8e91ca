/*
 * Turns the client's syntax setting into a choice and guesses one when none is set. The setting
 * wins; otherwise the first scanned line that only Microchip's dialect accepts picks that dialect,
 * and tarvek's syntax is the default.
 */
#include "lsp/syntax_choice.h"

#include <string>

#include "assembler/microchip_lines.h"
#include "input/text.h"

namespace tarvek::lsp {

std::optional<SyntaxName> syntax_setting(const nlohmann::json& value, bool& known) {
    known = true;
    if (!value.is_string()) {
        known = value.is_null();
        return std::nullopt;
    }
    const std::string& name = value.get_ref<const std::string&>();
    if (equals_ignoring_case(name, "tarvek")) return SyntaxName::tarvek;
    if (equals_ignoring_case(name, "microchip")) return SyntaxName::microchip;
    // An empty text counts as known and unset, like null; any other word is unknown.
    known = name.empty();
    return std::nullopt;
}

SyntaxName document_syntax(std::string_view text, std::optional<SyntaxName> setting) {
    if (setting) return *setting;
    for (int n = 0; n < SYNTAX_GUESS_LINES && !text.empty(); n++) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (is_microchip_line(line)) return SyntaxName::microchip;
        // A last line without a line feed ends the scan once it is checked.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return SyntaxName::tarvek;
}

}  // namespace tarvek::lsp
