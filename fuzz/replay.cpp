// Runs one fuzz harness over files, without the fuzzer: the harness is linked
// with this in place of libFuzzer's main, so its own contract checks judge
// every input. Each argument is a file, a directory (all its files) or
// DIR/*SUFFIX (the files of DIR whose names end in SUFFIX); an argument that
// names no file is an error. Inputs run once each, in name order; the name is
// printed before the run, so a broken contract's message follows the input
// that broke it.
//   <harness>_replay INPUT...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size);

namespace fs = std::filesystem;

namespace {

bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The files one argument names, sorted; empty when it names none.
std::vector<fs::path> inputsOf(const std::string& argument)
{
    fs::path dir = argument;
    std::string suffix;
    if (const size_t star = argument.rfind("/*");
        star != std::string::npos && argument.find('/', star + 1) == std::string::npos) {
        dir = argument.substr(0, star);
        suffix = argument.substr(star + 2);
    } else if (fs::is_regular_file(dir)) {
        return {dir};
    }
    std::vector<fs::path> files;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec))
        if (entry.is_regular_file() && endsWith(entry.path().filename().string(), suffix))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s INPUT...\n", argv[0]);
        return 2;
    }
    size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        const std::vector<fs::path> files = inputsOf(argv[i]);
        if (files.empty()) {
            std::fprintf(stderr, "%s: no input in %s\n", argv[0], argv[i]);
            return 1;
        }
        for (const fs::path& file : files) {
            std::printf("%s\n", file.c_str());
            std::fflush(stdout);
            std::ifstream in(file, std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "%s: cannot read %s\n", argv[0], file.c_str());
                return 1;
            }
            const std::vector<char> read{std::istreambuf_iterator<char>(in), {}};
            // Exactly the input's bytes on the heap, as the fuzzer hands them
            // over, so a sanitized build sees any read past them.
            const std::vector<uint8_t> bytes(read.begin(), read.end());
            static const uint8_t none = 0;
            LLVMFuzzerTestOneInput(bytes.empty() ? &none : bytes.data(), bytes.size());
            ++count;
        }
    }
    std::printf("%zu inputs, every contract held\n", count);
    return 0;
}
