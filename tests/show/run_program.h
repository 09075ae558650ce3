// Runs the dadado program as a user would and collects what it printed.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testing_support {

struct ProgramRun {
    int status = -1;  // exit status, or -1 if it did not exit normally
    std::string out;
    std::string err;
};

inline std::string readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs `dadado ARGS` in DIR with standard input from /dev/null (or INPUT).
inline ProgramRun runProgram(const std::filesystem::path& dir, const std::string& args, const std::string& input = "",
                             const std::string& env = "")
{
    static int counter = 0;
    const auto base = std::filesystem::temp_directory_path() /
                      ("dadado-run-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    const std::string outPath = base.string() + ".out", errPath = base.string() + ".err",
                      inPath = base.string() + ".in";
    {
        std::ofstream in(inPath, std::ios::binary);
        in << input;
    }
    const std::string command = "cd '" + dir.string() + "' && " + env + " '" + DADADO_BIN + "' " + args + " <'" +
                                inPath + "' >'" + outPath + "' 2>'" + errPath + "'";
    const int raw = std::system(command.c_str());
    ProgramRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = readAll(outPath);
    run.err = readAll(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    std::filesystem::remove(inPath);
    return run;
}

// A fresh empty directory, removed with everything in it on destruction.
class TempDir {
public:
    TempDir()
    {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("dadado-dir-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace testing_support
