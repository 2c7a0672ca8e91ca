// The analyses of the open documents, kept in step with the documents and
// the files on disk: which document is the root of an analysis, which
// analyses a change makes stale, and the lists of messages each file has.
// Changes are noted as they come and analysed together by refresh().
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "lsp/analysis.h"
#include "lsp/documents.h"

namespace tarvek::lsp {

// What a refresh touched: the files whose lists may differ now.
struct Refreshed {
    std::set<std::string> touched;  // the changed files and those whose lists were made again
    std::set<std::string> changed;  // the files changed since the refresh before
    bool everything_changed = false;
};

class Workspace {
public:
    // Both are the server's and outlive the workspace.
    Workspace(const DocumentStore& documents, const AnalysisSettings& settings)
        : documents_(documents), settings_(settings) {}

    // A document or a file on disk has changed (opened, edited, closed, saved).
    void changed(const std::string& path) { changed_.insert(path); }
    // Any file on disk may have changed.
    void everything_changed() { everything_changed_ = true; }
    bool has_changes() const { return !changed_.empty() || everything_changed_; }

    // Before a document changes: the analyses that read it are stale, and
    // while they hold its text it could not be edited in place.
    void drop_analyses_reading(const std::string& path);

    // Analyses what changed since the last refresh.
    Refreshed refresh();
    // After a refresh that failed: no analysis and no change is left.
    void clear();

    // The analysis that holds `path`: the one whose root it is, else one
    // that reads it; null when none does.
    const Analysis* analysis_for(const std::string& path) const;
    // The list of `path` from every analysis that has one; null when none has.
    nlohmann::json list_of(const std::string& path) const;

private:
    // Analyses the document `root` and files the analysis in the indexes.
    void add_analysis(const std::string& root);
    // Drops the analysis of `root`; its files become candidates.
    void erase_analysis(const std::string& root);
    // Whether an analysis whose root is no .inc file reads `path`.
    bool read_by_a_root(const std::string& path) const;

    const DocumentStore& documents_;
    const AnalysisSettings& settings_;
    // The analyses by root path, and indexes over them, so that the work of
    // a change grows with what it touches, not with what is open.
    std::map<std::string, std::unique_ptr<Analysis>> analyses_;
    std::map<std::string, std::set<std::string>> readers_;     // by path: the roots whose analyses read it
    std::map<std::string, std::set<std::string>> publishers_;  // by path: the roots whose analyses have a list for it
    std::set<std::string> dirty_;                              // paths whose lists are to be made again
    std::set<std::string> candidates_;                         // documents that may need an analysis of their own
    std::set<std::string> changed_;                            // paths changed since the last refresh
    bool everything_changed_ = false;                          // a file on disk may have changed
};

}  // namespace tarvek::lsp
