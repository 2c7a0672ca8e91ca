// Sources built to hurt: nesting that would exhaust the stack, inputs that
// never end, names chosen to collide. Each must end in a message and the
// right exit status, never a crash or a hang.
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>

#include <gtest/gtest.h>

#include "colliding_names.h"
#include "scratch_dir.h"
#include "symbols/symbol_table.h"
#include "test_support.h"

namespace tarvek {
namespace {

std::string repeat(const std::string& text, std::size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; i++) out += text;
    return out;
}

// Runs `work` on a thread with a stack of `bytes`, as a process started
// under `ulimit -s` would have: whatever a source nests must fit in it.
void on_stack_of(std::size_t bytes, const std::function<void()>& work) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
    pthread_t thread;
    auto call = [](void* w) -> void* {
        (*static_cast<const std::function<void()>*>(w))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, call, const_cast<std::function<void()>*>(&work)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

constexpr std::size_t ONE_MB = 1 << 20;
const std::string DEPTH_FATAL = "Fatal error: Expression nested too deeply (max. 256)\n";

// Every way an expression nests another, at the deepest allowed level and
// one beyond, and far beyond on one physical line (read in 254-character
// chunks that run on into each other). All on a 1 MB stack.
TEST(HostileInput, DeepExpressionsStopAtTheBound) {
    struct Row {
        const char* what;
        std::string operand;
        bool fatal;
        std::string hex;  // when it assembles
    };
    auto parens = [](std::size_t n, const std::string& inner) { return repeat("(", n) + inner + repeat(")", n); };
    auto chrvals = [](std::size_t n) { return repeat("chrval(\"AB\",", n) + "1" + repeat(")", n); };
    const std::vector<Row> rows = {
        {"256 parentheses", parens(256, "7"), false, ":020000000730C7\n:00000001FF\n"},
        {"257 parentheses", parens(257, "7"), true, ""},
        // -(~(x)) is x + 1
        {"negated and complemented levels", repeat("-(~(", 128) + "7" + repeat("))", 128), false,
         ":02000000873047\n:00000001FF\n"},
        {"bit masks", repeat("[", 257) + "0" + repeat("]", 257), true, ""},
        {"chrval positions", chrvals(257), true, ""},
        {"parentheses and masks", repeat("([", 200) + "0" + repeat("])", 200), true, ""},
        {"60,000 open parentheses", repeat("(", 60000), true, ""},
    };
    for (const Row& row : rows) {
        test::Assembly a;
        on_stack_of(ONE_MB, [&] {
            a = test::assemble_text("        device pic16f84\n        org 0\n        movlw " + row.operand + "\n");
        });
        SCOPED_TRACE(row.what);
        if (row.fatal) {
            EXPECT_EQ(a.status, 1);
            EXPECT_EQ(a.messages.substr(a.messages.size() - std::min(a.messages.size(), DEPTH_FATAL.size())),
                      DEPTH_FATAL);
            EXPECT_FALSE(a.hex_written);
        } else {
            EXPECT_EQ(a.status, 0) << a.messages;
            EXPECT_EQ(a.hex, row.hex);
        }
    }
}

// The inputs of the crash report: IF followed by 60,000 and by a million
// "(" on one line, which overflowed an 8 MB stack.
TEST(HostileInput, TheReportedDeepNestingEndsWithTheFatalError) {
    for (std::size_t levels : {std::size_t{60000}, std::size_t{1000000}}) {
        test::Assembly a;
        on_stack_of(ONE_MB, [&] { a = test::assemble_text(" if " + repeat("(", levels) + "\n", {"-l"}); });
        EXPECT_EQ(a.status, 1) << levels;
        EXPECT_NE(a.messages.find(DEPTH_FATAL), std::string::npos) << levels;
        EXPECT_EQ(a.messages.find("Error:"), std::string::npos) << levels;
    }
}

const std::string PROGRAM = "        device pic16f84\n        org 0\n        movlw 7\n";
const std::string PROGRAM_HEX = ":020000000730C7\n:00000001FF\n";

// Makes `name` a socket, as a server would.
void make_socket(const std::filesystem::path& name) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", name.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
}

// Source text comes only from regular files and pipes. A device such as
// /dev/zero (which never ends), a directory or a socket, named as the source
// or in an INCLUDE, is a file that can't be opened.
TEST(HostileInput, OnlyFilesAndPipesAreRead) {
    namespace fs = std::filesystem;
    struct Row {
        const char* what;
        std::function<void(const test::ScratchDir&)> make_source;  // makes t.asm
        std::string fatal;                                         // the message, or empty when it assembles
    };
    const std::vector<Row> sources = {
        {"a link to /dev/zero", [](const test::ScratchDir& d) { fs::create_symlink("/dev/zero", d / "t.asm"); },
         "Fatal error: Can't open 't.asm'\n"},
        {"a directory", [](const test::ScratchDir& d) { fs::create_directory(d / "t.asm"); },
         "Fatal error: Can't open 't.asm'\n"},
        {"a socket", [](const test::ScratchDir& d) { make_socket(d / "t.asm"); }, "Fatal error: Can't open 't.asm'\n"},
        {"a regular file", [](const test::ScratchDir& d) { d.write("t.asm", PROGRAM); }, ""},
    };
    for (const Row& row : sources) {
        SCOPED_TRACE(row.what);
        test::ScratchDir dir;
        row.make_source(dir);
        test::ScratchDir::Result r = dir.run({"t.asm"});
        if (row.fatal.empty()) {
            EXPECT_EQ(r.status, 0) << r.messages;
            EXPECT_EQ(test::slurp(dir / "t.hex"), PROGRAM_HEX);
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.messages, row.fatal);
            EXPECT_FALSE(fs::exists(dir / "t.hex"));
        }
    }

