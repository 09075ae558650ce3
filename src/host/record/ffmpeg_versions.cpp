#include "host/record/ffmpeg_versions.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstring>

namespace host {

namespace {

std::string dotted(unsigned v)
{
    return std::to_string(v >> 16) + "." + std::to_string((v >> 8) & 0xFF) + "." + std::to_string(v & 0xFF);
}

// libavutil and libswresample are small: they are loaded and asked. Loading
// is lazy and local. They are not unloaded: what their start-up code keeps
// stays theirs until the program exits, rather than turning into memory
// nobody holds (which the leak checker would rightly report).
struct Library {
    void* handle = nullptr;
    explicit Library(const char* soname) : handle(dlopen(soname, RTLD_LAZY | RTLD_LOCAL)) {}
    template <class F>
    F symbol(const char* name) const
    {
        return handle ? reinterpret_cast<F>(dlsym(handle, name)) : nullptr;
    }
    std::string directory() const
    {
        link_map* map = nullptr;
        if (!handle || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return {};
        const std::string path = map->l_name;
        const size_t slash = path.rfind('/');
        return slash == std::string::npos ? std::string() : path.substr(0, slash);
    }
};

// libavcodec and libavformat carry their version in their own name string
// ("Lavc59.37.100", which is what they write into the files they make): it is
// read from the file, which the loader would take from the same folder as
// libavutil. "0.0.0"-like text is taken only whole: digits, dot, digits, dot,
// digits, then the string's end.

// Where a 64-bit little-endian ELF file keeps its .rodata, which holds that
// text: its offset and size, or the whole file when it is some other file or
// the headers say nothing sound (every offset is checked against the size).
struct Range {
    size_t offset;
    size_t size;
};
Range readOnlyData(const unsigned char* file, size_t size)
{
    const Range whole{0, size};
    const auto number = [&](size_t at, size_t width) -> uint64_t {
        uint64_t v = 0;
        for (size_t i = width; i-- > 0;) v = (v << 8) | file[at + i];
        return v;
    };
    constexpr size_t HeaderSize = 64, SectionSize = 64;
    if (size < HeaderSize ||
        std::memcmp(file,
                    "\x7f"
                    "ELF",
                    4) != 0 ||
        file[4] != 2 || file[5] != 1)
        return whole;
    const uint64_t table = number(0x28, 8);
    const uint64_t entry = number(0x3A, 2);
    const uint64_t count = number(0x3C, 2);
    const uint64_t names = number(0x3E, 2);
    if (entry < SectionSize || names >= count || table > size || count > (size - table) / entry) return whole;
    const auto section = [&](uint64_t index) { return static_cast<size_t>(table + index * entry); };
    const uint64_t namesAt = number(section(names) + 0x18, 8);
    const uint64_t namesSize = number(section(names) + 0x20, 8);
    if (namesAt > size || namesSize > size - namesAt) return whole;
    constexpr char Wanted[] = ".rodata";
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t name = number(section(i), 4);
        if (name >= namesSize || namesSize - name < sizeof Wanted ||
            std::memcmp(file + namesAt + name, Wanted, sizeof Wanted) != 0)
            continue;
        const uint64_t at = number(section(i) + 0x18, 8);
        const uint64_t length = number(section(i) + 0x20, 8);
        if (at > size || length > size - at) return whole;
        return {static_cast<size_t>(at), static_cast<size_t>(length)};
    }
    return whole;
}

}  // namespace

std::string versionInLibraryFile(const std::string& path, const char* tag)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    std::string found;
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
        const size_t size = static_cast<size_t>(st.st_size);
        void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped != MAP_FAILED) {
            const auto* bytes = static_cast<const char*>(mapped);
            const size_t tagLength = std::strlen(tag);
            const auto search = [&](size_t from, size_t to) {
                size_t at = from;
                while (found.empty() && at < to) {
                    const void* hit = memmem(bytes + at, to - at, tag, tagLength);
                    if (!hit) break;
                    const size_t start = static_cast<size_t>(static_cast<const char*>(hit) - bytes);
                    size_t i = start + tagLength;
                    int dots = 0;
                    bool digit = false;
                    while (i < to &&
                           (std::isdigit(static_cast<unsigned char>(bytes[i])) || (bytes[i] == '.' && digit))) {
                        if (bytes[i] == '.') {
                            ++dots;
                            digit = false;
                        } else {
                            digit = true;
                        }
                        ++i;
                    }
                    if (i < to && bytes[i] == '\0' && dots == 2 && digit)
                        found.assign(bytes + start + tagLength, i - start - tagLength);
                    at = start + 1;
                }
            };
            // Only the pages searched are read: .rodata first, the rest if need be.
            const Range data = readOnlyData(static_cast<const unsigned char*>(mapped), size);
            search(data.offset, data.offset + data.size);
            if (found.empty() && data.size < size) search(0, size);
            munmap(mapped, size);
        }
    }
    close(fd);
    return found;
}

std::string ffmpegVersionsUnloaded()
{
#if defined(DADADO_AVUTIL_SONAME) && defined(DADADO_SWRESAMPLE_SONAME) && defined(DADADO_AVCODEC_SONAME) &&            \
    defined(DADADO_AVFORMAT_SONAME)
    const Library avutil(DADADO_AVUTIL_SONAME);
    const Library swresample(DADADO_SWRESAMPLE_SONAME);
    const auto info = avutil.symbol<const char* (*)()>("av_version_info");
    const auto avutilVersion = avutil.symbol<unsigned (*)()>("avutil_version");
    const auto swresampleVersion = swresample.symbol<unsigned (*)()>("swresample_version");
    const std::string folder = avutil.directory();
    if (!info || !avutilVersion || !swresampleVersion || folder.empty()) return {};
    const std::string avformat = versionInLibraryFile(folder + "/" + DADADO_AVFORMAT_SONAME, "Lavf");
    const std::string avcodec = versionInLibraryFile(folder + "/" + DADADO_AVCODEC_SONAME, "Lavc");
    if (avformat.empty() || avcodec.empty()) return {};
    return std::string("FFmpeg ") + info() + " (libavformat " + avformat + ", libavcodec " + avcodec + ", libavutil " +
           dotted(avutilVersion()) + ", libswresample " + dotted(swresampleVersion()) + ")";
#else
    return {};
#endif
}

}  // namespace host
