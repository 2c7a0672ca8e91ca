// The checks that follow the code against generated programs that are
// correct by construction: random subroutines spread over the pages, each
// CALL and GOTO after a PAGESEL of its target, each register reached after
// a BANKSEL of its bank, or with no BANKSEL where the bank already selected
// (or every bank) reaches it, loops with DECFSZ, skips, and tables read by
// a computed jump with PCLATH (or the 12-bit page bits) set for them. On
// such programs the checks must stay silent, also at -w2. Where gpsim has
// a model of the part, some of them also run there, and the marks they
// write to port B must come in the order the generator expects: the calls
// land where they should and the tables give the entries asked for.
#include <cstdint>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "simulator.h"
#include "test_support.h"

namespace tarvek::test {
namespace {

struct Part {
    const char* name;   // for -pic, e.g. 16f877a
    const char* gpsim;  // gpsim's processor, or null
    bool core12;
    int pages;
    int banks;
    std::vector<std::vector<unsigned>> ram;  // a few RAM addresses of each bank
    std::vector<unsigned> common;            // RAM that every bank reaches
    // Registers to read, by full address, each with the banks (bit n: bank
    // n) that reach it.
    std::vector<std::pair<unsigned, unsigned>> registers;
};

const Part parts[] = {
    {"16f877a",
     "p16f877a",
     false,
     4,
     4,
     {{0x20, 0x45, 0x6F}, {0xA0, 0xC1, 0xEF}, {0x110, 0x140, 0x16F}, {0x190, 0x1C0, 0x1EF}},
     {0x70, 0x7F, 0xF5, 0x17A, 0x1F0},
     {{0x01, 0x5},
      {0x101, 0x5},
      {0x05, 0x1},
      {0x85, 0x2},
      {0x81, 0xA},
      {0x186, 0xA},
      {0x10C, 0x4},
      {0x18C, 0x8},
      {0x9F, 0x2},
      {0x0C, 0x1},
      {0x03, 0xF},
      {0x8B, 0xF}}},
    {"16f887",
     "p16f887",
     false,
     4,
     4,
     {{0x20, 0x50, 0x6F}, {0xA0, 0xB3, 0xEF}, {0x110, 0x15E, 0x16F}, {0x190, 0x1A2, 0x1EF}},
     {0x71, 0xFE, 0x170},
     {{0x01, 0x5},
      {0x106, 0x5},
      {0x85, 0x2},
      {0x188, 0x8},
      {0x189, 0x8},
      {0x10C, 0x4},
      {0x105, 0x4},
      {0x81, 0xA},
      {0x0A, 0xF}}},
    {"16f628a",
     "p16f628a",
     false,
     1,
     4,
     {{0x20, 0x30, 0x6F}, {0xA0, 0xB0, 0xEF}, {0x120, 0x130, 0x14F}, {}},
     {0x70, 0xF3, 0x1FF},
     {{0x01, 0x5}, {0x101, 0x5}, {0x1F, 0x1}, {0x85, 0x2}, {0x8E, 0x2}, {0x181, 0xA}, {0x186, 0xA}}},
    {"16f57",
     nullptr,
     true,
     4,
     4,
     {{0x10, 0x1F}, {0x30, 0x3A}, {0x50, 0x5F}, {0x70, 0x77}},
     {0x08, 0x0F, 0x2C, 0x49, 0x6F},
     {{0x05, 0xF}, {0x26, 0xF}, {0x47, 0xF}}},
    {"12f509", "p12f509", true, 2, 2, {{0x10, 0x1F}, {0x30, 0x3F}}, {0x07, 0x0F, 0x29}, {{0x06, 0x3}, {0x25, 0x3}}},
};

class Generator {
public:
    Generator(const Part& part, unsigned seed) : part_(part), rng_(seed) {}

