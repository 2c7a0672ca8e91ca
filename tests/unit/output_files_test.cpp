// The files a run writes: the object file replaced whole or not at all,
// also when two runs write it at once, through links, onto devices; the
// listing's write errors; outputs that would overwrite an input.
#include "output/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "scratch_dir.h"
#include "test_support.h"

namespace tarvek {
namespace {

namespace fs = std::filesystem;

const std::string PROGRAM = "        device pic16f84\n        org 0\n        movlw 7\n";
const std::string PROGRAM_HEX = ":020000000730C7\n:00000001FF\n";

bool is_link(const fs::path& p) { return fs::is_symlink(fs::symlink_status(p)); }

// A temporary name that is taken, by a file or by a link planted there, is
// never opened: the next name is tried, and what the links lead to stays
// as it was.
TEST(OutputFiles, NamesTakenByLinksAreSkipped) {
    test::ScratchDir dir;
    dir.write("victim", "precious\n");
    fs::create_symlink("victim", dir / "planted0");
    fs::create_symlink("absent", dir / "planted1");  // a dangling link would create its target
    fs::create_symlink("out.hex", dir / "planted2");
    dir.write("planted3", "a file\n");
    const std::vector<std::string> candidates = {"planted0", "planted1", "planted2", "planted3", "fresh"};
    std::size_t next = 0;
    auto names = [&] { return (dir / candidates[next++]).filename().string(); };

    FileReplacement file;
    std::string target = (dir / "out.hex").string();
    ASSERT_TRUE(file.begin(target, names));
    EXPECT_EQ(next, candidates.size());
    ASSERT_TRUE(file.write("content\n"));
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(test::slurp(dir / "out.hex"), "content\n");
    EXPECT_EQ(test::slurp(dir / "victim"), "precious\n");
    EXPECT_EQ(test::slurp(dir / "planted3"), "a file\n");
    EXPECT_TRUE(is_link(dir / "planted0") && is_link(dir / "planted1") && is_link(dir / "planted2"));
    EXPECT_EQ(dir.names(),
              (std::vector<std::string>{"out.hex", "planted0", "planted1", "planted2", "planted3", "victim"}));

    // Every name taken: the file can't be created, and nothing changes.
    next = 0;
    auto taken = [&] { return candidates[next++ % 4]; };
    FileReplacement refused;
    EXPECT_FALSE(refused.begin(target, taken));
    EXPECT_EQ(test::slurp(dir / "out.hex"), "content\n");
    EXPECT_EQ(test::slurp(dir / "victim"), "precious\n");
    EXPECT_FALSE(fs::exists(dir / "absent"));
}

// Temporary names are fresh in every run: no two of many agree.
TEST(OutputFiles, TemporaryNamesDiffer) {
    std::set<std::string> names;
    for (int i = 0; i < 10000; i++) names.insert(FileReplacement::random_name());
    EXPECT_EQ(names.size(), 10000u);
}

// A file discarded before its commit, or dropped with a fatal error, leaves
// neither a temporary file nor a changed target.
TEST(OutputFiles, AnUncommittedFileLeavesNothing) {
    test::ScratchDir dir;
    dir.write("out.hex", "old\n");
    {
        FileReplacement file;
        ASSERT_TRUE(file.begin((dir / "out.hex").string()));
        ASSERT_TRUE(file.write("new\n"));
        EXPECT_EQ(dir.names().size(), 2u);  // the target and the temporary file
    }
    EXPECT_EQ(dir.names(), std::vector<std::string>{"out.hex"});
    EXPECT_EQ(test::slurp(dir / "out.hex"), "old\n");
}

// The fixed temporary name of earlier versions, planted as a link, is not
// followed either.
TEST(OutputFiles, TheObjectFileIsNotWrittenThroughAPlantedLink) {
    test::ScratchDir dir;
    dir.write("t.asm", PROGRAM);
    dir.write("victim", "precious\n");
    fs::create_symlink("victim", dir / "t.hex.tarvek-tmp");
    test::ScratchDir::Result r = dir.run({"t.asm"});
    EXPECT_EQ(r.status, 0) << r.messages;
    EXPECT_EQ(test::slurp(dir / "t.hex"), PROGRAM_HEX);
    EXPECT_EQ(test::slurp(dir / "victim"), "precious\n");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"t.asm", "t.hex", "t.hex.tarvek-tmp", "victim"}));
}

