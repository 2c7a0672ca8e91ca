// tarvek-lsp: the language server, on standard input and output.
#include <malloc.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "driver/driver.h"
#include "lsp/server.h"
#include "symbols/page_memory.h"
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
    // Every change of a document assembles it again and builds its index
    // anew, tens of megabytes for a big source. Freed, that memory stays
    // with the process for the next analysis instead of going back to the
    // system and coming again as fresh pages, each a page fault: blocks up
    // to 32 MB come from the heap, and up to 256 MB of its free space is
    // kept.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    // The symbol tables' blocks under 2 MB too: mapped afresh for each
    // analysis, their pages would each fault again.
    tarvek::PageBuffer::map_below_huge_pages(false);
    tarvek::lsp::Server server(0, stdout, tarvek::shipped_include_dirs());
    return server.run();
}