    // The source, and in `marks` the values written to port B in order.
    std::string program(std::vector<unsigned>& marks) {
        marks_ = &marks;
        int page_words = part_.core12 ? 512 : 2048;
        int subs = 2 + pick(3);
        std::vector<std::string> bodies(static_cast<std::size_t>(subs));
        // Subroutine i calls only those after it, so every call returns.
        std::vector<std::vector<unsigned>> sub_marks(static_cast<std::size_t>(subs));
        for (int i = subs - 1; i >= 0; i--) {
            std::string body;
            current_ = i;
            bank_ = -1;
            std::vector<unsigned> own;
            marks_ = &own;
            sub_marks_ = &sub_marks;
            int steps = 2 + pick(4);
            for (int s = 0; s < steps; s++) step(body, subs);
            body += part_.core12 ? "        retlw   0\n" : "        return\n";
            bodies[static_cast<std::size_t>(i)] = body;
            sub_marks[static_cast<std::size_t>(i)] = own;
        }
        std::string text;
        if (part_.core12) {
            text += "        org     0\n";
        } else {
            text += "        org     0\n        goto    main\n        org     4\n        retfie\n";
        }
        text += "main\n";
        if (part_.core12) {
            text += "        movlw   0\n        tris    6\n";
        } else {
            text += "        banksel 0x86\n        clrf    0x86\n";
            if (std::string(part_.name) == "16f887") text += "        banksel 0x189\n        clrf    0x189\n";
        }
        bank_ = -1;
        current_ = -1;
        marks_ = &marks;
        int steps = 6 + pick(8);
        for (int s = 0; s < steps; s++) step(text, subs);
        text += "        pagesel done\ndone    goto    done\n";
        // The subroutines: on the 12-bit core in the first half of pages
        // other than the first (CALL reaches no further), on the 14-bit in
        // any page.
        std::vector<int> used(static_cast<std::size_t>(part_.pages), 0);
        for (int i = 0; i < subs; i++) {
            int page = part_.pages == 1 ? 0 : (part_.core12 ? 1 + pick(part_.pages - 1) : pick(part_.pages));
            int& n = used[static_cast<std::size_t>(page)];
            int base = page * page_words + (page == 0 ? 0x200 : 0) + n * 0x40;
            n++;
            text += "        org     " + hex(static_cast<unsigned>(base)) + "\n";
            text += "sub" + std::to_string(i) + "\n" + bodies[static_cast<std::size_t>(i)];
            text += "table" + std::to_string(i) + "\n        addwf   2, 1\n";
            for (int k = 0; k < 4; k++) text += "        retlw   " + hex(table_value(i, k)) + "\n";
        }
        text += "        end\n";
        return text;
    }

private:
    int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

    static std::string hex(unsigned v) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%X", v);
        return text;
    }

    static unsigned table_value(int sub, int k) { return static_cast<unsigned>(0x40 + sub * 8 + k); }

    // Port B (GPIO on the 12F509) is written from bank 0 only: gpsim stops
    // on a write at 0x06, not on one through 0x106.
    unsigned port_banks() const { return part_.core12 ? 0xFFu : 0x1u; }

    // A BANKSEL of `address` unless the selected bank reaches it.
    void select(std::string& out, unsigned address, unsigned reaching) {
        if (bank_ >= 0 && (reaching >> bank_ & 1) && pick(3) != 0) return;
        out += "        banksel " + hex(address) + "\n";
        bank_ = static_cast<int>(address / (part_.core12 ? 32 : 128));
    }

    void mark(std::string& out, unsigned value) {
        select(out, 0x06, port_banks());
        out += "        movlw   " + hex(value) + "\n        movwf   6\n";
        marks_->push_back(value);
    }

