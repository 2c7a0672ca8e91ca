// The messages published for one file: each distinct message once, in the
// order found, at most MAX_PUBLISHED_DIAGNOSTICS of them, then one that
// says how many more there are. An editor shows the first page of a flood
// of warnings as well as the whole flood, and the server stays responsive.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <unordered_set>

#include <nlohmann/json.hpp>

namespace tarvek::lsp {

constexpr std::size_t MAX_PUBLISHED_DIAGNOSTICS = 1000;

class DiagnosticList {
public:
    // Adds a message (an LSP Diagnostic object) unless an equal one is
    // already there; each costs a hash of its text, not a comparison with
    // every earlier one.
    void add(nlohmann::json item);
    // The same for a message that `make` turns into its item, with `key`
    // standing for the item: an equal key is a duplicate, and once the
    // list is full the item is not made at all, only counted.
    template <class Make>
    void add(const std::string& key, int severity, Make make) {
        if (!keys_.insert(key).second) return;
        if (items_.size() < MAX_PUBLISHED_DIAGNOSTICS) return add(make());
        if (more_ == 0) more_range_ = make().value("range", nlohmann::json(nullptr));
        more_++;
        more_severity_ = std::min(more_severity_, severity);
    }
    // Messages the run did not keep (see CollectingSink), counted as more.
    void add_dropped(std::size_t count, int severity);
    // The list, ending with the count of the rest when there is a rest.
    nlohmann::json finish() &&;

private:
    std::unordered_set<std::string> seen_;  // items as text
    std::unordered_set<std::string> keys_;
    nlohmann::json items_ = nlohmann::json::array();
    std::size_t more_ = 0;
    int more_severity_ = 4;                // the gravest of the rest (1 error .. 4 hint)
    nlohmann::json more_range_ = nullptr;  // where the rest begins
};

}  // namespace tarvek::lsp
