// Opening and reading one source file: what is opened, how much is read,
// and why reading stopped.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "input/source_file.h"
#include "scratch_dir.h"

namespace tarvek {
namespace {

using Cut = SourceFile::Cut;

std::string read_whole(SourceFile& file) {
    std::string text;
    char chunk[300];
    while (std::size_t n = file.read_chunk(chunk, 254)) text.append(chunk, n);
    return text;
}

// What each kind of file gives: its text up to the bound, and why it ended.
TEST(SourceFile, ReadsUpToTheSizeOfARegularFileAndTheBound) {
    test::ScratchDir dir;
    dir.write("small.asm", "        nop\r\n        end\n");
    dir.write("big.asm", std::string(100, 'x'));
    // A pipe with more than the bound in it, its writer still there: only
    // the bound ends the reading.
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    ASSERT_EQ(write(pipe_ends[1], std::string(100, 'p').data(), 100), 100);
    const std::string pipe_name = "/dev/fd/" + std::to_string(pipe_ends[0]);
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    struct Row {
        std::string what, name;
        bool pipes;
        std::uint64_t bound;
        bool opens;
        std::string text;
        Cut cut;
    } rows[] = {
        {"a regular file", (dir / "small.asm").string(), true, MAX_SOURCE_FILE_BYTES, true,
         "        nop\n        end\n", Cut::none},
        {"a regular file past the bound", (dir / "big.asm").string(), true, 10, true, std::string(10, 'x'),
         Cut::beyond_limit},
        {"a pseudo-file of size 0", "/proc/self/status", true, MAX_SOURCE_FILE_BYTES, true, "", Cut::beyond_size},
        {"a pseudo-file that reads only in blocks", "/proc/self/pagemap", true, MAX_SOURCE_FILE_BYTES, true, "",
         Cut::beyond_size},
        {"a pipe past the bound", pipe_name, true, 10, true, std::string(10, 'p'), Cut::beyond_limit},
        {"a pipe where none is wanted", (dir / "fifo").string(), false, MAX_SOURCE_FILE_BYTES, false, "", Cut::none},
        {"a device", "/dev/zero", true, MAX_SOURCE_FILE_BYTES, false, "", Cut::none},
        {"a directory", dir.path().string(), true, MAX_SOURCE_FILE_BYTES, false, "", Cut::none},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SourceFile file;
        ASSERT_EQ(file.open(row.name.c_str(), row.pipes, row.bound), row.opens);
        if (!row.opens) continue;
        EXPECT_EQ(read_whole(file), row.text);
        EXPECT_EQ(file.take_cut(), row.cut);
        EXPECT_EQ(file.take_cut(), Cut::none) << "said once";
    }
    close(pipe_ends[0]);
    close(pipe_ends[1]);
}

// A text read in place says why it ended where it did, as a file would.
TEST(SourceFile, AViewCarriesItsCut) {
    std::string text = "a\r\nb";
    SourceFile file;
    file.open_view(text, Cut::beyond_limit);
    EXPECT_EQ(file.take_cut(), Cut::none) << "not before the end";
    EXPECT_EQ(read_whole(file), "a\nb");
    EXPECT_EQ(file.take_cut(), Cut::beyond_limit);
    EXPECT_EQ(file.bytes_read(), 4u);
}

// A pipe renamed over the file between the look at its name and the open
// can't block where pipes are not wanted (the language server): the file
// is opened without waiting, then judged by what was opened. Should an
// open block all the same, a watchdog opens the pipe for writing after a
// minute, which frees it, and the test fails. (Where pipes are wanted, a
// name that is a pipe when looked at is opened as one, waiting for its
// writer as reading a pipe means.)
TEST(SourceFile, APipeSwappedInNeverBlocksTheOpen) {
    test::ScratchDir dir;
    const std::string name = (dir / "x.inc").string(), fifo = (dir / "fifo").string(), file = (dir / "file").string();
    std::atomic<bool> done{false}, blocked{false};
    std::thread swapper([&] {
        while (!done) {
            mkfifo(fifo.c_str(), 0600);
            std::rename(fifo.c_str(), name.c_str());
            {
                std::FILE* f = std::fopen(file.c_str(), "w");
                if (f) {
                    std::fputs("        nop\n", f);
                    std::fclose(f);
                }
            }
            std::rename(file.c_str(), name.c_str());
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    std::thread watchdog([&] {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        while (!done) {
            blocked = true;
            int fd = ::open(name.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Until both were met many times: the file, and the pipe refused.
    int regular = 0, refused = 0;
    for (int i = 0; i < 1000000 && (regular < 200 || refused < 200); i++) {
        SourceFile f;
        if (!f.open(name.c_str(), false))
            refused++;
        else if (!read_whole(f).empty())
            regular++;
    }
    done = true;
    swapper.join();
    watchdog.join();
    EXPECT_FALSE(blocked) << "an open waited for a writer";
    EXPECT_GE(regular, 200) << "the regular file was seldom read: the race was not run";
    EXPECT_GE(refused, 200);
}

}  // namespace
}  // namespace tarvek