// An object name that is a symbolic link is written through: the file it
// leads to gets the program, and the link stays a link.
TEST(OutputFiles, TheObjectFileIsWrittenThroughItsLink) {
    struct Row {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // name, what it points to
        std::string written;                                     // the file that gets the program
    };
    const std::vector<Row> rows = {
        {"to an existing file", {{"t.hex", "sub/real.hex"}}, "sub/real.hex"},
        {"to a file not there yet", {{"t.hex", "sub/new.hex"}}, "sub/new.hex"},
        {"through a chain, relative to each link", {{"t.hex", "sub/link"}, {"sub/link", "real.hex"}}, "sub/real.hex"},
        {"absolute", {{"t.hex", "@/sub/real.hex"}}, "sub/real.hex"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        test::ScratchDir dir;
        dir.write("t.asm", PROGRAM);
        fs::create_directory(dir / "sub");
        dir.write("sub/real.hex", "old\n");
        for (const auto& [name, to] : row.links) {
            std::string target = to[0] == '@' ? dir.path().string() + to.substr(1) : to;
            fs::create_symlink(target, dir / name);
        }
        test::ScratchDir::Result r = dir.run({"t.asm"});
        EXPECT_EQ(r.status, 0) << r.messages;
        EXPECT_EQ(test::slurp(dir / row.written), PROGRAM_HEX);
        for (const auto& link : row.links) EXPECT_TRUE(is_link(dir / link.first)) << link.first;
        std::vector<std::string> sub;
        for (const auto& entry : fs::directory_iterator(dir / "sub")) sub.push_back(entry.path().filename());
        EXPECT_LE(sub.size(), 3u) << "a temporary file was left";
    }

    // Links in a loop lead to no file.
    test::ScratchDir dir;
    dir.write("t.asm", PROGRAM);
    fs::create_symlink("u.hex", dir / "t.hex");
    fs::create_symlink("t.hex", dir / "u.hex");
    test::ScratchDir::Result r = dir.run({"t.asm"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.messages, "Fatal error: Can't create file 't.hex'\n");
}

// The temporary file's name does not grow with the object's, so a name at
// the length limit of a file name can be written.
TEST(OutputFiles, AnObjectNameAtTheLengthLimitIsWritten) {
    test::ScratchDir dir;
    dir.write("t.asm", PROGRAM);
    std::string name = std::string(251, 'x') + ".hex";
    test::ScratchDir::Result r = dir.run({"-o", name, "t.asm"});
    EXPECT_EQ(r.status, 0) << r.messages;
    EXPECT_EQ(test::slurp(dir / name), PROGRAM_HEX);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"t.asm", name}));
}

// A device or a pipe named as the object file is written, not replaced by
// a file: /dev/null takes the program, /dev/full fails to, and a reader at
// the other end of a pipe gets it whole. (A device's name has no
// extension, so ".hex" would be appended to it: the devices are reached
// through links that have one.)
TEST(OutputFiles, DevicesAndPipesAreWrittenNotReplaced) {
    test::ScratchDir dir;
    dir.write("t.asm", PROGRAM);
    fs::create_symlink("/dev/null", dir / "null.hex");
    fs::create_symlink("/dev/full", dir / "full.hex");
    test::ScratchDir::Result to_null = dir.run({"-o", "null.hex", "t.asm"});
    EXPECT_EQ(to_null.status, 0) << to_null.messages;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    test::ScratchDir::Result to_full = dir.run({"-o", "full.hex", "t.asm"});
    EXPECT_EQ(to_full.status, 1);
    EXPECT_EQ(to_full.messages, "Fatal error: Can't write file 'full.hex'\n");
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    fs::remove(dir / "null.hex");
    fs::remove(dir / "full.hex");

    ASSERT_EQ(mkfifo((dir / "pipe.hex").c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = test::slurp(dir / "pipe.hex"); });
    test::ScratchDir::Result to_pipe = dir.run({"-o", "pipe.hex", "t.asm"});
    reader.join();
    EXPECT_EQ(to_pipe.status, 0) << to_pipe.messages;
    EXPECT_EQ(received, PROGRAM_HEX);
    EXPECT_TRUE(fs::is_fifo(dir / "pipe.hex"));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"pipe.hex", "t.asm"}));
}

