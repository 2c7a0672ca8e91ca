#include "lsp/editor_files.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "input/shipped_files.h"
#include "lsp/framing.h"

namespace tarvek::lsp {

EditorFiles::EditorFiles(const DocumentStore& documents, std::string base_dir)
    : memory_(&disk_), base_dir_(std::move(base_dir)), documents_(documents) {
    for (const auto& [path, document] : documents.all()) memory_.set(path, *document.text);
}

std::string EditorFiles::resolve(const std::string& name) const {
    if (is_built_in_path(name)) return name;  // a register file built into tarvek: no file on disk
    std::filesystem::path path(name);
    if (path.is_relative()) path = std::filesystem::path(base_dir_) / path;
    return path.lexically_normal().string();
}

bool EditorFiles::open(const std::string& name, SourceFile& file) {
    std::string path = resolve(name);
    // Only regular files from disk: a pipe or device (the server's own
    // input among them) would block the analysis or eat the protocol.
    // Nor a file larger than any message could bring: the server keeps the
    // text of every file it reads.
    std::error_code error;
    if (!documents_.find(path)) {
        if (!std::filesystem::is_regular_file(path, error)) return false;
        std::uintmax_t size = std::filesystem::file_size(path, error);
        if (error || size > MAX_MESSAGE_BYTES) return false;
    }
    if (!memory_.open(path, file)) return false;
    if (!read_.count(path)) {
        if (const Document* document = documents_.find(path)) {
            read_[path] = document->text;
        } else {
            // Kept for positions in the file; read as the disk has it now.
            std::ifstream in(path, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            read_[path] = std::make_shared<const std::string>(text.str());
        }
    }
    return true;
}

std::shared_ptr<const std::string> EditorFiles::text(const std::string& path) const {
    auto found = read_.find(path);
    return found == read_.end() ? nullptr : found->second;
}

}  // namespace tarvek::lsp
