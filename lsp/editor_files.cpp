#include "lsp/editor_files.h"

#include <filesystem>

#include "input/shipped_files.h"
#include "lsp/framing.h"

namespace tarvek::lsp {

EditorFiles::EditorFiles(const DocumentStore& documents, std::string base_dir)
    : base_dir_(std::move(base_dir)), documents_(documents) {}

std::string EditorFiles::resolve(const std::string& name) const {
    if (is_built_in_path(name)) return name;  // a register file built into tarvek: no file on disk
    std::filesystem::path path(name);
    if (path.is_relative()) path = std::filesystem::path(base_dir_) / path;
    return path.lexically_normal().string();
}

bool EditorFiles::open(const std::string& name, SourceFile& file) {
    std::string path = resolve(name);
    auto found = read_.find(path);
    if (found == read_.end()) {
        Read read;
        if (const Document* document = documents_.find(path)) {
            read.owner = document->text;
            read.text = document->text->view();
            read.lines = &document->text->lines();
        } else {
            // Only regular files from disk: a pipe or device (the server's
            // own input among them) would block the analysis or eat the
            // protocol. Read once, kept for positions in the file, and no
            // more of it than any message could bring: the server keeps the
            // text of every file it reads.
            SourceFile disk;
            if (!disk.open(path.c_str(), false, MAX_MESSAGE_BYTES)) return false;
            auto bytes = std::make_shared<std::string>();
            disk.read_all(*bytes);
            read.cut = disk.take_cut();
            read.text = *bytes;
            read.owner = std::move(bytes);
        }
        found = read_.emplace(path, std::move(read)).first;
    }
    file.open_view(found->second.text, found->second.cut);
    return true;
}

EditorFiles::Text EditorFiles::text(const std::string& path) const {
    auto found = read_.find(path);
    return found == read_.end() ? Text{} : static_cast<const Text&>(found->second);
}

}  // namespace tarvek::lsp
