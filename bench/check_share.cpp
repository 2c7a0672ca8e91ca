// The share of the checks that follow the code in a run: assembles one
// source several times in-process, timing the pass and, after it, the bank
// and page checks, and prints the medians. Built for bench/run.sh only
// (cmake -DTARVEK_BENCH=ON).
//
//   tarvek_check_share RUNS TARVEK-OPTIONS... SOURCE
//
// Prints one line: "pass 812.3 ms, checks 4.1 ms (0.50% of the pass),
// 5210 of 8192 words reached": the flow from the program's entries reaches
// only part of a program that ORG gaps cut into pieces, and the checks'
// time grows with the program words, not with the source lines.
// Messages of the runs are discarded; a run with errors, or without
// code, exits 1, as there is then nothing to check.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "checks/program_flow.h"
#include "driver/command_line.h"
#include "driver/syntaxes.h"
#include "pass/run.h"

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: tarvek_check_share RUNS TARVEK-OPTIONS... SOURCE\n", stderr);
        return 2;
    }
    int runs = std::max(1, std::atoi(argv[1]));
    std::vector<std::string> args(argv + 2, argv + argc);
    std::FILE* quiet = std::fopen("/dev/null", "w");
    if (!quiet) return 2;
    std::vector<double> pass, checks;
    int reached = 0, words = 0;
    using Clock = std::chrono::steady_clock;
    for (int i = 0; i < runs; i++) {
        tarvek::Run run;
        run.err_stream = quiet;
        if (!tarvek::parse_command_line(args, run, stderr)) return 2;
        try {
            auto start = Clock::now();
            tarvek::syntax_of(run.syntax).assemble_file(run, run.source_name);
            auto middle = Clock::now();
            if (run.error_count != 0 || !run.code_generated) {
                std::fputs("tarvek_check_share: the source does not assemble without errors\n", stderr);
                return 1;
            }
            run.check_banks_and_pages();
            auto end = Clock::now();
            if (i == 0) {
                std::vector<tarvek::FlowState> states =
                    tarvek::follow_program(*run.current_device, run.code_image.cover(tarvek::CODE_IMAGE_SIZE),
                                           run.jump_target.cover(tarvek::CODE_IMAGE_SIZE));
                words = static_cast<int>(states.size());
                for (const tarvek::FlowState& s : states) reached += s.reached;
            }
            pass.push_back(std::chrono::duration<double>(middle - start).count());
            checks.push_back(std::chrono::duration<double>(end - middle).count());
        } catch (const tarvek::FatalError&) {
            std::fputs("tarvek_check_share: fatal error in the run\n", stderr);
            return 1;
        }
    }
    double p = median(pass), c = median(checks);
    std::printf("pass %.1f ms, checks %.2f ms (%.2f%% of the pass), %d of %d words reached\n", p * 1e3, c * 1e3,
                100.0 * c / p, reached, words);
    return 0;
}
