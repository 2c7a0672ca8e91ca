// The language features over one analysis: what is at a position, where
// it is defined and used, what to show on hover and to offer as
// completion, and the document's outline. Results are the protocol's JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lsp/analysis.h"

namespace tarvek::lsp {

using nlohmann::json;

// The protocol's severity of a message: 1 error, 2 warning, 3 information.
int lsp_severity(Severity severity);

// The protocol's Diagnostic for a message of `analysis` (its file is mapped).
json lsp_diagnostic(const Analysis& analysis, const Diagnostic& diagnostic);

json find_definition(const Analysis& analysis, const std::string& path, Position position);
json find_references(const Analysis& analysis, const std::string& path, Position position, bool declaration);
json hover(const Analysis& analysis, const std::string& path, Position position,
           const std::vector<std::string>& include_dirs);
json completion(const Analysis& analysis, const std::string& path, Position position,
                const std::vector<std::string>& include_dirs);
json document_symbols(const Analysis& analysis, const std::string& path);

// The operands and encoding of a mnemonic (any letter case) on the
// device's core, or on both cores when there is no device; empty when the
// word is no mnemonic.
std::string mnemonic_help(const std::string& word, const DeviceInfo* device);

}  // namespace tarvek::lsp
