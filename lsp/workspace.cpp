#include "lsp/workspace.h"

#include <algorithm>

#include "input/text.h"
#include "lsp/diagnostic_list.h"
#include "lsp/features.h"

namespace tarvek::lsp {

namespace {

bool is_include_file(std::string_view path) {
    return path.size() >= 4 && equals_ignoring_case(path.substr(path.size() - 4), ".inc");
}

}  // namespace

void Workspace::clear() {
    analyses_.clear();
    readers_.clear();
    publishers_.clear();
    dirty_.clear();
    candidates_.clear();
    changed_.clear();
    everything_changed_ = false;
}

const Analysis* Workspace::analysis_for(const std::string& path) const {
    auto own = analyses_.find(path);
    if (own != analyses_.end()) return own->second.get();
    auto readers = readers_.find(path);
    if (readers == readers_.end() || readers->second.empty()) return nullptr;
    return analyses_.at(*readers->second.begin()).get();
}

void Workspace::add_analysis(const std::string& root) {
    std::unique_ptr<Analysis> analysis = analyze_document(root, documents_, settings_);
    // Its lists, made once: each distinct message once, at most so many.
    std::map<std::string, DiagnosticList> lists;
    lists[root];
    for (const Diagnostic& d : analysis->diagnostics) {
        // What the item is made of, as its key.
        std::string key = d.text;
        for (const std::string* part : {&d.macro, &d.related_file}) key.append(1, '\0').append(*part);
        for (std::int32_t n :
             {d.line, d.column, d.end_column, d.macro_line, d.related_line, static_cast<std::int32_t>(d.severity)})
            key.append(1, '\0').append(std::to_string(n));
        lists[d.file.empty() ? root : d.file].add(key, lsp_severity(d.severity),
                                                  [&] { return lsp_diagnostic(*analysis, d); });
    }
    for (const auto& [path, dropped] : analysis->dropped)
        lists[path].add_dropped(dropped.count, dropped.errors ? 1 : 2);
    for (auto& [path, list] : lists) {
        analysis->published[path] = std::move(list).finish();
        publishers_[path].insert(root);
        dirty_.insert(path);
    }
    for (const auto& entry : analysis->maps) readers_[entry.first].insert(root);
    analyses_[root] = std::move(analysis);
}

void Workspace::erase_analysis(const std::string& root) {
    auto found = analyses_.find(root);
    if (found == analyses_.end()) return;
    auto unfile = [&](std::map<std::string, std::set<std::string>>& index, const std::string& path) {
        auto entry = index.find(path);
        if (entry == index.end()) return;
        entry->second.erase(root);
        if (entry->second.empty()) index.erase(entry);
    };
    for (const auto& entry : found->second->maps) {
        unfile(readers_, entry.first);
        candidates_.insert(entry.first);  // an .inc it read may stand alone now
    }
    for (const auto& entry : found->second->published) {
        unfile(publishers_, entry.first);
        dirty_.insert(entry.first);
    }
    candidates_.insert(root);
    analyses_.erase(found);
}

void Workspace::drop_analyses_reading(const std::string& path) {
    std::set<std::string> roots;
    if (analyses_.count(path)) roots.insert(path);
    if (auto readers = readers_.find(path); readers != readers_.end())
        roots.insert(readers->second.begin(), readers->second.end());
    for (const std::string& root : roots) erase_analysis(root);
}

bool Workspace::read_by_a_root(const std::string& path) const {
    auto readers = readers_.find(path);
    if (readers == readers_.end()) return false;
    return std::any_of(readers->second.begin(), readers->second.end(),
                       [](const std::string& root) { return !is_include_file(root); });
}

nlohmann::json Workspace::list_of(const std::string& path) const {
    auto roots = publishers_.find(path);
    if (roots == publishers_.end() || roots->second.empty()) return nullptr;
    if (roots->second.size() == 1) return analyses_.at(*roots->second.begin())->published.at(path);
    DiagnosticList merged;
    for (const std::string& root : roots->second)
        for (const nlohmann::json& item : analyses_.at(root)->published.at(path)) merged.add(item);
    return std::move(merged).finish();
}

// Each open document that is no .inc file is the root of an analysis; an
// open .inc file that no root reads is analysed on its own. An analysis is
// redone when a file it read has changed. Only what a change touches is
// looked at: the analyses that read a changed file, the documents they
// and the changed ones are, and the lists of the files they have messages for.
Refreshed Workspace::refresh() {
    std::set<std::string> stale;
    if (everything_changed_) {
        for (const auto& entry : analyses_) stale.insert(entry.first);
        for (const auto& entry : documents_.all()) candidates_.insert(entry.first);
    }
    for (const std::string& path : changed_) {
        if (analyses_.count(path)) stale.insert(path);
        if (auto readers = readers_.find(path); readers != readers_.end())
            stale.insert(readers->second.begin(), readers->second.end());
        candidates_.insert(path);
    }
    for (const std::string& root : stale) erase_analysis(root);

    std::set<std::string> candidates = std::move(candidates_);
    candidates_.clear();
    std::set<std::string> new_roots;
    for (const std::string& path : candidates)
        if (!is_include_file(path) && documents_.find(path) && !analyses_.count(path)) {
            add_analysis(path);
            new_roots.insert(path);
        }
    // An .inc analysed on its own that a root now reads gives way to it.
    for (const std::string& root : new_roots)
        for (const auto& entry : analyses_.at(root)->maps)
            if (is_include_file(entry.first) && analyses_.count(entry.first)) erase_analysis(entry.first);
    candidates.merge(candidates_);
    candidates_.clear();
    for (const std::string& path : candidates)
        if (is_include_file(path) && documents_.find(path) && !analyses_.count(path) && !read_by_a_root(path))
            add_analysis(path);

    Refreshed out;
    out.touched = std::move(dirty_);
    dirty_.clear();
    out.touched.insert(changed_.begin(), changed_.end());
    out.changed = std::move(changed_);
    changed_.clear();
    out.everything_changed = everything_changed_;
    everything_changed_ = false;
    return out;
}

}  // namespace tarvek::lsp
