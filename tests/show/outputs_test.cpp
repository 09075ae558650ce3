// What the program and the pack tool do with the files around them when the
// user or the machine is careless: existing files, folders, FIFOs, devices,
// symbolic links, full disks, closed descriptors, hostile names. Each run
// either fails with a clear message and a non-zero status, or succeeds; none
// changes a file it was not told to write, and none leaves a temporary file.
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "data/archive.h"
#include "data/picture.h"
#include "show/run_program.h"
#include "support/temp_archive.h"

namespace fs = std::filesystem;
using testing_support::readAll;
using testing_support::TempDir;

namespace {

struct ShellRun {
    int status = -1;
    std::string err;
    std::string out;
};

// Runs a bash command in `dir` with $DADADO, $PACK and $DATA set.
ShellRun shell(const fs::path& dir, const std::string& command)
{
    const std::string bin = DADADO_BIN;
    const std::string pack = fs::path(bin).parent_path() / "dadado-pack";
    const fs::path err = dir.parent_path() / (dir.filename().string() + ".err");
    const fs::path out = dir.parent_path() / (dir.filename().string() + ".out");
    const std::string script = "cd '" + dir.string() + "' && DADADO='" + bin + "' PACK='" + pack + "' DATA='" +
                               DADADO_DATA_DIR + "' timeout -s KILL 120 bash -c '" + command + "' </dev/null >'" +
                               out.string() + "' 2>'" + err.string() + "'";
    // The command is in single quotes inside single quotes: the table's
    // commands use double quotes only.
    const int raw = std::system(script.c_str());
    ShellRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.err = readAll(err);
    run.out = readAll(out);
    fs::remove(err);
    fs::remove(out);
    return run;
}

// Every entry under `dir`, not following links: its type and, for a regular
// file, its bytes.
std::map<std::string, std::string> snapshot(const fs::path& dir)
{
    std::map<std::string, std::string> seen;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string name = fs::relative(it->path(), dir).string();
        struct stat st {};
        lstat(it->path().c_str(), &st);
        if (S_ISREG(st.st_mode)) seen[name] = "file:" + readAll(it->path());
        else if (S_ISLNK(st.st_mode)) seen[name] = "link:" + fs::read_symlink(it->path()).string();
        else seen[name] = "type:" + std::to_string(st.st_mode & S_IFMT);
        if (S_ISDIR(st.st_mode) && it.depth() > 4) it.disable_recursion_pending();
    }
    return seen;
}

void writeArchive(const fs::path& path, const std::vector<data::ArchiveMember>& members)
{
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(data::buildArchive(members, image, error)) << error;
    testing_support::writeBytes(path, image);
}

// The files every case starts from.
void lay(const fs::path& dir)
{
    const std::vector<uint8_t> palette(768, 7), pixels(4 * 3, 1);
    const std::vector<uint8_t> scx = data::encodeScx(4, 3, palette.data(), pixels.data());
    testing_support::writeBytes(dir / "pic.scx", scx);
    writeArchive(dir / "good.dat", {{"graffa\\river.txt", {'r', 'i', 'v', 'e', 'r'}}, {"top.txt", {'t'}}});
    writeArchive(dir / "esc.dat", {{"\x1b[2Jred\x07", {'x'}}});
    // An archive that begins with a picture, its directory damaged.
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(data::buildArchive({{"a.scx", scx}}, image, error)) << error;
    const size_t entry = image.size() - data::ArchiveTrailerBytes - data::ArchiveDirectoryBytes;
    image[entry + 23] = 0x7f;  // size of the first member far past the end
    testing_support::writeBytes(dir / "damaged.dat", image);
    testing_support::writeBytes(dir / "mine", {'m', 'i', 'n', 'e'});
    testing_support::writeBytes(dir / "out.wav.tmp", {'k', 'e', 'e', 'p'});
    fs::create_directories(dir / "folder");
    fs::create_directories(dir / "outside");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
}

struct Case {
    const char* name;
    const char* setup;  // run first; its outcome is not judged
    const char* command;
    int status;           // 0, or any failure (1) and the message below
    const char* message;  // in standard error (or empty; "-": standard error stays empty)
    const char* written;  // the one entry that may change, or empty
    const char* check;    // a command that must succeed afterwards, or empty
};

constexpr const char* Show = "$DADADO --data \"$DATA\" --headless --to 0:8 ";

}  // namespace

