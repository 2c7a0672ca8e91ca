/*
 * Collects the LSP diagnostics for one file. add drops exact duplicates by their serialized text
 * and keeps the first MAX_PUBLISHED_DIAGNOSTICS; past that it only counts the rest, keeping their
 * gravest severity and the first one's range. finish then appends one summary item for that rest.
 */
#include "lsp/diagnostic_list.h"

#include <algorithm>

namespace tarvek::lsp {

using nlohmann::json;

void DiagnosticList::add(json item) {
    // The compact dump uses the replace handler, so invalid UTF-8 in a message is substituted
    // instead of throwing while the text is hashed.
    if (!seen_.insert(item.dump(-1, ' ', false, json::error_handler_t::replace)).second) return;
    if (items_.size() < MAX_PUBLISHED_DIAGNOSTICS) {
        items_.push_back(std::move(item));
        return;
    }
    if (more_ == 0) more_range_ = item.value("range", json(nullptr));
    more_++;
    more_severity_ = std::min(more_severity_, item.value("severity", 4));
}

void DiagnosticList::add_dropped(std::size_t count, int severity) {
    if (count == 0) return;
    more_ += count;
    more_severity_ = std::min(more_severity_, severity);
}

json DiagnosticList::finish() && {
    if (more_ > 0) {
        // Without a range from the first overflowing item, the summary sits at the start of the
        // file.
        json range = more_range_.is_object()
                         ? more_range_
                         : json{{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}};
        items_.push_back({{"severity", more_severity_},
                          {"source", "tarvek"},
                          {"range", range},
                          {"message", std::to_string(more_) + " more messages not shown (at most " +
                                          std::to_string(MAX_PUBLISHED_DIAGNOSTICS) + " per file)"}});
    }
    return std::move(items_);
}

}  // namespace tarvek::lsp
