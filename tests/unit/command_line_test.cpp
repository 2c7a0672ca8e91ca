// The command line: option errors with their messages, and the settings and
// file names that valid command lines produce.
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "codegen/devices.h"
#include "driver/driver.h"

namespace tarvek {
namespace {

const std::string USAGE =
    "Usage: tarvek [-o<objname>] [-l<listfile>] [-s] [-ihx8m/ihx16]\n"
    "              [-pic<device>] [-w[n]] <filename>\n";
std::string UNKNOWN(const std::string& option) { return "tarvek: unknown option '" + option + "'\n" + USAGE; }
const std::string BANNER_LINE = std::string(BANNER) + " (tarvek)\n";

struct Parsed {
    bool ok;
    std::string messages;
    Settings settings;
};

Parsed parse(const std::vector<std::string>& args) {
    std::FILE* err = std::tmpfile();
    Parsed result;
    result.ok = parse_command_line(args, result.settings, err);
    std::rewind(err);
    char buffer[1024];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, err)) > 0) result.messages.append(buffer, n);
    std::fclose(err);
    return result;
}

// Every way a command line is refused; none of them opens a file, so the
// whole program runs here and its exit status is checked too.
TEST(CommandLine, RefusedCommandLinesPrintTheirMessageAndExitWithOne) {
    struct Row {
        std::vector<std::string> args;
        std::string messages;
    };
    const Row rows[] = {
        {{}, USAGE},
        {{"-l", "-s"}, USAGE},        // only options
        {{"a.asm", "b.asm"}, USAGE},  // two file names
        // Options end at the file name: one after it is named.
        {{"a.asm", "-l"}, "tarvek: '-l' follows the file name 'a.asm': options go before the file name\n" + USAGE},
        {{"-Xgnu", "a", "-s"},
         "tarvek: error: '-s' follows the file name 'a': options go before the file name\n" + USAGE},
        {{"a", "b", "-l"}, "tarvek: '-l' follows the file name 'a': options go before the file name\n" + USAGE},
        {{"--", "a", "-l"}, USAGE},  // after --, -l is a second name
        {{"-o"}, "-o option requires a file name\n"},
        {{"-s", "-o"}, "-o option requires a file name\n"},
        {{"-o", "out.hex"}, USAGE},  // the name is consumed by -o
        {{"-pic16c99", "a"}, "Invalid device type 'pic16c99'\n"},
        {{"-PIC16C99", "a"}, "Invalid device type 'PIC16C99'\n"},
        {{"-picpic16f84", "a"}, "Invalid device type 'picpic16f84'\n"},  // the option's "pic" is the one prefix
        {{"-pic16c8", "a"}, "Invalid device type 'pic16c8' (did you mean PIC16C84 or PIC16C83?)\n"},  // no prefix match
        {{"-pic16c84ab", "a"}, "Invalid device type 'pic16c84ab' (did you mean PIC16C84A?)\n"},
        // Names one typing mistake away from a known one are offered.
        {{"-pic16f6288", "a"}, "Invalid device type 'pic16f6288' (did you mean PIC16F628, PIC16F628A or PIC16F688?)\n"},
        {{"-PIC16f628b", "a"}, "Invalid device type 'PIC16f628b' (did you mean PIC16F628 or PIC16F628A?)\n"},
        {{"-pic", "a"}, "Invalid device type 'pic'\n"},
        {{"-px16c84", "a"}, UNKNOWN("-px16c84")},
        {{"-p", "a"}, UNKNOWN("-p")},
        {{"-pi", "a"}, UNKNOWN("-pi")},
        {{"-O", "a"}, UNKNOWN("-O")},
        {{"-Ofoo", "a"}, UNKNOWN("-Ofoo")},
        {{"-L", "a"}, UNKNOWN("-L")},
        {{"-S", "a"}, UNKNOWN("-S")},
        {{"-V", "a"}, UNKNOWN("-V")},
        {{"-W", "a"}, UNKNOWN("-W")},
        {{"-ihx64", "a"}, UNKNOWN("-ihx64")},
        {{"-ihx3", "a"}, UNKNOWN("-ihx3")},
        {{"-ihx8", "a"}, UNKNOWN("-ihx8")},
        {{"-ihx8mx", "a"}, UNKNOWN("-ihx8mx")},
        {{"-I", "a"}, UNKNOWN("-I")},
        // gpasm's spellings get a hint at tarvek's.
        {{"-I", "inc", "a"}, "tarvek: unknown option '-I' (did you mean -Iinc?)\n" + USAGE},
        {{"-p16f877a", "a"}, "tarvek: unknown option '-p16f877a' (did you mean -pic16f877a?)\n" + USAGE},
        {{"-P16F84A", "a"}, "tarvek: unknown option '-P16F84A' (did you mean -pic16F84A?)\n" + USAGE},
        {{"-pp16f628a", "a"}, "tarvek: unknown option '-pp16f628a' (did you mean -pic16f628a?)\n" + USAGE},
        {{"-p", "16f628a", "a"}, "tarvek: unknown option '-p' (did you mean -pic16f628a?)\n" + USAGE},
        {{"-p", "pic16f628a", "a"}, "tarvek: unknown option '-p' (did you mean -pic16f628a?)\n" + USAGE},
        {{"-p16f999", "a"}, UNKNOWN("-p16f999")},  // no device of that name: no hint
        {{"-D", "SIM", "a"}, "tarvek: unknown option '-D' (did you mean -DSIM?)\n" + USAGE},
        {{"-D", "a"}, UNKNOWN("-D")},
        // -D takes a name and a number.
        {{"-D=5", "a"}, "tarvek: cannot define '=5': write -DNAME or -DNAME=NUMBER (12, 0x1F, 0b101)\n"},
        {{"-D1X", "a"}, "tarvek: cannot define '1X': write -DNAME or -DNAME=NUMBER (12, 0x1F, 0b101)\n"},
        {{"-DA-B", "a"}, "tarvek: cannot define 'A-B': write -DNAME or -DNAME=NUMBER (12, 0x1F, 0b101)\n"},
        {{"-DX=", "a"}, "tarvek: cannot define 'X=': write -DNAME or -DNAME=NUMBER (12, 0x1F, 0b101)\n"},
        {{"-DX=0x", "a"}, "tarvek: cannot define 'X=0x': write -DNAME or -DNAME=NUMBER (12, 0x1F, 0b101)\n"},
        {{"-DX=12h", "a"}, "tarvek: cannot define 'X=12h': write -DNAME or -DNAME=NUMBER (12, 0x1F, 0b101)\n"},
        {{"-DX= 1", "a"}, "tarvek: cannot define 'X= 1': write -DNAME or -DNAME=NUMBER (12, 0x1F, 0b101)\n"},
        {{"-DX=--1", "a"}, "tarvek: cannot define 'X=--1': write -DNAME or -DNAME=NUMBER (12, 0x1F, 0b101)\n"},
        {{"-DX=4294967296", "a"},
         "tarvek: cannot define 'X=4294967296': write -DNAME or -DNAME=NUMBER (12, 0x1F, 0b101)\n"},
        // Devices of cores tarvek does not assemble say so.
        {{"-pic18f452", "a"},
         "PIC18F452 is a PIC18, with 16-bit instruction words; tarvek assembles the PICs with "
         "12-bit and 14-bit instruction words that tarvek -devices lists\n"},
        {{"-picdspic33fj128gp802", "a"},
         "dsPIC33FJ128GP802 is a dsPIC, with 24-bit instruction words; tarvek assembles "
         "the PICs with 12-bit and 14-bit instruction words that tarvek -devices lists\n"},
        {{"-pic32mx250f128b", "a"},
         "PIC32MX250F128B is a PIC32, with 32-bit instruction words; tarvek assembles the PICs "
         "with 12-bit and 14-bit instruction words that tarvek -devices lists\n"},
        // The 16(L)F1458 is the one enhanced part whose facts gputils lacks.
        {{"-pic16lf1458", "a"},
         "PIC16LF1458 is an enhanced mid-range PIC, with 49 instructions; tarvek assembles the "
         "PICs with 12-bit and 14-bit instruction words that tarvek -devices lists\n"},
        {{"-pic16f18", "a"},
         "Invalid device type 'pic16f18' (did you mean PIC16F88 or PIC16F818?)\n"},  // too short for a 16F1xxx
        {{"-x", "a"}, UNKNOWN("-x")},
        {{"-v"}, BANNER_LINE + USAGE},  // the banner, then parsing goes on
        {{"-v", "-o"}, BANNER_LINE + "-o option requires a file name\n"},
        {{"-v", "-v", "-q"}, BANNER_LINE + BANNER_LINE + UNKNOWN("-q")},
        {{"--"}, USAGE},  // -- ends the options, no name follows
        {{"-", "a", "b"}, USAGE},
        {{"-Xvc", "a"}, UNKNOWN("-Xvc")},
        {{"-X", "a"}, UNKNOWN("-X")},
        {{"-xgnu", "a"}, UNKNOWN("-xgnu")},
        // With -Xgnu, wherever it stands among the options, option errors are
        // marked as errors for tools.
        {{"-Xgnu", "-q", "a"}, "tarvek: error: unknown option '-q'\n" + USAGE},
        {{"-q", "-Xgnu", "a"}, "tarvek: error: unknown option '-q'\n" + USAGE},
        {{"-Xgnu", "-o"}, "tarvek: error: -o option requires a file name\n"},
        {{"-Xgnu", "-pic16c99", "a"}, "tarvek: error: Invalid device type 'pic16c99'\n"},
        {{"-Xgnu"}, USAGE},
        {{"--", "-Xgnu", "-q"}, USAGE},  // after --, -Xgnu is a file name
        // An argument of a megabyte is echoed cut, with "...": 256 bytes at most.
        {{"-q" + std::string(1 << 20, 'x'), "a"}, UNKNOWN("-q" + std::string(251, 'x') + "...")},
        {{"-pic" + std::string(1 << 20, '9'), "a"}, "Invalid device type 'pic" + std::string(250, '9') + "...'\n"},
    };
    for (const Row& row : rows) {
        std::string shown;
        for (const std::string& a : row.args) shown += "[" + a + "]";
        std::FILE* err = std::tmpfile();
        int status = run_tarvek(row.args, err);
        std::rewind(err);
        std::string messages;
        char buffer[1024];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, err)) > 0) messages.append(buffer, n);
        std::fclose(err);
        EXPECT_EQ(status, 1) << shown;
        EXPECT_EQ(messages, row.messages) << shown;
    }
}