TEST(Outputs, EveryCareLessRunFailsClearlyOrSucceedsAndTouchesNothingElse)
{
    const std::string show = Show;
    const std::vector<Case> cases = {
        // Existing files are kept without --force, replaced with it.
        {"wav over a file", "", "SHOW --wav mine", 1, "mine exists (use --force to replace it)", "", ""},
        {"wav over a file with --force", "", "SHOW --force --wav mine", 0, "", "mine", "head -c4 mine | grep -q RIFF"},
        {"wav leaves a file named like a temporary alone", "", "SHOW --wav out.wav", 0, "", "out.wav",
         "head -c4 out.wav | grep -q RIFF && [ \"$(cat out.wav.tmp)\" = keep ]"},
        {"frame log over a file", "", "SHOW --frame-log mine", 1, "mine exists (use --force", "", ""},
        {"capture over a file", "mkdir shots && echo x >shots/frame-000002.png", "SHOW --capture 2 --capture-dir shots",
         1, "frame-000002.png exists (use --force", "", ""},
        {"record over a file", "echo x >mine.mp4", "$DADADO --data \"$DATA\" --quiet --to 0:1 --record mine.mp4", 1,
         "exists (use --force", "", ""},
        // Not regular files: refused, --force or not.
        {"wav into a FIFO", "", "SHOW --force --wav fifo", 1, "it is a FIFO, not a regular file", "", ""},
        {"wav onto a folder", "", "SHOW --force --wav folder", 1, "it is a folder, not a regular file", "", ""},
        {"frame log onto a device", "", "SHOW --force --frame-log /dev/null", 1, "it is a device", "", ""},
        // Failed writes are failures.
        {"wav on a full disk", "", "ulimit -f 16; trap \"\" XFSZ; SHOW --wav big.wav", 1, "File too large", "", ""},
        {"frame log on a full disk", "", "ulimit -f 1; trap \"\" XFSZ; SHOW --frame-log log", 1, "File too large", "",
         ""},
        // The same limits as the shell sets them, the signal not ignored: the
        // program ignores it itself and reports the write.
        {"wav over the file-size limit", "", "ulimit -f 16; SHOW --wav big.wav", 1, "File too large", "", ""},
        {"frame log over the file-size limit", "", "ulimit -f 1; SHOW --frame-log log", 1, "File too large", "", ""},
        {"record over the file-size limit", "",
         "ulimit -f 100; $DADADO --data \"$DATA\" --quiet --to 0:4 --record r.mp4", 1, "File too large", "", ""},
        {"create over the file-size limit", "mkdir -p src && head -c 20000 /dev/zero >src/blob.bin",
         "ulimit -f 8; $PACK create big.dat src", 1, "File too large", "", ""},
        // Two outputs of one run never share a file.
        {"wav and frame log the same file", "", "SHOW --wav same --frame-log same", 2, "name the same file", "", ""},
        {"wav and frame log the same file through a link", "ln -s same.log lnk",
         "SHOW --wav lnk --frame-log ./same.log", 2, "name the same file", "", ""},
        {"wav and frame log the same existing file", "ln -s mine lnk", "SHOW --force --wav lnk --frame-log mine", 2,
         "name the same file", "", ""},
        // New files follow the umask, as any program's.
        {"outputs follow the umask", "", "umask 022; SHOW --wav o.wav", 0, "", "o.wav",
         "[ \"$(stat -c %a o.wav)\" = 644 ]"},
        {"outputs follow another umask", "", "umask 027; SHOW --capture 3 --capture-dir shots", 0, "", "shots",
         "[ \"$(stat -c %a shots/frame-000003.png)\" = 640 ]"},
        // A signal the shell ignores stays ignored: the recording goes on.
        {"an ignored SIGHUP keeps the recording", "",
         "trap \"\" HUP; $DADADO --data \"$DATA\" --quiet --to 4s --record r.mp4 >/dev/null & p=$!; "
         "for i in $(seq 200); do ls r.mp4.tmp-* >/dev/null 2>&1 && break; sleep 0.02; done; kill -HUP $p; wait $p",
         0, "", "r.mp4", "[ -s r.mp4 ]"},
        {"help into a full device", "", "$DADADO --help >/dev/full", 1, "cannot write to standard output", "", ""},
        {"the show into a full device", "", "SHOW >/dev/full", 1, "cannot write to standard output", "", ""},
        {"pack list into a full device", "", "$PACK list good.dat >/dev/full", 1, "cannot write to standard output", "",
         ""},
        {"a reader that went away is no error", "",
         "set -o pipefail; trap \"\" PIPE; (sleep 0.3; exec $DADADO --help) | true", 0, "-", "", ""},
        // A closed stdout does not hand its descriptor to an output.
        {"closed stdout", "", "SHOW --wav out.wav >&-", 0, "", "out.wav", "head -c4 out.wav | grep -q RIFF"},
        {"closed stdout and stderr, frame log", "", "SHOW --frame-log log >&- 2>&-", 0, "", "log",
         "head -c2 log | grep -q \"^0 \""},
        // What the show reads: only regular files, never waited on.
        {"archive is a FIFO", "mkdir -p fifodata && mkfifo fifodata/dadado", "$DADADO --headless --data fifodata", 1,
         "dadado: a FIFO", "", ""},
        {"archive is a folder", "mkdir -p dirdata/dadado", "$DADADO --headless --data dirdata", 1, "dadado: a folder",
         "", ""},
        {"module is a FIFO", "mkdir -p fifomod && cp \"$DATA/dadado\" fifomod/ && mkfifo fifomod/module.xm",
         "$DADADO --headless --data fifomod", 255, "", "", ""},
        // Frame sizes video sites take.
        {"record size too large", "", "$DADADO --record x.mp4 --record-size 3840x2880", 2, "up to 3840x2160", "", ""},
        {"record size too small", "", "$DADADO --record x.mp4 --record-size 2x2", 2,
         "16x16 up to 3840x2160; 4:3 up to 2880x2160", "", ""},
        // The pack tool's outputs.
        {"create over a file", "mkdir -p src && cp pic.scx src/", "$PACK create mine src", 1,
         "mine exists (use --force", "", ""},
        {"create over a file with --force", "mkdir -p src && cp pic.scx src/", "$PACK create --force mine src", 0, "",
         "mine", "$PACK list mine | grep -q pic.scx"},
        {"create onto a folder", "mkdir -p src && cp pic.scx src/", "$PACK create --force folder src", 1,
         "it is a folder, not a regular file", "", ""},
        {"scx2png into an existing folder", "", "$PACK scx2png --force pic.scx folder", 1, "it is a folder", "", ""},
        {"extract over a folder", "mkdir -p ex/top.txt", "$PACK extract --force good.dat ex", 1, "a folder", "ex", ""},
        {"extract through a symbolic link", "mkdir -p ex && ln -s ../outside ex/graffa",
         "$PACK extract --force good.dat ex", 1, "ex/graffa: a symbolic link, not a folder", "ex",
         "[ -z \"$(ls outside)\" ]"},
        {"extract onto a symbolic link", "mkdir -p ex && ln -s ../mine ex/top.txt", "$PACK extract --force good.dat ex",
         1, "a symbolic link stands there", "ex", "[ \"$(cat mine)\" = mine ]"},
        // What the pack tool reads, and says.
        {"list a folder", "", "$PACK list folder", 1, "folder: a folder", "", ""},
        {"list a FIFO", "", "$PACK list fifo", 1, "fifo: a FIFO", "", ""},
        {"list a device", "", "$PACK list /dev/zero", 1, "/dev/zero: a device", "", ""},
        {"list a damaged archive", "", "$PACK list damaged.dat", 1, "an archive with a damaged directory", "", ""},
        {"list escapes names", "", "$PACK list esc.dat | grep -qF \"\\x1b[2Jred\\x07\"", 0, "", "", ""},
        {"extract says why a name is refused", "", "$PACK extract esc.dat ex2", 1, "has control characters", "ex2", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        lay(dir.path());
        if (*c.setup) shell(dir.path(), c.setup);
        const auto before = snapshot(dir.path());
        std::string command = c.command;
        for (size_t at; (at = command.find("SHOW ")) != std::string::npos;) command.replace(at, 5, show);
        const ShellRun run = shell(dir.path(), command);
        if (c.status == 0) {
            EXPECT_EQ(run.status, 0) << run.err;
        } else {
            EXPECT_EQ(run.status, c.status) << run.err;
        }
        if (std::string(c.message) == "-") {
            EXPECT_EQ(run.err, "");
        } else if (*c.message) {
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        }
        EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
        if (*c.check) {
            EXPECT_EQ(shell(dir.path(), c.check).status, 0) << c.check;
        }
        const auto after = snapshot(dir.path());
        for (const auto& [name, what] : after) {
            EXPECT_EQ(name.find(".tmp-"), std::string::npos) << "left behind: " << name;
            const bool allowed = *c.written && (name == c.written || name.rfind(std::string(c.written) + "/", 0) == 0);
            if (allowed) continue;
            const auto was = before.find(name);
            EXPECT_TRUE(was != before.end() && was->second == what) << "changed: " << name;
        }
        for (const auto& [name, what] : before) {
            if (!(*c.written && (name == c.written || name.rfind(std::string(c.written) + "/", 0) == 0))) {
                EXPECT_TRUE(after.count(name)) << "removed: " << name;
            }
        }
    }
}

// Out of memory (ulimit -v) anywhere, on the main thread or a worker: a
// message and a failure status, never an abort, and nothing left behind.
// The limits are near what each run needs to start at all, so that it fails
// in the middle of its work. (The sanitizers reserve far more address space
// than any of these limits: they run this in the normal build only.)
TEST(Outputs, OutOfMemoryEndsWithAMessageAndLeavesNothing)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "address space limits do not apply under the address sanitizer";
#endif
    struct Case {
        const char* name;
        const char* command;
        // "out of memory while": else the sound kit's own error routine or
        // the video library's own message may say it
        bool ownMessage;
    };
    const Case cases[] = {
        {"wav", "ulimit -v 9000; $DADADO --data \"$DATA\" --headless --wav o.wav", true},
        {"frame log", "ulimit -v 12000; $DADADO --data \"$DATA\" --headless --frame-log o.log", false},
        {"4K recording",
         "ulimit -v 1000000; $DADADO --data \"$DATA\" --quiet --to 0:2 --record-size 3840x2160 "
         "--record o.mp4",
         false},
        {"lossless recording", "ulimit -v 400000; $DADADO --data \"$DATA\" --quiet --to 0:2 --record o.mkv", false},
        {"create",
         "mkdir -p src && head -c 30000000 /dev/zero >src/blob.bin && ulimit -v 40000 && $PACK create o.dat src", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const ShellRun run = shell(dir.path(), c.command);
        EXPECT_TRUE(run.status > 0 && run.status != 134) << run.status << " " << run.err;
        EXPECT_EQ(run.err.find("terminate called"), std::string::npos) << run.err;
        if (c.ownMessage) {
            EXPECT_NE(run.err.find("out of memory while "), std::string::npos) << run.err;
        }
        for (const auto& [name, what] : snapshot(dir.path()))
            EXPECT_TRUE(name.rfind("src", 0) == 0) << "left behind: " << name;
    }
}

// Every message that quotes a name, a path or a value from the user, a file
// or the environment escapes it: ESC, BEL, a line end and bytes that are not
// UTF-8 never reach the terminal raw, and the message stays one line.
TEST(Outputs, EveryQuotedNameIsEscaped)
{
    // $n: ESC ] 0 ; t BEL (a terminal's title), a line end, and a byte that is
    // no UTF-8. $m: the same without the line end, for a line of a file.
    const std::string names = "n=$(printf \"e\\033]0;t\\007\\nb\\377\"); m=$(printf \"e\\033]0;t\\007b\\377\"); ";
    const std::string n = "e\\x1b]0;t\\x07\\x0ab\\xff", m = "e\\x1b]0;t\\x07b\\xff";
    struct Case {
        const char* command;
        const std::string& shown;
    };
    const Case cases[] = {
        {"$DADADO --data \"$DATA\" --headless --to 0:1 --wav \"none$n/o.wav\"", n},
        {"$DADADO --data \"$DATA\" --headless --to 0:1 --frame-log \"none$n/o.log\"", n},
        {"echo x >file; $DADADO --data \"$DATA\" --headless --to 0:1 --capture 1 --capture-dir \"file/$n\"", n},
        {"$DADADO --data \"$DATA\" --quiet --to 0:1 --record \"none$n/o.mp4\"", n},
        {"$DADADO --headless --data \"none$n\"", n},
        {"mkdir -p \"d$n\" && $DADADO --headless --data \"d$n\"", n},
        {"$DADADO --headless \"--frob$n\"", n},
        {"$DADADO --from \"$n\" --headless", n},
        {"printf \"sound = %s\\n\" \"$m\" >c.conf; $DADADO --config c.conf --print-config", m},
        {"printf \"screenshot-dir = /tmp/%s\\n\" \"$m\" >c.conf; $DADADO --config c.conf --print-config", m},
        {"$DADADO --config \"c$n\" --print-config", n},
        {"$PACK list \"none$n\"", n},
        {"$PACK extract \"none$n\" out", n},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        TempDir dir;
        const ShellRun run = shell(dir.path(), names + c.command);
        const std::string both = run.out + run.err;
        EXPECT_NE(both.find(c.shown), std::string::npos) << both;
        for (const std::string& text : {run.out, run.err})
            for (size_t i = 0; i < text.size(); ++i) {
                const auto byte = static_cast<unsigned char>(text[i]);
                const bool raw = (byte < 0x20 && byte != '\n') || byte == 0x7f || byte == 0xff;
                EXPECT_FALSE(raw) << "raw byte " << int(byte) << ": " << text;
                if (raw) break;
            }
    }
}
