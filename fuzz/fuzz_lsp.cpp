// libFuzzer target: one language server session per input, in-process.
// The server reads the session from a memory file as its standard input
// and writes to /dev/null; it runs until "exit" or the end of the input.
//
// The input:
//   byte 0   flags: bit 0 starts with a prelude (initialize, initialized,
//            and didOpen of file:///fuzz/main.asm); bits 1-2 choose the
//            device the prelude's initialize names (none, 16F84, 16C54,
//            16F877A); bit 3 reads the rest as JSON bodies, separated by
//            NUL bytes, that the target frames itself (so that a mutated
//            body keeps a right Content-Length); without it the rest is
//            the raw byte stream, headers and all.
//   bytes 1-2  a line and a character: with the prelude, hover, definition,
//            references, completion and documentSymbol are asked there
//            after the didOpen, and with bit 3 again after the bodies.
//   then     with the prelude, the text of main.asm up to the first NUL
//            byte; then the rest as above.
// The prelude's initialize names the target's directory as an include
// directory, where two small files are there to be INCLUDEd; the register
// files are read from the source tree's include/. The documents
// themselves live under /fuzz/, which does not exist.
//
// The target moves into a directory of its own (give libFuzzer absolute
// paths) and removes it when the process exits. The server must write no
// file: one that appears in that directory stops the run.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz/work_directory.h"
#include "lsp/framing.h"
#include "lsp/server.h"

namespace {

using nlohmann::json;

std::FILE* null_stream = nullptr;
int input_fd = -1;
using tarvek::fuzz::work_directory;

void prepare() {
    tarvek::fuzz::enter_work_directory("tarvek-lsp-fuzz");
    null_stream = std::fopen("/dev/null", "w");
    input_fd = memfd_create("tarvek-lsp-fuzz", 0);
    if (!null_stream || input_fd < 0) std::abort();
}

const char* const MAIN_URI = "file:///fuzz/main.asm";

std::string message(const std::string& method, json params, int id = -1) {
    json m = {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
    if (id >= 0) m["id"] = id;
    return tarvek::lsp::frame_message(m.dump(-1, ' ', false, json::error_handler_t::replace));
}

// The five position requests, and documentSymbol, at (line, character).
std::string probes(int line, int character, int first_id) {
    json at = {{"textDocument", {{"uri", MAIN_URI}}}, {"position", {{"line", line}, {"character", character}}}};
    json references = at;
    references["context"] = {{"includeDeclaration", true}};
    return message("textDocument/hover", at, first_id) + message("textDocument/definition", at, first_id + 1) +
           message("textDocument/references", references, first_id + 2) +
           message("textDocument/completion", at, first_id + 3) +
           message("textDocument/documentSymbol", {{"textDocument", {{"uri", MAIN_URI}}}}, first_id + 4);
}

std::string session(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t flags = data[0];
    const int line = data[1], character = data[2];
    std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);
    std::string stream;
    const bool prelude = flags & 1, bodies = flags & 8;
    if (prelude) {
        static const char* const devices[] = {nullptr, "16F84", "pic16c54", "16F877A"};
        json options = {{"includeDirs", json::array({work_directory()})}};
        if (const char* device = devices[(flags >> 1) & 3]) options["device"] = device;
        std::size_t nul = rest.find('\0');
        std::string text(rest.substr(0, nul));
        rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
        stream += message("initialize",
                          {{"processId", nullptr},
                           {"rootUri", nullptr},
                           {"capabilities", json::object()},
                           {"initializationOptions", options}},
                          0);
        stream += message("initialized", json::object());
        stream +=
            message("textDocument/didOpen",
                    {{"textDocument", {{"uri", MAIN_URI}, {"languageId", "pic-asm"}, {"version", 1}, {"text", text}}}});
        stream += probes(line, character, 1);
    }
    if (!bodies) {
        stream.append(rest);
        return stream;
    }
    while (!rest.empty()) {
        std::size_t nul = rest.find('\0');
        stream += tarvek::lsp::frame_message(std::string(rest.substr(0, nul)));
        rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    }
    if (prelude) stream += probes(line, character, 6);
    return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!null_stream) prepare();
    if (size < 3) return 0;
    std::string stream = session(data, size);
    if (ftruncate(input_fd, 0) != 0 || lseek(input_fd, 0, SEEK_SET) != 0) std::abort();
    for (std::size_t done = 0; done < stream.size();) {
        ssize_t n = write(input_fd, stream.data() + done, stream.size() - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    if (lseek(input_fd, 0, SEEK_SET) != 0) std::abort();
    {
        tarvek::lsp::Server server(input_fd, null_stream, {SHIPPED_INCLUDE_DIR});
        server.run();
    }
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(".")) files++;
    if (files != tarvek::fuzz::WORK_DIRECTORY_FILES) {
        std::fprintf(stderr, "fuzz_lsp: the server wrote a file into %s\n", work_directory().c_str());
        std::abort();
    }
    return 0;
}