TEST(CommandLine, DerivesSourceObjectAndListingNames) {
    struct Row {
        std::vector<std::string> args;
        std::string source, object, listing;  // listing empty: none requested
    };
    const Row rows[] = {
        {{"prog"}, "prog.asm", "prog.hex", ""},
        {{"-l", "prog"}, "prog.asm", "prog.hex", "prog.lst"},
        {{"-l", "prog.src"}, "prog.src", "prog.hex", "prog.lst"},
        // The extension is that of the last component: the last dot there is
        // replaced, a dot in a folder's name is not.
        {{"-l", "./a.asm"}, "./a.asm", "./a.hex", "./a.lst"},
        {{"-l", "./a"}, "./a.asm", "./a.hex", "./a.lst"},
        {{"-l", "a.b.asm"}, "a.b.asm", "a.b.hex", "a.b.lst"},
        {{"-l", "dir.x/prog"}, "dir.x/prog.asm", "dir.x/prog.hex", "dir.x/prog.lst"},
        {{"-l", "v1.2/blink.asm"}, "v1.2/blink.asm", "v1.2/blink.hex", "v1.2/blink.lst"},
        {{"-l", "x.103_v-1.0.asm"}, "x.103_v-1.0.asm", "x.103_v-1.0.hex", "x.103_v-1.0.lst"},
        {{"-l", "../up/prog"}, "../up/prog.asm", "../up/prog.hex", "../up/prog.lst"},
        {{"-l", "d.x/a.b"}, "d.x/a.b", "d.x/a.hex", "d.x/a.lst"},
        {{"-ofoo", "prog"}, "prog.asm", "foo.hex", ""},
        {{"-ofoo.obj", "prog"}, "prog.asm", "foo.obj", ""},
        {{"-o", "foo", "prog"}, "prog.asm", "foo.hex", ""},
        {{"-o", "-x", "prog"}, "prog.asm", "-x.hex", ""},            // the next argument, whatever it is
        {{"-o", "d.x/obj", "prog"}, "prog.asm", "d.x/obj.hex", ""},  // -o's name: its last component decides
        {{"-o", "d.x/obj.bin", "prog"}, "prog.asm", "d.x/obj.bin", ""},
        {{"-o", "./foo", "prog"}, "prog.asm", "./foo.hex", ""},
        {{"-lfoo", "prog"}, "prog.asm", "prog.hex", "foo"},  // used as written
        {{"-l", "-lfoo", "prog"}, "prog.asm", "prog.hex", "foo"},
        {{"-lfoo", "-l", "prog"}, "prog.asm", "prog.hex", "prog.lst"},
        {{"-ofoo", "-obar", "prog"}, "prog.asm", "bar.hex", ""},
        {{"--", "-odd.asm"}, "-odd.asm", "-odd.hex", ""},
        {{"-", "-odd"}, "-odd.asm", "-odd.hex", ""},
        {{"--anything", "-l"}, "-l.asm", "-l.hex", ""},
        {{"-l", "--", "--"}, "--.asm", "--.hex", "--.lst"},
        {{"."}, ".", ".hex", ""},
    };
    for (const Row& row : rows) {
        std::string shown;
        for (const std::string& a : row.args) shown += "[" + a + "]";
        Parsed p = parse(row.args);
        ASSERT_TRUE(p.ok) << shown << p.messages;
        EXPECT_EQ(p.messages, "") << shown;
        EXPECT_EQ(p.settings.source_name, row.source) << shown;
        EXPECT_EQ(p.settings.object_name, row.object) << shown;
        EXPECT_EQ(p.settings.listing_requested, !row.listing.empty()) << shown;
        if (!row.listing.empty()) {
            EXPECT_EQ(p.settings.listing_name, row.listing) << shown;
        }
    }
}

