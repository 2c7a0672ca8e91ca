// File URIs and paths, and edits as clients send them.
#include <gtest/gtest.h>

#include "lsp/documents.h"

namespace tarvek::lsp {
namespace {

TEST(Uri, ToPathAndBack) {
    struct Case {
        const char* uri;
        const char* path;  // null: not a local file
    } cases[] = {
        {"file:///home/u/blink.asm", "/home/u/blink.asm"},
        {"file://localhost/home/u/blink.asm", "/home/u/blink.asm"},
        {"file:///home/u/my%20project/a%2Bb.asm", "/home/u/my project/a+b.asm"},
        {"file:///home/u/./x/../blink.asm", "/home/u/blink.asm"},
        {"file:///home/u/%C3%A9t%C3%A9.asm", "/home/u/\xc3\xa9t\xc3\xa9.asm"},
        {"file:///a/%00b.asm", nullptr},
        {"file://otherhost/blink.asm", nullptr},
        {"untitled:Untitled-1", nullptr},
        {"https://example.org/blink.asm", nullptr},
    };
    for (const Case& c : cases) {
        auto path = uri_to_path(c.uri);
        if (!c.path) {
            EXPECT_FALSE(path) << c.uri;
            continue;
        }
        ASSERT_TRUE(path) << c.uri;
        EXPECT_EQ(*path, c.path) << c.uri;
        EXPECT_EQ(uri_to_path(path_to_uri(*path)), *path) << c.uri;
    }
}

TEST(DocumentStore, IncrementalChanges) {
    DocumentStore store;
    store.open("/a.asm", "file:///a.asm", "one\n\xc3\xa9two\nthree", 1);
    struct Case {
        Position start, end;
        const char* text;
        const char* result;
    } cases[] = {
        {{0, 0}, {0, 0}, "; ", "; one\n\xc3\xa9two\nthree"},
        {{1, 1}, {1, 4}, "TWO", "; one\n\xc3\xa9TWO\nthree"},  // after é: one UTF-16 unit, two bytes
        {{0, 5}, {2, 0}, "\n", "; one\nthree"},                // across lines
        {{1, 5}, {1, 99}, "!", "; one\nthree!"},               // past the line's end: its end
        {{9, 0}, {9, 0}, "\nend", "; one\nthree!\nend"},       // past the last line: the end
    };
    int version = 1;
    for (const Case& c : cases) {
        TextChange change;
        change.whole = false;
        change.start = c.start;
        change.end = c.end;
        change.text = c.text;
        ASSERT_TRUE(store.change("/a.asm", change, ++version));
        EXPECT_EQ(store.find("/a.asm")->text->view(), c.result) << c.text;
    }
    EXPECT_FALSE(store.change("/b.asm", TextChange{}, 1));
}

// The buffer against a plain string edited the slow way: edits near each
// other and far apart, before and after the last line looked up, growing
// and shrinking the text, so that the gap and the line anchor are moved
// every way they can be. The text is read whole now and then, which moves
// the gap to the end.
TEST(TextBuffer, EditsAgreeWithAPlainString) {
    std::string model;
    for (int i = 0; i < 300; i++) {
        model.append("line ").append(std::to_string(i));
        model.append(i % 7 ? "\n" : " \xc3\xa9\xf0\x9f\x98\x80\n");  // é and an emoji now and then
    }
    TextBuffer buffer(model);
    // The byte offset of an editor position in the model, as the protocol counts.
    auto offset = [&](Position p) {
        std::size_t begin = 0;
        for (int l = 0; l < p.line; l++) {
            std::size_t feed = model.find('\n', begin);
            if (feed == std::string::npos) return model.size();
            begin = feed + 1;
        }
        std::size_t end = model.find('\n', begin);
        if (end == std::string::npos) end = model.size();
        return begin + utf16_to_byte(std::string_view(model).substr(begin, end - begin), p.character);
    };
    std::uint32_t state = 12345;
    auto next = [&](std::uint32_t n) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % n;
    };
    const char* const texts[] = {
        "", "x", "\n", "two\nlines\n", "\xc3\xa9", "a longer piece of text without a line feed"};
    int line = 150;
    for (int step = 0; step < 3000; step++) {
        // Mostly near the last edit, as typing is; now and then anywhere.
        line = next(10) == 0 ? static_cast<int>(next(320)) : std::max(0, line + static_cast<int>(next(7)) - 3);
        Position start{line, static_cast<int>(next(12))};
        Position end = next(3) == 0 ? Position{line + static_cast<int>(next(3)), static_cast<int>(next(12))} : start;
        std::size_t begin_at = offset(start), end_at = std::max(begin_at, offset(end));
        ASSERT_EQ(buffer.offset_of(end), offset(end)) << step;
        ASSERT_EQ(buffer.offset_of(start), begin_at) << step;
        const char* text = texts[next(6)];
        buffer.replace(begin_at, end_at, text);
        model.replace(begin_at, end_at - begin_at, text);
        ASSERT_EQ(buffer.size(), model.size()) << step;
        if (step % 97 == 0) {
            ASSERT_EQ(buffer.view(), model) << step;
        }
    }
    EXPECT_EQ(buffer.view(), model);
}

// A document held by an analysis is not changed under it: the change goes
// to a copy, and the analysis keeps the text it read.
TEST(DocumentStore, AChangeLeavesTheTextAnAnalysisHolds) {
    DocumentStore store;
    store.open("/a.asm", "file:///a.asm", "one\ntwo\n", 1);
    std::shared_ptr<TextBuffer> held = store.find("/a.asm")->text;
    std::string_view seen = held->view();
    TextChange change;
    change.whole = false;
    change.start = change.end = {1, 0};
    change.text = "new ";
    ASSERT_TRUE(store.change("/a.asm", change, 2));
    EXPECT_EQ(seen, "one\ntwo\n");
    EXPECT_EQ(store.find("/a.asm")->text->view(), "one\nnew two\n");
    held.reset();
    // Held by none: edited in place.
    const TextBuffer* before = store.find("/a.asm")->text.get();
    TextChange typed;
    typed.whole = false;
    typed.start = typed.end = {1, 0};
    typed.text = "x";
    ASSERT_TRUE(store.change("/a.asm", typed, 3));
    EXPECT_EQ(store.find("/a.asm")->text.get(), before);
    EXPECT_EQ(store.find("/a.asm")->text->view(), "one\nxnew two\n");
}

}  // namespace
}  // namespace tarvek::lsp