    // The same files INCLUDEd: an error, and the pass goes on after it.
    for (const char* name : {"/dev/zero", "/dev/null", ".", "sock"}) {
        SCOPED_TRACE(name);
        test::ScratchDir dir;
        make_socket(dir / "sock");
        dir.write("t.asm", PROGRAM + "        include \"" + name + "\"\n        error after\n");
        test::ScratchDir::Result r = dir.run({"t.asm"});
        std::string line = std::string("        include \"") + name + "\"\n";
        EXPECT_EQ(r.messages, "File 't.asm' at line 4:\n" + line + "Error: Can't open include file '" + name + "' ('" +
                                  name +
                                  "' is there but can't be opened)\nFile 't.asm' at line 5:\n        error after\n"
                                  "Error: after\n\n2 errors found\n");
    }
}

// A named pipe is read like a file, as the source and as an INCLUDE.
TEST(HostileInput, PipesAreRead) {
    test::ScratchDir dir;
    ASSERT_EQ(mkfifo((dir / "t.asm").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir / "part.inc").c_str(), 0600), 0);
    std::thread writer([&] {
        std::ofstream(dir / "t.asm") << "        device pic16f84\n        org 0\n        include \"part.inc\"\n";
        std::ofstream(dir / "part.inc") << "        movlw 7\n";
    });
    test::ScratchDir::Result r = dir.run({"t.asm"});
    writer.join();
    EXPECT_EQ(r.status, 0) << r.messages;
    EXPECT_EQ(test::slurp(dir / "t.hex"), PROGRAM_HEX);
}

// The lines of a run, from its files and its macro expansions, are
// counted together; the count stops the run before it could pass the
// largest 32-bit number, which bounds every line number and nesting count.
// (The run here starts with most of that count already used up.)
TEST(HostileInput, TheLineCountIsBounded) {
    const std::string source =
        "        device pic16f84\n"
        "two     macro\n"
        "        nop\n"
        "        nop\n"
        "        endm\n"
        "        org 0\n"
        "        two\n"
        "        include \"one.inc\"\n"
        "        two\n";
    const std::map<std::string, std::string> files = {{"one.inc", "        nop\n"}};
    const std::int64_t lines = 9 + 1 + 2 * 2;  // source, INCLUDE, two expansions

    tarvek::Run counting;
    test::Assembly all;
    test::assemble_into(counting, all, source, {}, files);
    ASSERT_EQ(all.status, 0) << all.messages;
    EXPECT_EQ(counting.lines_read, lines);

    const std::int64_t max = INT32_MAX;
    for (std::int64_t before : {max - lines, max - lines + 1}) {
        tarvek::Run run;
        run.lines_read = before;
        test::Assembly a;
        test::assemble_into(run, a, source, {}, files);
        if (before + lines <= max) {
            EXPECT_EQ(a.status, 0) << a.messages;
            EXPECT_EQ(a.hex, all.hex);
        } else {
            EXPECT_EQ(a.status, 1);
            // The last line is the second one of the second expansion.
            EXPECT_EQ(a.messages,
                      "(Macro two line 2) File 't.asm' at line 9:\n        nop\n"
                      "Fatal error: Too many source lines (max. 2147483647)\n");
            EXPECT_FALSE(a.hex_written);
        }
    }
}