TEST(CommandLine, SourceNameIsCutTo255Characters) {
    Parsed p = parse({std::string(300, 'n')});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.settings.source_name, std::string(255, 'n') + ".asm");
    EXPECT_EQ(p.settings.object_name, std::string(255, 'n') + ".hex");
}

TEST(CommandLine, SetsFormatDeviceSymbolTableAndWarningLevel) {
    struct Row {
        std::vector<std::string> args;
        HexFormat format;
        const char* device;  // null: none selected
        bool symtab;
        int warning_level;
    };
    const Row rows[] = {
        {{"a"}, HEX_INHX8M, nullptr, false, 0},
        {{"-ihx16", "a"}, HEX_INHX16, nullptr, false, 0},
        {{"-IHX16", "a"}, HEX_INHX16, nullptr, false, 0},
        {{"-ihx16", "-IHX8M", "a"}, HEX_INHX8M, nullptr, false, 0},
        {{"-Ihx8m", "a"}, HEX_INHX8M, nullptr, false, 0},
        {{"-ihx32", "a"}, HEX_INHX32, nullptr, false, 0},
        {{"-IHX32", "-ihx16", "a"}, HEX_INHX16, nullptr, false, 0},
        {{"-ihx16", "-ihx32", "a"}, HEX_INHX32, nullptr, false, 0},
        {{"-pic16c84", "a"}, HEX_INHX8M, "16C84", false, 0},
        {{"-PIC16C84", "a"}, HEX_INHX8M, "16C84", false, 0},
        {{"-Pic16C84", "a"}, HEX_INHX8M, "16C84", false, 0},
        {{"-pIC16c84a", "a"}, HEX_INHX8M, "16C84A", false, 0},
        {{"-pic12c508", "-pic14000", "a"}, HEX_INHX8M, "14000", false, 0},  // the later one wins
        {{"-s", "a"}, HEX_INHX8M, nullptr, true, 0},
        {{"-symbols", "a"}, HEX_INHX8M, nullptr, true, 0},
        {{"-w", "a"}, HEX_INHX8M, nullptr, false, 1},
        {{"-w0", "a"}, HEX_INHX8M, nullptr, false, 0},
        {{"-w2", "a"}, HEX_INHX8M, nullptr, false, 2},
        {{"-w12x", "a"}, HEX_INHX8M, nullptr, false, 12},
        {{"-w-3", "a"}, HEX_INHX8M, nullptr, false, -3},
        {{"-w+4", "a"}, HEX_INHX8M, nullptr, false, 4},
        {{"-w 5", "a"}, HEX_INHX8M, nullptr, false, 5},
        {{"-wx", "a"}, HEX_INHX8M, nullptr, false, 0},
        {{"-w2", "-w", "a"}, HEX_INHX8M, nullptr, false, 1},
    };
    for (const Row& row : rows) {
        std::string shown;
        for (const std::string& a : row.args) shown += "[" + a + "]";
        Parsed p = parse(row.args);
        ASSERT_TRUE(p.ok) << shown << p.messages;
        EXPECT_EQ(p.settings.hex_format, row.format) << shown;
        EXPECT_EQ(p.settings.symtab_requested, row.symtab) << shown;
        EXPECT_EQ(p.settings.warning_level, row.warning_level) << shown;
        if (row.device) {
            ASSERT_NE(p.settings.current_device, nullptr) << shown;
            EXPECT_STREQ(p.settings.current_device->name, row.device) << shown;
        } else {
            EXPECT_EQ(p.settings.current_device, nullptr) << shown;
        }
    }
}

