// Where one analysis reads its files: the editor's buffers for documents it
// has open, the disk for the rest. Names are taken as the command line
// would take them when run in the directory of the document assembled:
// relative names from there.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "input/source_files.h"
#include "lsp/documents.h"

namespace tarvek::lsp {

class EditorFiles final : public SourceFiles {
public:
    EditorFiles(const DocumentStore& documents, std::string base_dir);

    bool open(const std::string& name, SourceFile& file) override;

    // The absolute path a name stands for.
    std::string resolve(const std::string& name) const;
    // The text of a file the run has read (the buffer, or as on disk when
    // it was opened); null for one it has not.
    std::shared_ptr<const std::string> text(const std::string& path) const;

private:
    DiskFiles disk_;
    MemoryFiles memory_;  // the open documents by path, then the disk
    std::string base_dir_;
    const DocumentStore& documents_;
    std::map<std::string, std::shared_ptr<const std::string>> read_;  // by path: what was read
};

}  // namespace tarvek::lsp
