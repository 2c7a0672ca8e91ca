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
        {{1, 1}, {1, 4}, "TWO", "; one\n\xc3\xa9TWO\nthree"},      // after é: one UTF-16 unit, two bytes
        {{0, 5}, {2, 0}, "\n", "; one\nthree"},                    // across lines
        {{1, 5}, {1, 99}, "!", "; one\nthree!"},                   // past the line's end: its end
        {{9, 0}, {9, 0}, "\nend", "; one\nthree!\nend"},           // past the last line: the end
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

}  // namespace
}  // namespace tarvek::lsp
