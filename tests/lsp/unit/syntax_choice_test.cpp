// The syntax a document is read in (the setting, else a guess from its
// first lines) and what the language features offer in Microchip's dialect.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "input/text.h"
#include "lsp/analysis.h"
#include "lsp/documents.h"
#include "lsp/features.h"
#include "lsp/microchip_words.h"
#include "lsp/syntax_choice.h"

namespace tarvek::lsp {
namespace {

const char* const MAIN = "/mem/main.asm";

TEST(SyntaxChoice, Setting) {
    // Names are read without regard to case. Null and "" give no syntax but count as known; an
    // unknown name or a number does not.
    struct Row {
        json value;
        std::optional<SyntaxName> syntax;
        bool known;
    } rows[] = {
        {"tarvek", SyntaxName::tarvek, true},
        {"microchip", SyntaxName::microchip, true},
        {"Microchip", SyntaxName::microchip, true},
        {nullptr, std::nullopt, true},
        {"", std::nullopt, true},
        {"gpasm", std::nullopt, false},
        {42, std::nullopt, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value.dump());
        // Starting at false shows that the known rows really set the flag.
        bool known = false;
        EXPECT_EQ(syntax_setting(row.value, known), row.syntax);
        EXPECT_EQ(known, row.known);
    }
}

TEST(SyntaxChoice, GuessFromTheFirstLines) {
    // With SYNTAX_GUESS_LINES line feeds, the cblock line is the first line not looked at. With
    // one feed fewer, it is the last line that counts.
    std::string far_down(SYNTAX_GUESS_LINES, '\n');
    struct Row {
        std::string text;
        std::optional<SyntaxName> setting;
        SyntaxName syntax;
    } rows[] = {
        {"\tlist p=16f628a\n\tnop\n", std::nullopt, SyntaxName::microchip},
        {"; blink\n#include <p16f84.inc>\n", std::nullopt, SyntaxName::microchip},
        {"\tprocessor 16f84a", std::nullopt, SyntaxName::microchip},  // no line feed at the end
        {"\tdevice pic16f84\n\tinclude \"p16f84.inc\"\n", std::nullopt, SyntaxName::tarvek},
        {"", std::nullopt, SyntaxName::tarvek},
        {"\tlist p=16f628a\n", SyntaxName::tarvek, SyntaxName::tarvek},  // the setting decides
        {"\tdevice pic16f84\n", SyntaxName::microchip, SyntaxName::microchip},
        {far_down + "\tcblock 0x20\n", std::nullopt, SyntaxName::tarvek},  // only the first lines count
        {far_down.substr(1) + "\tcblock 0x20\n", std::nullopt, SyntaxName::microchip},
    };
    // The rows show that a setting overrides any guess, and that empty text or "device" lines read
    // as tarvek.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.substr(0, 40));
        EXPECT_EQ(document_syntax(row.text, row.setting), row.syntax);
    }
}

TEST(SyntaxChoice, WordTable) {
    std::set<std::string> names;
    for (std::size_t w = 0; w < dialect_word_count; w++) {
        const DialectWord& word = dialect_words[w];
        // Names must be unique ignoring case, must have non-empty help, and must be found by their
        // lowercased form.
        EXPECT_TRUE(names.insert(lower(word.name)).second) << word.name;
        EXPECT_NE(*word.help, '\0') << word.name;
        EXPECT_EQ(find_dialect_word(lower(word.name)), &word) << word.name;
    }
    ASSERT_NE(find_dialect_word("define"), nullptr);
    // A lookup without the leading # finds "#define". The uppercase "IF" is also found, while an
    // instruction such as movlw is not a dialect word.
    EXPECT_STREQ(find_dialect_word("define")->name, "#define");
    ASSERT_NE(find_dialect_word("IF"), nullptr);
    EXPECT_STREQ(find_dialect_word("IF")->name, "IF");
    EXPECT_EQ(find_dialect_word("movlw"), nullptr);
}

struct Opened {
    DocumentStore documents;
    std::unique_ptr<Analysis> analysis;
    // Opens MAIN at version 1 and analyses it. A syntax of nullopt leaves the choice to the guess
    // from the first lines.
    Opened(const std::string& text, std::optional<SyntaxName> syntax) {
        documents.open(MAIN, path_to_uri(MAIN), text, 1);
        AnalysisSettings settings;
        settings.syntax = syntax;
        analysis = analyze_document(MAIN, documents, settings);
    }
};

const char* const DIALECT_SOURCE =
    "\tlist p=16f628a\n"
    "\tcblock 0x20\n"
    "\tendc\n"
    "\tskpz\n";

TEST(SyntaxChoice, TheAnalysisReadsTheDocumentInItsSyntax) {
    EXPECT_EQ(Opened(DIALECT_SOURCE, std::nullopt).analysis->syntax, SyntaxName::microchip);
    EXPECT_EQ(Opened("\tnop\n", std::nullopt).analysis->syntax, SyntaxName::tarvek);
    // Read in tarvek's syntax on purpose: the note names the setting.
    Opened tarvek(DIALECT_SOURCE, SyntaxName::tarvek);
    EXPECT_EQ(tarvek.analysis->syntax, SyntaxName::tarvek);
    auto notes = std::count_if(tarvek.analysis->diagnostics.begin(), tarvek.analysis->diagnostics.end(),
                               [](const Diagnostic& d) { return d.severity == Severity::note; });
    // Several lines use the dialect, yet exactly one note is expected.
    EXPECT_EQ(notes, 1);
    for (const Diagnostic& d : tarvek.analysis->diagnostics)
        if (d.severity == Severity::note) {
            EXPECT_EQ(d.text,
                      "this line is written in Microchip's assembler dialect: set tarvek.syntax to \"microchip\"");
            EXPECT_EQ(d.line, 1);
            // A note maps to protocol severity 3, which is Information.
            EXPECT_EQ(lsp_severity(d.severity), 3);
        }
}

// Returns "" when hover finds nothing, else the contents' value. Positions are zero-based lines
// and UTF-16 characters; {1, 3} falls inside "cblock".
std::string hover_text(const Analysis& analysis, Position at) {
    json found = hover(analysis, MAIN, at, {});
    return found.is_null() ? std::string() : found["contents"]["value"].get<std::string>();
}

TEST(SyntaxChoice, HoverOnTheDialectsWords) {
    Opened dialect(DIALECT_SOURCE, SyntaxName::microchip);
    EXPECT_NE(hover_text(*dialect.analysis, {1, 3}).find("**CBLOCK** (directive) `[address]`"), std::string::npos);
    EXPECT_NE(hover_text(*dialect.analysis, {3, 2}).find("**SKPZ** (pseudo-instruction)"), std::string::npos);
    EXPECT_NE(hover_text(*dialect.analysis, {0, 2}).find("**LIST**"), std::string::npos);
    Opened hash("#define LED 1\n", SyntaxName::microchip);
    EXPECT_NE(hover_text(*hash.analysis, {0, 3}).find("**#define**"), std::string::npos);
    // In tarvek's syntax the words mean nothing.
    Opened tarvek(DIALECT_SOURCE, SyntaxName::tarvek);
    // With tarvek's syntax the hover, even if empty, must not mention CBLOCK.
    EXPECT_EQ(hover_text(*tarvek.analysis, {1, 3}).find("CBLOCK"), std::string::npos);
}

std::set<std::string> completion_labels(const Analysis& analysis, Position at) {
    std::set<std::string> labels;
    for (const json& item : completion(analysis, MAIN, at, {})) labels.insert(item["label"].get<std::string>());
    return labels;
}

TEST(SyntaxChoice, CompletionOffersTheWordsOfTheSyntax) {
    const std::string text = std::string(DIALECT_SOURCE) + "\t\n";
    Position at{4, 1};
    std::set<std::string> dialect = completion_labels(*Opened(text, SyntaxName::microchip).analysis, at);
    for (const char* word : {"CBLOCK", "__CONFIG", "#include", "SKPZ", "MOVFW", "BANKSEL", "UPPER", "movlw"})
        EXPECT_TRUE(dialect.count(word)) << word;
    for (const char* word : {"edata", "picid", "device", "endlocal", "chrval"})
        EXPECT_FALSE(dialect.count(word)) << word;
    std::set<std::string> tarvek = completion_labels(*Opened(text, SyntaxName::tarvek).analysis, at);
    for (const char* word : {"edata", "device", "movlw", "banksel"}) EXPECT_TRUE(tarvek.count(word)) << word;
    for (const char* word : {"CBLOCK", "SKPZ", "__CONFIG"}) EXPECT_FALSE(tarvek.count(word)) << word;
}

}  // namespace
}  // namespace tarvek::lsp
