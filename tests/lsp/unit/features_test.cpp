// The language features over in-memory files: go to definition, references,
// hover, completion and the outline, each a table of sources with the
// cursor marked `^` and the places an answer names marked [[so]].
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "codegen/devices.h"
#include "lsp/analysis.h"
#include "lsp/documents.h"
#include "lsp/features.h"
#include "lsp/text_map.h"

namespace tarvek::lsp {
namespace {

// Every path the tests use is in memory under /mem; only MAIN is analysed, and DEFS exists only
// for rows that give it a text.
const char* const MAIN = "/mem/main.asm";
const char* const DEFS = "/mem/defs.inc";

// Keeps what follows the last '/'; with no '/' at all, rfind gives npos and npos + 1 wraps to 0,
// so the whole string is kept.
std::string file_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string place(const std::string& path, Position start, Position end) {
    std::ostringstream out;
    out << file_name(path) << " " << start.line << ":" << start.character << "-" << end.line << ":" << end.character;
    return out.str();
}

// Reads a protocol Location; at() throws on a missing key, and the uri must convert to a local
// path, since the result is dereferenced unchecked.
std::string place(const json& location) {
    const json& range = location.at("range");
    auto position = [](const json& p) { return Position{p.at("line").get<int>(), p.at("character").get<int>()}; };
    return place(*uri_to_path(location.at("uri").get<std::string>()), position(range.at("start")),
                 position(range.at("end")));
}

// A source with its marks taken out: where the cursor is, and the places
// marked, as place() writes them.
struct Marked {
    std::string text;
    // Stays {-1, -1} when a source has no '^'; the outline rows have none and never read it.
    Position cursor{-1, -1};
    std::vector<std::string> places;
};

// Walks the annotated text once, copying every character that is not a mark, so a mark's position
// is wherever the copied text has reached. For "        goto    st^art" the cursor lands at
// character 18, the two letters before it being already copied.
Marked take_marks(const std::string& path, const std::string& annotated) {
    Marked out;
    // Marks do not nest: a second "[[" before its "]]" replaces this start, and a "]]" with no
    // "[[" before it closes a place from {-1, -1}.
    Position open{-1, -1};
    int line = 0;
    std::size_t line_start = 0;
    // Counts UTF-16 code units from the line's start to the end of the text copied so far, so
    // columns after é or an emoji are in the protocol's units rather than bytes.
    auto here = [&] { return Position{line, utf16_length(std::string_view(out.text).substr(line_start))}; };
    for (std::size_t i = 0; i < annotated.size(); i++) {
        if (annotated[i] == '^') {
            out.cursor = here();
        } else if (annotated.compare(i, 2, "[[") == 0) {
            open = here();
            // Skips the second bracket; the loop's own increment skips the first.
            i++;
        } else if (annotated.compare(i, 2, "]]") == 0) {
            out.places.push_back(place(path, open, here()));
            i++;
        } else {
            out.text += annotated[i];
            // After a line feed the column is measured from the next character, which is where the
            // new line starts in the copied text.
            if (annotated[i] == '\n') {
                line++;
                line_start = out.text.size();
            }
        }
    }
    return out;
}

// Code starts at address 0: main.asm begins with an ORG the rows leave out,
// and its line numbers in the rows are counted after it.
const char* const PROLOGUE = "        org     0\n";

// main.asm and, when given, defs.inc, open in the editor and analysed on
// the device the editor's settings name; the cursor is in main.asm.
struct OpenFiles {
    // defs stays empty when a row gives no defs text, so marked() adds nothing from it.
    Marked main, defs;
    DocumentStore documents;
    std::unique_ptr<Analysis> analysis;