// -DNAME is 1; -DNAME=VALUE the number, decimal, 0x or 0b, with a minus
// sign, cut to 32 bits as the language's numbers are; a later -D of a name
// replaces the earlier one.
TEST(CommandLine, DefinitionsTakeANameAndANumber) {
    Parsed p = parse({"-DSIM", "-D_x.y=0x1F", "-DB=0b101", "-DN=-2", "-DBIG=0xFFFFFFFF", "-DSIM=7", "prog"});
    ASSERT_TRUE(p.ok) << p.messages;
    std::vector<std::pair<std::string, std::int32_t>> got;
    for (const Settings::Definition& d : p.settings.definitions) got.emplace_back(d.name, d.value);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::int32_t>>{
                       {"_x.y", 31}, {"B", 5}, {"N", -2}, {"BIG", -1}, {"SIM", 7}}));
}

// --help and --version print on standard output, and exit with 0.
TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-l", "--help", "prog"}, {"--version"}, {"--version", "--help"}}) {
        std::FILE* err = std::tmpfile();
        std::FILE* out = std::tmpfile();
        EXPECT_EQ(run_tarvek(args, err, out), 0);
        EXPECT_EQ(std::ftell(err), 0L);
        std::rewind(out);
        char buffer[8192];
        std::string printed(buffer, std::fread(buffer, 1, sizeof buffer, out));
        std::fclose(err);
        std::fclose(out);
        if (args[0] == "--version")
            EXPECT_EQ(printed, BANNER_LINE);
        else
            EXPECT_EQ(printed.rfind("Usage: tarvek [options] <filename>\n", 0), 0u) << printed;
    }
}