// A listing that cannot be written (here to a full disk) ends the run with
// the fatal error, and the object file is not put in place: an existing
// one stays as it was.
TEST(OutputFiles, AListingWriteFailureFailsTheRun) {
    struct Row {
        std::vector<std::string> options;
        std::string source, messages;
    };
    const std::string fatal = "Fatal error: Can't write file '/dev/full'\n";
    const std::vector<Row> rows = {
        {{"-l/dev/full"}, PROGRAM, fatal},
        {{"-s", "-l/dev/full"}, PROGRAM, fatal},
        {{"-l/dev/full"},
         PROGRAM + "        movlw 300\n",
         "File 't.asm' at line 4:\n        movlw 300\nError: 8-bit literal out of range\n1 error found\n" + fatal},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.options.back());
        test::ScratchDir dir;
        dir.write("t.asm", row.source);
        dir.write("t.hex", "old\n");
        std::vector<std::string> args = row.options;
        args.push_back("t.asm");
        test::ScratchDir::Result r = dir.run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.messages, row.messages);
        EXPECT_EQ(test::slurp(dir / "t.hex"), "old\n");
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"t.asm", "t.hex"}));
    }
}

// An output that is an input (the source or an INCLUDE file, under any
// name: the same file counts, through links too), or one file as both
// outputs, is refused with a fatal error before it is written. Devices are
// the exception: both outputs to /dev/null do no harm.
TEST(OutputFiles, OutputsNeverOverwriteInputs) {
    struct Row {
        const char* what;
        std::vector<std::string> args;
        std::string source;  // prog.asm; part.inc holds a NOP
        std::string messages;
    };
    const std::string program = "        device pic16f84\n        org 0\n        nop\n";
    const std::string including = program + "        include \"part.inc\"\n";
    const std::vector<Row> rows = {
        {"listing named as the source",
         {"-lprog.asm", "prog.asm"},
         program,
         "Fatal error: Listing file 'prog.asm' would overwrite the source file 'prog.asm'\n"},
        {"object named as the source",
         {"-o", "prog.asm", "prog.asm"},
         program,
         "Fatal error: Object file 'prog.asm' would overwrite the source file 'prog.asm'\n"},
        {"object named after a source called .hex",
         {"copy.hex"},
         program,
         "Fatal error: Object file 'copy.hex' would overwrite the source file 'copy.hex'\n"},
        {"listing named after a source called .lst",
         {"-l", "copy.lst"},
         program,
         "Fatal error: Listing file 'copy.lst' would overwrite the source file 'copy.lst'\n"},
        {"object through a link to the source",
         {"-o", "link.hex", "prog.asm"},
         program,
         "Fatal error: Object file 'link.hex' would overwrite the source file 'prog.asm'\n"},
        {"listing through a hard link to the source",
         {"-lhard.lst", "prog.asm"},
         program,
         "Fatal error: Listing file 'hard.lst' would overwrite the source file 'prog.asm'\n"},
        {"one new file as both outputs",
         {"-o", "./out.x", "-lout.x", "prog.asm"},
         program,
         "Fatal error: Object file './out.x' and listing file 'out.x' are the same file\n"},
        {"one existing file as both outputs",
         {"-o", "old.x", "-lold.x", "prog.asm"},
         program,
         "Fatal error: Object file 'old.x' and listing file 'old.x' are the same file\n"},
        {"object named as an INCLUDE file",
         {"-o", "part.inc", "prog.asm"},
         including,
         "File 'prog.asm' at line 4:\n        include \"part.inc\"\n"
         "Fatal error: Object file 'part.inc' would overwrite the INCLUDE file 'part.inc'\n"},
        {"listing INCLUDEd",
         {"-l", "prog.asm"},
         program + "        include \"prog.lst\"\n",
         "File 'prog.asm' at line 4:\n        include \"prog.lst\"\n"
         "Fatal error: INCLUDE file 'prog.lst' is the listing file 'prog.lst'\n"},
        {"both outputs to a device", {"-o", "/dev/./null", "-l/dev/./null", "prog.asm"}, including, ""},
        {"an INCLUDE file not there that would be the object",
         {"-o", "new.inc", "prog.asm"},
         program + "        include \"new.inc\"\n",
         "File 'prog.asm' at line 4:\n        include \"new.inc\"\nError: Can't open include file 'new.inc' "
         "(looked in the current directory and tarvek's register files)\n"
         "1 error found\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        test::ScratchDir dir;
        dir.write("prog.asm", row.source);
        dir.write("copy.hex", row.source);
        dir.write("copy.lst", row.source);
        dir.write("part.inc", "        nop\n");
        dir.write("old.x", "old\n");
        fs::create_symlink("prog.asm", dir / "link.hex");
        fs::create_hard_link(dir / "prog.asm", dir / "hard.lst");
        test::ScratchDir::Result r = dir.run(row.args);
        EXPECT_EQ(r.messages, row.messages);
        if (row.messages.find("Fatal error") != std::string::npos) {
            EXPECT_EQ(r.status, 1);
        } else if (row.messages.empty()) {
            EXPECT_EQ(r.status, 0);
        }
        for (const char* input : {"prog.asm", "copy.hex", "copy.lst"}) EXPECT_EQ(test::slurp(dir / input), row.source);
        EXPECT_EQ(test::slurp(dir / "part.inc"), "        nop\n");
        EXPECT_EQ(test::slurp(dir / "old.x"), "old\n");
        EXPECT_FALSE(fs::exists(dir / "out.x"));
    }
}

// Assembles each source of `sources` in a process of its own, all at once,
// in `dir`, each with `-o shared.hex`. Returns their exit statuses and
// messages.
std::vector<test::ScratchDir::Result> assemble_at_once(const test::ScratchDir& dir,
                                                       const std::vector<std::string>& sources) {
    int go[2];
    EXPECT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (std::size_t i = 0; i < sources.size(); i++) {
        pid_t pid = fork();
        if (pid == 0) {
            close(go[1]);
            char byte;
            if (read(go[0], &byte, 1) != 0) _exit(99);  // wait until all are started
            if (chdir(dir.path().c_str()) != 0) _exit(98);
            std::FILE* err = std::fopen(("err" + std::to_string(i)).c_str(), "w");
            int status = run_tarvek({"-o", "shared.hex", sources[i]}, err);
            std::fclose(err);
            _exit(status);
        }
        children.push_back(pid);
    }
    close(go[0]);
    close(go[1]);  // releases them together
    std::vector<test::ScratchDir::Result> results;
    for (std::size_t i = 0; i < children.size(); i++) {
        int status = 0;
        waitpid(children[i], &status, 0);
        test::ScratchDir::Result r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.messages = test::slurp(dir / ("err" + std::to_string(i)));
        fs::remove(dir / ("err" + std::to_string(i)));
        results.push_back(r);
    }
    return results;
}

// Two runs writing one object file at the same time, again and again. Each
// either succeeds, and then the file is whole and one of the two programs,
// or reports that it could not write, with status 1. A file mixed of both,
// or a success whose program is not in the file while the other run
// failed, never happens; nor does a failure when both write the same
// program.
TEST(OutputFiles, RunsRacingOnOneObjectFileNeverMixIt) {
    test::ScratchDir dir;
    // Two programs of 8K words each, so that each write takes a while.
    std::string a = "        device pic16c66\n        org 0\n", b = a;
    for (int i = 0; i < 8192; i++) {
        a += "        movlw " + std::to_string(i % 256) + "\n";
        b += "        retlw " + std::to_string(255 - i % 256) + "\n";
    }
    dir.write("a.asm", a);
    dir.write("b.asm", b);
    test::Assembly alone_a = test::assemble_text(a), alone_b = test::assemble_text(b);
    ASSERT_EQ(alone_a.status, 0);
    ASSERT_EQ(alone_b.status, 0);
    const std::string hex[] = {alone_a.hex, alone_b.hex};
    const std::string cant_write = "Fatal error: Can't write file 'shared.hex'\n";

    std::string before;
    for (int round = 0; round < 100; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        bool same = round % 4 == 3;  // the same source twice
        std::vector<test::ScratchDir::Result> r = assemble_at_once(dir, {"a.asm", same ? "a.asm" : "b.asm"});
        std::string after = test::slurp(dir / "shared.hex");
        std::vector<std::string> succeeded;
        for (int i = 0; i < 2; i++) {
            if (r[i].status == 0) {
                EXPECT_EQ(r[i].messages, "");
                succeeded.push_back(hex[same ? 0 : i]);
            } else {
                EXPECT_EQ(r[i].status, 1);
                EXPECT_EQ(r[i].messages, cant_write);
            }
        }
        if (same) {
            EXPECT_EQ(succeeded.size(), 2u);
        }
        if (succeeded.empty())
            EXPECT_EQ(after, before);
        else
            EXPECT_TRUE(after == succeeded.front() || after == succeeded.back()) << after.substr(0, 200);
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.asm", "b.asm", "shared.hex"}));
        if (::testing::Test::HasFailure()) break;
        before = after;
    }
}

}  // namespace
}  // namespace tarvek
