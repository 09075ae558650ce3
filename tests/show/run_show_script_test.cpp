// scripts/run-show.sh on a tree whose build fails: the compiler's error
// reaches the user, and the script stops there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "show/run_program.h"

namespace fs = std::filesystem;

// Builds a throwaway source tree from the real run-show.sh and common.sh, a bootstrap.sh that does
// nothing and a one-line program that cannot compile, then runs the script there and reads its
// standard error. Standard output is discarded, so the compiler's message counts only if it
// arrives on standard error.
TEST(RunShowScript, ABrokenBuildShowsTheCompilersError)
{
    testing_support::TempDir top;
    fs::create_directories(top.path() / "scripts");
    for (const char* script : {"scripts/run-show.sh", "scripts/common.sh"})
        fs::copy_file(fs::path(DADADO_SOURCE_DIR) / script, top.path() / script);
    // The temporary stream closes at the end of the statement, so each file is complete before the
    // script runs.
    auto write = [&](const char* name, const std::string& text) { std::ofstream(top.path() / name) << text; };
    // Everything it would install is here already.
    write("scripts/bootstrap.sh", "#!/bin/sh\nexit 0\n");
    // A file made by std::ofstream is not executable, so the owner's bits are added.
    fs::permissions(top.path() / "scripts/bootstrap.sh", fs::perms::owner_all, fs::perm_options::add);
    write("CMakePresets.json", R"({ "version": 6, "configurePresets": [ { "name": "default", "generator": "Ninja",)"
                               R"( "binaryDir": "${sourceDir}/build" } ] })");
    write("CMakeLists.txt",
          "cmake_minimum_required(VERSION 3.25)\nproject(broken CXX)\nadd_executable(dadado main.cpp)\n");
    write("main.cpp", "int main() { return no_such_name; }\n");

    const std::string err = (top.path() / "err").string();
    const int raw = std::system(("cd '" + top.path().string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY bash " +
                                 "scripts/run-show.sh --headless </dev/null >/dev/null 2>'" + err + "'")
                                    .c_str());
    const std::string said = testing_support::readAll(err);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << said;
    EXPECT_NE(said.find("run-show: the build failed"), std::string::npos) << said;
    EXPECT_NE(said.find("main.cpp:1:"), std::string::npos) << said;
    EXPECT_NE(said.find("no_such_name"), std::string::npos) << said;
    // Ninja starts its progress lines like "[1/2] Building"; none may be mixed into the report.
    EXPECT_EQ(said.find("] Building"), std::string::npos) << "progress lines in the error report";
}