// Found by fuzzing: a file that includes itself on its last line, without
// a line feed, reads the token after the name from the including file,
// which closes its own file first; the INCLUDE then opens it again at the
// same depth, again and again at the end of the input. (The second form
// ends its line with NUL bytes instead.) The count of INCLUDEs in a run
// stops it; here the run starts with most of that count used up.
TEST(HostileInput, AFileIncludingItselfAtItsEndStops) {
    const std::int32_t max = 100000;
    const char with_nuls[] = " include \"t.asm\"\0\0\0&   \r  nop\n";
    for (const std::string& source :
         {std::string(" include \"t.asm\""), std::string(with_nuls, sizeof with_nuls - 1)}) {
        tarvek::Run run;
        run.includes_done = max - 1000;
        test::Assembly a;
        test::assemble_into(run, a, source, {"-pic16f84", "-l"});
        EXPECT_EQ(a.status, 1);
        EXPECT_EQ(a.messages,
                  "File 't.asm' at line 1:\n include \"t.asm\"\nFatal error: Too many INCLUDEs (max. 100000)\n");
    }

    // Up to the bound, INCLUDEs are carried out.
    tarvek::Run run;
    run.includes_done = max - 2;
    test::Assembly a;
    test::assemble_into(run, a, PROGRAM + " include \"n.inc\"\n include \"n.inc\"\n", {}, {{"n.inc", " nop\n"}});
    EXPECT_EQ(a.status, 0) << a.messages;
    EXPECT_EQ(a.hex, ":06000000073000000000C3\n:00000001FF\n");
}

// 65,536 names that share one hash under the unkeyed hash of earlier
// versions spread under the keyed one, whatever the key: no fixed set of
// names collides. And the key is used: two keys give unrelated hashes.
TEST(HostileInput, NamesBuiltToCollideDoNotCollide) {
    const std::vector<std::string> names = test::names_colliding_unkeyed(16);
    ASSERT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    for (const std::string& name : names) ASSERT_EQ(test::unkeyed_hash(name), test::unkeyed_hash(names[0])) << name;

    const HashKey keys[] = {{1, 2}, {0x0123456789ABCDEFu, 0}, HashKey::process_key()};
    for (const HashKey& key : keys) {
        std::unordered_map<std::uint32_t, int> sharing;
        int most = 0;
        for (const std::string& name : names) most = std::max(most, ++sharing[symbol_hash(name, key)]);
        EXPECT_LE(most, 4) << key.k0;  // 65,536 random 32-bit values: rarely more than 2
    }
    int agreeing = 0;
    for (const std::string& name : names) agreeing += symbol_hash(name, keys[0]) == symbol_hash(name, keys[1]);
    EXPECT_LE(agreeing, 4);
}

// The source of the report assembles, every name with its own value.
TEST(HostileInput, TheCollisionSourceAssembles) {
    const std::vector<std::string> names = test::names_colliding_unkeyed(16);
    std::string source = "        device pic16f84\n";
    for (std::size_t i = 0; i < names.size(); i++) source += names[i] + " equ " + std::to_string(i) + "\n";
    source += "        org 0\n        movlw " + names[0x1234] + " & 0xFF\n";
    tarvek::Run run;
    test::Assembly a;
    test::assemble_into(run, a, source);
    EXPECT_EQ(a.status, 0) << a.messages.substr(0, 300);
    EXPECT_EQ(a.hex, ":0200000034309A\n:00000001FF\n");
    for (std::size_t i = 0; i < names.size(); i++) {
        const Symbol* symbol = run.find_symbol(names[i], false);
        ASSERT_NE(symbol, nullptr) << names[i];
        ASSERT_EQ(symbol->value, static_cast<std::int32_t>(i)) << names[i];
    }
}

}  // namespace
}  // namespace tarvek
