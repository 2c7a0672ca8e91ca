// libFuzzer target: one whole assembly per input, in-process. The first
// three bytes choose the device, the warning level and the HEX format; the
// rest is the main source file. A listing with its symbol table is always
// written, and two small files are there to be INCLUDEd. The target moves
// into a directory of its own for that (give libFuzzer absolute paths),
// and removes it when the process exits; a process that crashes or times
// out leaves it, with the input that did it, behind.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "codegen/devices.h"
#include "driver/driver.h"
#include "fuzz/work_directory.h"
#include "pass/run.h"

namespace {

std::FILE* null_stream = nullptr;

void prepare_directory() {
    tarvek::fuzz::enter_work_directory("tarvek-fuzz");
    null_stream = std::fopen("/dev/null", "w");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!null_stream) prepare_directory();
    if (size < 3) return 0;
    {
        std::ofstream source("main.asm", std::ios::binary | std::ios::trunc);
        source.write(reinterpret_cast<const char*>(data + 3), static_cast<std::streamsize>(size - 3));
    }
    tarvek::Run run;
    run.err_stream = null_stream;
    if (data[0] < tarvek::DEVICE_COUNT) run.current_device = &tarvek::device_table[data[0]];
    run.warning_level = data[1] % 3;
    run.hex_format = static_cast<tarvek::HexFormat>(data[2] % 3);  // INHX8M, INHX16, INHX32
    run.source_name = "main.asm";
    run.object_name = "main.hex";
    run.listing_requested = true;
    run.listing_name = "main.lst";
    run.symtab_requested = true;
    // Lower bounds than a real run's: a fuzzed self-calling macro or
    // self-including file reaches them in milliseconds, not seconds.
    run.limits.max_file_depth = 200;
    run.limits.max_macro_depth = 1000;
    run.limits.max_macro_calls = 100000;
    tarvek::assemble(run, "Thu Jan  1 00:00:00 1970\n");
    return 0;
}