TEST(CommandLine, BannerDoesNotStopParsing) {
    Parsed p = parse({"-v", "-ofoo", "prog"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.messages, BANNER_LINE);
    EXPECT_EQ(p.settings.object_name, "foo.hex");
}

// The listing header's date: the 24-character asctime layout and its line
// feed, the day of the month padded with a blank.
TEST(CommandLine, DateTextHasTheAsctimeLayout) {
    std::string date = local_date_text();
    EXPECT_EQ(date.size(), 25u) << date;
    EXPECT_TRUE(std::regex_match(date, std::regex("(Sun|Mon|Tue|Wed|Thu|Fri|Sat) "
                                                  "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                                  "[ 123][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}\n")))
        << date;
}

}  // namespace
}  // namespace tarvek

namespace tarvek {
namespace {

// -devices lists every known device on standard output, the first table's
// with their CONFIG keywords, the flash parts with field names, and exits.
TEST(CommandLine, DevicesListsEveryKnownDevice) {
    std::FILE* err = std::tmpfile();
    std::FILE* out = std::tmpfile();
    EXPECT_EQ(run_tarvek({"-devices"}, err, out), 0);
    std::rewind(out);
    std::string listed;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0) listed.append(buffer, n);
    EXPECT_EQ(std::ftell(err), 0L);
    std::fclose(err);
    std::fclose(out);
    int lines = 0;
    for (char c : listed) lines += c == '\n';
    EXPECT_EQ(lines, 1 + DEVICE_COUNT + FLASH_DEVICE_COUNT + ENHANCED_DEVICE_COUNT);
    for (const char* line : {"\nPIC16F84       14-bit     1024      64  keywords\n",
                             "\nPIC16F628A     14-bit     2048     128  field names\n",
                             "\nPIC10F200      12-bit      256       0  field names\n",
                             "\nrfPIC12F675F   14-bit     1024     128  field names\n"})
        EXPECT_NE(listed.find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace tarvek

namespace tarvek {
namespace {

// -g names the debug file after the object file, with the extension .cod.
TEST(CommandLine, DebugFileIsNamedAfterTheObjectFile) {
    struct Row {
        std::vector<std::string> args;
        std::string debug;
    };
    const Row rows[] = {
        {{"-g", "prog"}, "prog.cod"},
        {{"-g", "-ofoo", "prog"}, "foo.cod"},
        {{"-g", "-odir/firmware.hex", "prog"}, "dir/firmware.cod"},
        {{"-g", "a.b.asm"}, "a.b.cod"},  // the object file is a.b.hex
        {{"-g", "dir.x/prog"}, "dir.x/prog.cod"},
        {{"-g", "-odir.x/firmware", "prog"}, "dir.x/firmware.cod"},
        {{"prog"}, ""},
    };
    for (const Row& row : rows) {
        Settings settings;
        std::FILE* err = std::tmpfile();
        EXPECT_TRUE(parse_command_line(row.args, settings, err));
        std::fclose(err);
        EXPECT_EQ(settings.debug_name, row.debug) << row.args.back();
        EXPECT_EQ(settings.debug_requested, !row.debug.empty());
    }
}

}  // namespace
}  // namespace tarvek