    void step(std::string& out, int subs) {
        int bank_size = part_.core12 ? 32 : 128;
        auto ram_of = [&](int bank) {
            const auto& list = part_.ram[static_cast<std::size_t>(bank)];
            return list[static_cast<std::size_t>(pick(static_cast<int>(list.size())))];
        };
        int bank = pick(part_.banks);
        while (part_.ram[static_cast<std::size_t>(bank)].empty()) bank = pick(part_.banks);
        switch (pick(8)) {
            case 0: {  // RAM of some bank
                unsigned r = ram_of(bank);
                select(out, r, 1u << (r / static_cast<unsigned>(bank_size)));
                out += pick(2) ? "        clrf    " + hex(r) + "\n" : "        incf    " + hex(r) + ", 1\n";
                break;
            }
            case 1: {  // common RAM: no bank needed
                unsigned r = part_.common[static_cast<std::size_t>(pick(static_cast<int>(part_.common.size())))];
                out += "        movwf   " + hex(r) + "\n";
                break;
            }
            case 2: {  // a register, maybe at an address another bank shows it at
                auto [r, reaching] =
                    part_.registers[static_cast<std::size_t>(pick(static_cast<int>(part_.registers.size())))];
                select(out, r, reaching);
                out += "        movf    " + hex(r) + ", 0\n";
                break;
            }
            case 3: {  // a skip over one word in the same bank
                unsigned r = ram_of(bank);
                select(out, r, 1u << (r / static_cast<unsigned>(bank_size)));
                out += "        btfss   " + hex(r) + ", 0\n        incf    " + hex(r) + ", 1\n";
                break;
            }
            case 4: {  // a counted loop
                unsigned r = ram_of(bank);
                std::string label = "loop" + std::to_string(labels_++);
                select(out, r, 1u << (r / static_cast<unsigned>(bank_size)));
                out += "        movlw   3\n        movwf   " + hex(r) + "\n" + label + "\n";
                out += "        pagesel " + label + "\n        banksel " + hex(r) + "\n";
                out += "        decfsz  " + hex(r) + ", 1\n        goto    " + label + "\n";
                bank_ = static_cast<int>(r / static_cast<unsigned>(bank_size));
                break;
            }
            case 5: mark(out, static_cast<unsigned>(0x80 + pick(0x7F))); break;
            case 6:
            case 7: {  // a call, or a table read, of a later subroutine
                if (current_ + 1 >= subs) break;
                int callee = current_ + 1 + pick(subs - current_ - 1);
                std::string name = std::to_string(callee);
                if (pick(2)) {
                    out += "        pagesel sub" + name + "\n        call    sub" + name + "\n";
                    const auto& inner = (*sub_marks_)[static_cast<std::size_t>(callee)];
                    marks_->insert(marks_->end(), inner.begin(), inner.end());
                } else {
                    int k = pick(4);
                    if (part_.core12)
                        out += "        pagesel table" + name + "\n";
                    else
                        out += "        movlw   high(table" + name + ")\n        movwf   0x0A\n";
                    out += "        movlw   " + std::to_string(k) + "\n        call    table" + name + "\n";
                    bank_ = -1;
                    select(out, 0x06, port_banks());
                    out += "        movwf   6\n";
                    marks_->push_back(table_value(callee, k));
                }
                bank_ = -1;  // the callee may leave another bank selected
                break;
            }
        }
    }

    const Part& part_;
    std::mt19937 rng_;
    int current_ = -1;  // the subroutine being written, -1 for main
    int bank_ = -1;     // the bank the generator knows is selected, or -1
    int labels_ = 0;
    std::vector<unsigned>* marks_ = nullptr;
    std::vector<std::vector<unsigned>>* sub_marks_ = nullptr;
};

TEST(CorrectPrograms, ChecksStaySilentAtW2) {
    for (const Part& part : parts) {
        for (unsigned seed = 1; seed <= 60; seed++) {
            std::vector<unsigned> marks;
            std::string source = Generator(part, seed).program(marks);
            SCOPED_TRACE(std::string(part.name) + ", seed " + std::to_string(seed) + ":\n" + source);
            Assembly a = assemble_text(source, {"-pic" + std::string(part.name), "-w2"});
            ASSERT_EQ(a.status, 0) << a.messages;
            // The programs set no CONFIG: on a flash part that alone is warned about.
            EXPECT_TRUE(std::regex_match(a.messages, std::regex("Warning: No CONFIG: [^\n]*\n1 warning\n")))
                << a.messages;
        }
    }
}

TEST(CorrectPrograms, RunInGpsimAsGenerated) {
    if (!program_installed("gpsim"))
        GTEST_SKIP() << "gpsim is not installed (Debian package gpsim); the runs are skipped";
    for (const Part& part : parts) {
        if (!part.gpsim || part.core12) continue;
        for (unsigned seed = 1; seed <= 4; seed++) {
            std::vector<unsigned> marks;
            std::string source = Generator(part, seed).program(marks);
            SCOPED_TRACE(std::string(part.name) + ", seed " + std::to_string(seed) + ":\n" + source);
            if (marks.empty()) continue;
            Assembly a = assemble_text(source, {"-pic" + std::string(part.name)});
            ASSERT_EQ(a.status, 0) << a.messages;
            GpsimTrace trace = trace_writes(part.gpsim, a.hex, "portb", marks.size(), 200000);
            std::vector<unsigned> seen;
            for (const RegisterWrite& w : trace.writes) seen.push_back(w.value);
            EXPECT_EQ(seen, marks) << shown(trace.transcript);
        }
    }
}

}  // namespace
}  // namespace tarvek::test
