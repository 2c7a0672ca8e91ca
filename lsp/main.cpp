// tarvek-lsp: the language server, on standard input and output.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "driver/driver.h"
#include "lsp/server.h"
#include "tarvek/version.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--stdio") == 0) continue;  // what clients pass; the only transport
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("tarvek-lsp " TARVEK_VERSION);
            return 0;
        }
        std::fprintf(stderr,
                     "usage: tarvek-lsp [--stdio]\n"
                     "A language server for tarvek sources, speaking the Language Server\n"
                     "Protocol on standard input and output.\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);  // a client gone: writes fail and the server ends
    tarvek::lsp::Server server(0, stdout, tarvek::shipped_include_dirs());
    return server.run();
}
