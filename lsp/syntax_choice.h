// Which syntax a document is read in: the tarvek.syntax setting when the
// client gives one, else a guess from the document's first lines.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "pass/settings.h"

namespace tarvek::lsp {

// The lines of a document looked at when no syntax is set.
constexpr int SYNTAX_GUESS_LINES = 100;

// The setting's value: "tarvek" or "microchip" (any letter case); none for
// null, a missing value or another text (`known` false for another text).
std::optional<SyntaxName> syntax_setting(const nlohmann::json& value, bool& known);

// `setting` when set; otherwise Microchip's dialect when one of the first
// SYNTAX_GUESS_LINES lines of `text` is a statement only that dialect has
// (LIST P=, #include, __CONFIG, PROCESSOR, CBLOCK, #define, ...), else
// tarvek's syntax.
SyntaxName document_syntax(std::string_view text, std::optional<SyntaxName> setting);

}  // namespace tarvek::lsp