    // Order matters: both files must be in the store before analyze_document, which reads the
    // included file from the same store. Leaving defs.inc unopened is how a row makes its INCLUDE
    // find nothing.
    OpenFiles(const char* main_text, const char* defs_text, const char* device = "16F628A") {
        main = take_marks(MAIN, PROLOGUE + std::string(main_text));
        documents.open(MAIN, path_to_uri(MAIN), main.text, 1);
        if (defs_text) {
            defs = take_marks(DEFS, defs_text);
            documents.open(DEFS, path_to_uri(DEFS), defs.text, 1);
        }
        AnalysisSettings settings;
        settings.device = find_device_named(device);
        analysis = analyze_document(MAIN, documents, settings);
    }
    // main.asm's places come before defs.inc's; only Definition relies on an order, and it allows
    // one place at most.
    std::vector<std::string> marked() const {
        std::vector<std::string> all = main.places;
        all.insert(all.end(), defs.places.begin(), defs.places.end());
        return all;
    }
};

// An empty list handed to hover and completion, so their answers come from the open documents and
// the device alone.
const std::vector<std::string> NO_DIRS;

// A row marks at most one place, the definition expected; a row with no mark expects no answer at
// all.
TEST(Features, Definition) {
    struct Row {
        const char* what;
        const char* main;
        const char* defs;  // null: no such file
    } rows[] = {
        {"a label", "[[start]]   nop\n        goto    st^art\n", nullptr},
        {"a label used before it", "        goto    f^ar\n[[far]]     nop\n", nullptr},
        {"an EQU", "[[count]]   equ     0x20\n        movwf   ^count\n", nullptr},
        {"the SET in force", "speed   set     1\n[[speed]]   set     2\n        movlw   spee^d\n", nullptr},
        {"the SET a SET reads", "[[speed]]   set     1\nspeed   set     ^speed + 1\n", nullptr},
        {"a macro in the included file", "        include \"defs.inc\"\n        tw^ice\n",
         "[[twice]]   macro\n        nop\n        endm\n"},
        {"a name the included file defines", "        include \"defs.inc\"\n        movwf   count^\n",
         "[[count]]   equ     0x20\n"},
        {"the included file, at its start", "        include \"de^fs.inc\"\n", "[[]]count   equ     0x20\n"},
        {"a local name in its own block",
         "one:    local\n=loop   goto    =loop\n        endlocal\ntwo:    local\n=[[loop]]   goto    =lo^op\n        "
         "endlocal\n",
         nullptr},
        {"a local name, the cursor just after it", "two:    local\n=[[loop]]   goto    =loop^\n        endlocal\n",
         nullptr},
        {"a name in a macro body: its global definition",
         "twice   macro\n        incf    co^unt, F\n        endm\n[[count]]   equ     0x20\n", nullptr},
        // Nothing to go to.
        {"a mnemonic", "        n^op\n", nullptr},
        {"an undefined name", "        goto    nowh^ere\n", nullptr},
        {"an INCLUDE that found no file", "        include \"miss^ing.inc\"\n", nullptr},
        {"the register file built into tarvek", "        include \"p16f62^8a.inc\"\n", nullptr},
        {"white space", "count   equ     0x20\n  ^      movwf   count\n", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        OpenFiles files(row.main, row.defs);
        json found = find_definition(*files.analysis, MAIN, files.main.cursor);
        std::vector<std::string> marked = files.marked();
        // More than one mark is a mistake in the table, not in the code under test, so the row
        // stops here.
        ASSERT_LE(marked.size(), 1u);
        if (marked.empty()) {
            EXPECT_TRUE(found.is_null()) << found.dump();
            continue;
        }
        // A null answer is written as "null" rather than passed to place(), which would throw, so
        // the failure shows what was expected.
        EXPECT_EQ(found.is_null() ? "null" : place(found), marked[0]);
    }
}

// The order of the answer is not part of the contract, so both lists are sorted before comparing;
// declaration asks for the definitions along with the uses.
TEST(Features, References) {
    struct Row {
        const char* what;
        const char* main;
        const char* defs;
        // When false, a mark on the defining occurrence would be wrong: the "its uses only" row
        // leaves the definition unmarked.
        bool declaration;  // the definitions too
    } rows[] = {
        {"an EQU, from its definition",
         "[[co^unt]]   equ     0x20\n        movwf   [[count]]\n        decfsz  [[count]], F\n", nullptr, true},
        {"an EQU, its uses only", "co^unt   equ     0x20\n        movwf   [[count]]\n        decfsz  [[count]], F\n",
         nullptr, false},
        {"a label used before it", "        goto    [[far]]\n[[f^ar]]     goto    [[far]]\n", nullptr, true},
        {"every SET of one name",
         "[[speed]]   set     1\n[[speed]]   set     [[speed]] + 1\n        movlw   [[sp^eed]]\n", nullptr, true},
        {"uses in the included file",
         "[[count]]   equ     0x20\n        include \"defs.inc\"\n        movwf   [[cou^nt]]\n",
         "        clrf    [[count]]\n", true},
        {"a local name: its own block's",
         "one:    local\n=loop   goto    =loop\n        endlocal\ntwo:    local\n=[[loop]]   goto    =[[lo^op]]\n      "
         "  endlocal\n",
         nullptr, true},
        // é is two bytes and one code unit, the emoji four bytes and two.
        {"after characters of several bytes",
         "[[count]]   equ     0x20\n        retlw   \"\xc3\xa9\xf0\x9f\x98\x80\", [[cou^nt]]\n", nullptr, true},
        {"an undefined name: its uses", "        goto    [[nowh^ere]]\n        call    [[nowhere]]\n", nullptr, true},
        {"a mnemonic", "count   equ     0x20\n        mov^wf   count\n", nullptr, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        OpenFiles files(row.main, row.defs);
        json found = find_references(*files.analysis, MAIN, files.main.cursor, row.declaration);
        std::vector<std::string> places;
        for (const json& location : found) places.push_back(place(location));
        std::vector<std::string> marked = files.marked();
        std::sort(places.begin(), places.end());
        std::sort(marked.begin(), marked.end());
        EXPECT_EQ(places, marked);
    }
}

// A row passes when its text occurs anywhere in the hover, so it pins down one part of the answer
// rather than all of it.
TEST(Features, Hover) {
    struct Row {
        const char* main;
        const char* defs;
        const char* shows;  // a part of the text; "" when there is none
        // Rows with three initialisers take this default; only the rows naming another device
        // change it.
        const char* device = "16F628A";
    } rows[] = {
        {"count   equ     0x20\n        movwf   cou^nt\n", nullptr, "**count** (equ) = 0x20 (32)"},
        {"speed   set     1\nspeed   set     2\n        movlw   ^speed\n", nullptr, "**speed** (set) = 0x2 (2)"},
        {"        org     5\nstart   nop\n        goto    start^\n", nullptr, "**start** (label) = 0x5 (5)"},
        {"one:    local\n=loop   goto    =lo^op\n        endlocal\n", nullptr, "**loop** (label, local) = 0x0 (0)"},
        {"        include \"defs.inc\"\n        tw^ice\n", "twice   macro\n        nop\n        endm\n",
         "macro **twice**"},
        // A name of the device's register file, whether the source includes
        // it or not.
        {"        include \"p16f628a.inc\"\n        clrf    TR^ISB\n", nullptr, "register 0x86, bank 1"},
        {"        clrf    TR^ISB\n", nullptr, "**TRISB**: register 0x86, bank 1 (from the device's register file)"},
        {"        bsf     STATUS, R^P0\n", nullptr, "**RP0**: bit 5 of STATUS (from the device's register file)"},
        {"        mo^vwf   0x20\n", nullptr,
         "**movwf** (14-bit core)\n\noperands: f   (register)\n\nencoding: `00 0000 1fff ffff`"},
        {"        mo^vwf   0x10\n", nullptr,
         "**movwf** (12-bit core)\n\noperands: f   (register)\n\nencoding: `0000 001f ffff`", "16C57"},
        // The enhanced core's own instructions, and its registers.
        {"        mo^viw   ++FSR0\n", nullptr,
         "**moviw** (enhanced 14-bit core)\n\noperands: ++FSRn, --FSRn, FSRn++, FSRn--, or k[FSRn]", "16F1827"},
        {"        mo^viw   ++FSR0\n", nullptr, "encoding: `00 0000 0001 0nmm`, k[FSRn]: `11 1111 0nkk kkkk`",
         "16F1827"},
        {"        br^a     $\n", nullptr, "encoding: `11 001k kkkk kkkk`", "16F1827"},
        {"        clrf    BS^R\n", nullptr, "**BSR**: register 0x08, bank 0", "16F1827"},
        {"        include \"de^fs.inc\"\n", "\n", "INCLUDE file `/mem/defs.inc`"},
        {"        include \"miss^ing.inc\"\n", nullptr, "INCLUDE file not found"},
        {"        include \"p16f62^8a.inc\"\n", nullptr,
         "INCLUDE file `p16f628a.inc`, the register file built into tarvek"},
        // The statement gives a word its meaning before any symbol does.
        {"FOSC    equ     1\n        config  FO^SC=HS\n", nullptr, "**FOSC**: CONFIG field of PIC16F628A"},
        {"        pagesel^ far\nfar     nop\n", nullptr, "PIC16F628A: 1 page of 2048 words"},
        {"        goto    nowh^ere\n", nullptr, ""},
        {"   ^     nop\n", nullptr, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.main);
        OpenFiles files(row.main, row.defs, row.device);
        json found = hover(*files.analysis, MAIN, files.main.cursor, NO_DIRS);
        // An empty expectation means the hover must be null, not an empty text.
        if (*row.shows == '\0') {
            EXPECT_TRUE(found.is_null()) << found.dump();
            continue;
        }
        ASSERT_FALSE(found.is_null());
        // The contents must be a MarkupContent of kind markdown, since the expected texts carry
        // markdown emphasis and code spans.
        EXPECT_EQ(found["contents"]["kind"], "markdown");
        std::string text = found["contents"]["value"].get<std::string>();
        EXPECT_NE(text.find(row.shows), std::string::npos) << text;
    }
}

// Splits on any run of white space; an empty list gives no words, so a row with "" checks nothing
// there.
std::vector<std::string> words(const char* list) {
    std::vector<std::string> out;
    std::istringstream in(list);
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

// A word with a colon is matched against label and detail together, with spaces in the detail
// turned to underscores: "TRISB:register_0x86,_bank_1" matches the label TRISB with detail
// "register 0x86, bank 1".
TEST(Features, Completion) {
    struct Row {
        const char* what;
        const char* main;
        const char* offered;  // labels, each "label" or "label:detail"
        const char* not_offered;
        // Together with the check that each offered word is present, equal counts mean the items
        // are exactly the offered words, provided the words are distinct.
        bool only;  // the offered are all there is
        const char* device = "16F628A";
    } rows[] = {
        {"instructions, directives, functions, names, registers",
         "count   equ     0x20\nspeed   set     3\ntwice   macro\n        endm\nstart   nop\n        ^\n",
         "movlw:instruction include:directive endlocal:directive banksel:directive high:function defined:function "
         "count:equ_0x20 speed:set_0x3 start:label_0x0 twice:macro TRISB:register_0x86,_bank_1 RP0:bit_5_of_STATUS",
         "", false},
        {"a local name only in its block", "one:    local\n=loop   goto    =loop\n        endlocal\n        ^\n",
         "movlw one", "loop", false},
        {"a local name in its block", "one:    local\n=loop   goto    =loop\n  ^\n        endlocal\n", "one loop", "",
         false},
        {"not the local names of another block",
         "one:    local\n=first  goto    =first\n        endlocal\ntwo:    local\n=second goto    =second\n  ^\n       "
         " endlocal\n",
         "second", "first", false},
        {"nothing in a comment", "        nop     ; mo^\n", "", "", true},
        {"the device's CONFIG fields", "        config  ^\n", "FOSC WDTE PWRTE MCLRE BOREN LVP CPD CP", "movlw HS",
         false},
        {"the fields after a comma", "        config  FOSC=HS, ^\n",
         "FOSC:CONFIG_field:_LP,_XT,_HS,_ECIO,_INTOSCIO,_INTOSCCLK,_EXTRCIO,_EXTRCCLK WDTE", "HS", false},
        {"a field's settings", "        config  WDTE=^\n", "ON:WDTE=ON OFF:WDTE=OFF", "", true},
        {"a field's settings, any letter case", "        CONFIG  wdte = ^\n", "ON OFF", "", true},
        {"no fields on a device with keywords", "        config  ^\n", "", "", true, "16C84"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        OpenFiles files(row.main, nullptr, row.device);
        json items = completion(*files.analysis, MAIN, files.main.cursor, NO_DIRS);
        std::vector<std::string> labels, details;
        for (const json& item : items) {
            labels.push_back(item["label"].get<std::string>());
            // An item without a detail is compared as "label:", so a word with a colon never
            // matches it by accident.
            std::string detail = item.value("detail", "");
            std::replace(detail.begin(), detail.end(), ' ', '_');
            details.push_back(labels.back() + ":" + detail);
        }
        std::vector<std::string> offered = words(row.offered);
        for (const std::string& word : offered) {
            // A bare word is looked up among the labels alone, so any detail is accepted for it.
            const std::vector<std::string>& among = word.find(':') == std::string::npos ? labels : details;
            EXPECT_NE(std::find(among.begin(), among.end(), word), among.end()) << word;
        }
        // Words that must be absent are checked against labels only; "HS" missing means no setting
        // is offered where field names belong.
        for (const std::string& word : words(row.not_offered))
            EXPECT_EQ(std::find(labels.begin(), labels.end(), word), labels.end()) << word;
        // Rows without "only" allow any further items, since the full list holds every instruction
        // and register of the device.
        if (row.only) {
            EXPECT_EQ(labels.size(), offered.size());
        }
    }
}

// The outline as text: one entry per symbol, "name (detail) lines first-last"
// (counted after the prologue), the children of a LOCAL block in braces after
// it. A LOCAL block's detail names its line as an editor shows it: from 1,
// the prologue included.
std::string outline(const json& symbols) {
    // Entries join with "; " and nothing precedes the first, so a document with no symbols gives
    // "", as the last row expects.
    std::string out;
    for (const json& symbol : symbols) {
        if (!out.empty()) out += "; ";
        out += symbol["name"].get<std::string>() + " (" + symbol["detail"].get<std::string>() + ") lines " +
               std::to_string(symbol["range"]["start"]["line"].get<int>() - 1) + "-" +
               std::to_string(symbol["range"]["end"]["line"].get<int>() - 1);
        // Recurses into the children; a LOCAL block with an empty children array still writes
        // "{}", which tells it from a symbol that has no children key.
        if (symbol.contains("children")) out += " {" + outline(symbol["children"]) + "}";
    }
    return out;
}

// The whole outline is compared as one string, so order, details and nesting all count.
TEST(Features, DocumentSymbols) {
    struct Row {
        const char* main;
        const char* defs;
        const char* outline;
    } rows[] = {
        {"count   equ     0x20\nspeed   set     1\nspeed   set     2\nstart   nop\n", nullptr,
         "count (equ 0x20) lines 0-0; speed (set 0x1) lines 1-1; start (label 0x0) lines 3-3"},
        {"twice   macro\n        nop\n        endm\n        twice\n", nullptr, "twice (macro) lines 0-2"},
        {"        nop\ndelay:  local\n=loop   goto    =loop\n        endlocal\n", nullptr,
         "delay (label 0x1) lines 1-1; LOCAL (line 3) lines 1-3 {=loop (label 0x1) lines 2-2}"},
        // A block left open runs to the end of the file.
        {"        local\nlast    nop\n", nullptr, "LOCAL (line 2) lines 0-2 {}; last (label 0x0) lines 1-1"},
        // Only what the document itself defines.
        {"        include \"defs.inc\"\nmine    nop\n", "theirs  equ     1\n", "mine (label 0x0) lines 1-1"},
        {"; nothing\n", nullptr, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.main);
        OpenFiles files(row.main, row.defs);
        // MAIN alone is outlined; the included file's names are left out even when it is open.
        EXPECT_EQ(outline(document_symbols(*files.analysis, MAIN)), row.outline);
    }
}

}  // namespace
}  // namespace tarvek::lsp
