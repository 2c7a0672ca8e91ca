// Where one analysis reads its files: the editor's buffers for documents it
// has open, the disk for the rest. Names are taken as the command line
// would take them when run in the directory of the document assembled:
// relative names from there. Nothing is copied: the run reads an open
// document's buffer itself, and a disk file as read once.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "input/source_files.h"
#include "lsp/documents.h"

namespace tarvek::lsp {

class EditorFiles final : public SourceFiles {
public:
    EditorFiles(const DocumentStore& documents, std::string base_dir);

    bool open(const std::string& name, SourceFile& file) override;

    // The absolute path a name stands for.
    std::string resolve(const std::string& name) const;

    // A file the run has read: its text (the buffer, or the disk's bytes as
    // read) and what keeps that text alive.
    struct Text {
        std::shared_ptr<const void> owner;
        std::string_view text;
        const LineTable* lines = nullptr;  // an open document's, kept by its owner
    };
    // Null owner for a file the run has not read.
    Text text(const std::string& path) const;

private:
    struct Read : Text {
        SourceFile::Cut cut = SourceFile::Cut::none;  // why a disk file's text ends early
    };
    std::string base_dir_;
    const DocumentStore& documents_;
    std::map<std::string, Read> read_;  // by path
};

}  // namespace tarvek::lsp
