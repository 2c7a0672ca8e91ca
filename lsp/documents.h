// The documents the editor has open: their text as last sent, by path, and
// the conversion between file URIs and paths.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "lsp/text_buffer.h"
#include "lsp/text_map.h"

namespace tarvek::lsp {

// The path of a file: URI (percent-escapes decoded); none for another scheme.
std::optional<std::string> uri_to_path(const std::string& uri);
// The file: URI of an absolute path, with the characters URIs reserve escaped.
std::string path_to_uri(const std::string& path);

struct Document {
    std::string uri;
    // Edited in place while no one else holds it; an analysis that reads
    // it holds it, and a change then edits a copy (the server drops the
    // analyses that read a document before changing it).
    std::shared_ptr<TextBuffer> text;
    int version = 0;
};

// A change as the client sends it: the text replacing a range, or the whole
// document when there is no range.
struct TextChange {
    bool whole = true;
    Position start, end;
    std::string text;
};

class DocumentStore {
public:
    void open(const std::string& path, const std::string& uri, std::string text, int version);
    void close(const std::string& path) { documents_.erase(path); }
    // False when the document is not open.
    bool change(const std::string& path, const TextChange& change, int version);

    const Document* find(const std::string& path) const;
    const std::map<std::string, Document>& all() const { return documents_; }

private:
    std::map<std::string, Document> documents_;  // by path
};

}  // namespace tarvek::lsp
