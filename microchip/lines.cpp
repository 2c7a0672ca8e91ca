// The dialect's lines: whole lines from the reader's files (a line longer
// than the reader's buffer is read in one piece), the lines of macro calls
// and WHILE loops, and #include with the search of Windows-authored
// projects (backslashes, letter case) and the shipped processor headers.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "input/echo.h"
#include "input/shipped_files.h"
#include "input/text.h"
#include "microchip/dialect.h"
#include "pass/run.h"

namespace tarvek::microchip {

// Takes the next line from the innermost source on sources_. A file source reads through run_;
// when it runs dry, its input frame is closed and the source is popped. The bottom source is the
// exception: when it ends, all input ends. A macro or loop source hands out its stored lines, then
// asks end_of_source whether to repeat or be popped.
bool Dialect::next_line(std::string& line) {
    while (!sources_.empty()) {
        LineSource& top = sources_.back();
        if (top.kind == LineSource::file) {
            if (run_.read_whole_line(line)) return true;
            // The bottom source is the main file; its frame is left for assemble to close.
            if (sources_.size() == 1) return false;
            // This closes the input frame that include_file entered, keeping run_'s frames paired
            // with the file sources on sources_.
            run_.close_input_frame();
            sources_.pop_back();
            continue;
        }
        if (top.next < top.lines.size()) {
            line = top.lines[top.next++];
            return true;
        }
        // end_of_source returns false when a WHILE repeats; it has then reset next to 0, and the
        // loop reads the same body again.
        if (!end_of_source(top)) continue;
        sources_.pop_back();
    }
    return false;
}

void Dialect::show_line(const std::string& line) {
    // room leaves two bytes for the '\n' and the '\0'. A longer line is cut only in this copy, not
    // in the text the statement reads.
    std::size_t room = sizeof run_.line_buffer - 2;
    std::size_t n = std::min(line.size(), room);
    std::memcpy(run_.line_buffer, line.data(), n);
    run_.line_buffer[n] = '\n';
    run_.line_buffer[n + 1] = '\0';
}

namespace fs = std::filesystem;

namespace {

// `relative` under `dir`, each part matched ignoring letter case when no
// part of that exact spelling is there; empty when nothing matches.
std::string find_ignoring_case(const std::string& dir, const std::string& relative) {
    // An empty dir means the current directory. The ./ prefix this adds is removed at the end, so
    // the result reads as the name did.
    fs::path at = dir.empty() ? fs::path(".") : fs::path(dir);
    std::error_code error;
    for (const fs::path& part : fs::path(relative)) {
        std::string want = part.string();
        // The entries . and .. are taken as written, not searched for.
        if (want == "." || want == "..") {
            at /= part;
            continue;
        }
        // An exact spelling wins before any case-blind scan, so when both Foo.inc and foo.inc
        // exist, the one spelled as written is used.
        if (fs::exists(at / part, error)) {
            at /= part;
            continue;
        }
        std::string lowered = lower(want);
        bool found = false;
        // An error_code, such as one from a missing directory, ends the scan without throwing. The
        // first case-blind match in directory order is taken.
        for (fs::directory_iterator it(at, error), end; !error && it != end; it.increment(error)) {
            std::string name = it->path().filename().string();
            if (lower(name) == lowered) {
                at /= name;
                found = true;
                break;
            }
        }
        if (!found) return {};
    }
    std::string out = at.string();
    if (dir.empty() && out.compare(0, 2, "./") == 0) out = out.substr(2);
    // Only a regular file counts, so a directory of that name gives an empty result.
    return fs::is_regular_file(at, error) ? out : std::string();
}

}  // namespace

// Tries, in order: each directory with the name as written (the current directory, the including
// file's directory, then the -I directories); then the same directories ignoring letter case; then
// the shipped headers by their lowercased base name. An absolute name is tried once, as written. A
// found file becomes a new file source on sources_. Otherwise an error is reported and false is
// returned.
bool Dialect::include_file(const std::string& written) {
    std::string name = written;
    // Backslashes become slashes before any lookup, so ..\inc\p16.inc is searched as
    // ../inc/p16.inc.
    std::replace(name.begin(), name.end(), '\\', '/');
    bool backslashes = name != written;
    bool relative = !name.empty() && name[0] != '/';
    std::vector<std::string> dirs{""};
    if (relative) {
        std::string including = run_.input_top ? run_.input_top->file_frame->name : std::string();
        std::size_t slash = including.rfind('/');
        // The including file's directory keeps its trailing slash. A name without a slash adds
        // nothing, because the empty entry already stands for the current directory.
        if (slash != std::string::npos) dirs.push_back(including.substr(0, slash + 1));
        for (const std::string& dir : run_.include_dirs) dirs.push_back(dir);
    }
    auto joined = [](const std::string& dir, const std::string& file) {
        if (dir.empty()) return file;
        return dir.back() == '/' ? dir + file : dir + "/" + file;
    };
    // A tool hears which file the name opened, the name's place taken
    // from the line before the file is entered.
    NameSpan span;
    if (run_.observer && run_.input_top && run_.input_top->kind == FRAME_FILE) {
        span.file = run_.input_top->file_id;
        span.line = run_.input_top->line_number;
        // The column is where the name as written first appears in the shown line; if strstr finds
        // nothing, column and length stay unset.
        if (const char* at = std::strstr(run_.line_buffer, written.c_str())) {
            span.column = static_cast<std::int32_t>(at - run_.line_buffer);
            span.length = static_cast<std::int32_t>(written.size());
        }
    }
    auto tell = [&](const std::string& opened) {
        if (run_.observer && span.file >= 0) run_.observer->included(span, opened);
    };
    auto entered = [&](const std::string& path) {
        tell(path);
        LineSource source;
        source.kind = LineSource::file;
        sources_.push_back(std::move(source));
        run_.includes_done++;
        return true;
    };
    // The depth and count limits are checked before any search, so a file that includes itself
    // stops at the limit.
    if (run_.file_depth >= run_.limits.max_file_depth || run_.includes_done >= run_.limits.max_includes) {
        run_.error("Cannot include '%s': includes are nested too deep", echo(written).c_str());
        tell("");
        return false;
    }
    for (const std::string& dir : dirs) {
        std::string path = relative ? joined(dir, name) : name;
        std::error_code error;
        bool there = backslashes && fs::is_regular_file(path, error);
        if (there)
            warn(0, "The include name '%s' is written with backslashes; read '%s'", echo(written).c_str(),
                 echo(path).c_str());
        if (run_.enter_found_file(path)) return entered(path);
        // An absolute name is tried only once, so the remaining directories are not used.
        if (!relative) break;
    }
    if (relative) {
        for (const std::string& dir : dirs) {
            std::string path = find_ignoring_case(dir, name);
            if (path.empty()) continue;
            warn(0, "The include name '%s' differs in letter case from the file '%s'; read that file",
                 echo(written).c_str(), echo(path).c_str());
            if (run_.enter_found_file(path)) return entered(path);
        }
        // The processor headers shipped with tarvek.
        std::string base = lower(name);
        std::size_t slash = base.rfind('/');
        // Only the base name is looked up, lowercased, so both P16F628A.INC and dir/p16f628a.inc
        // look for p16f628a.inc.
        if (slash != std::string::npos) base = base.substr(slash + 1);
        if (std::optional<std::string_view> text = vendor_file(base)) {
            run_.enter_built_in_file(base, *text);
            return entered(built_in_path(base));
        }
    }
    // The message lists only the places this name was actually looked in: the -I directories only
    // when some were given, and nothing but the name as written when it is absolute.
    std::string where = relative ? "looked in the current directory, the including file's directory" : "";
    if (relative && !run_.include_dirs.empty()) where += ", the -I directories";
    if (relative) where += " and tarvek's processor headers";
    if (!relative) where = "an absolute name is only looked for as written";
    run_.error("Cannot find the include file '%s' (%s)", echo(written).c_str(), where.c_str());
    tell("");
    return false;
}

}  // namespace tarvek::microchip
