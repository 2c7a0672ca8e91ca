// Sources built to hurt: nesting that would exhaust the stack, inputs that
// never end, names chosen to collide. Each must end in a message and the
// right exit status, never a crash or a hang.
#include <pthread.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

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
            EXPECT_EQ(a.messages.substr(a.messages.size() - std::min(a.messages.size(), DEPTH_FATAL.size())), DEPTH_FATAL);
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

}  // namespace
}  // namespace tarvek
