#include "host/ffmpeg_versions.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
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
std::string versionInFile(const std::string& path, const char* tag)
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
            size_t at = 0;
            while (found.empty() && at < size) {
                const void* hit = memmem(bytes + at, size - at, tag, tagLength);
                if (!hit) break;
                const size_t start = static_cast<size_t>(static_cast<const char*>(hit) - bytes);
                size_t i = start + tagLength;
                int dots = 0;
                bool digit = false;
                while (i < size && (std::isdigit(static_cast<unsigned char>(bytes[i])) || (bytes[i] == '.' && digit))) {
                    if (bytes[i] == '.') {
                        ++dots;
                        digit = false;
                    } else {
                        digit = true;
                    }
                    ++i;
                }
                if (i < size && bytes[i] == '\0' && dots == 2 && digit)
                    found.assign(bytes + start + tagLength, i - start - tagLength);
                at = start + 1;
            }
            munmap(mapped, size);
        }
    }
    close(fd);
    return found;
}

}  // namespace

std::string ffmpegVersionsUnloaded()
{
#if defined(DADADO_AVUTIL_SONAME) && defined(DADADO_SWRESAMPLE_SONAME) && defined(DADADO_AVCODEC_SONAME) && \
    defined(DADADO_AVFORMAT_SONAME)
    const Library avutil(DADADO_AVUTIL_SONAME);
    const Library swresample(DADADO_SWRESAMPLE_SONAME);
    const auto info = avutil.symbol<const char* (*)()>("av_version_info");
    const auto avutilVersion = avutil.symbol<unsigned (*)()>("avutil_version");
    const auto swresampleVersion = swresample.symbol<unsigned (*)()>("swresample_version");
    const std::string folder = avutil.directory();
    if (!info || !avutilVersion || !swresampleVersion || folder.empty()) return {};
    const std::string avformat = versionInFile(folder + "/" + DADADO_AVFORMAT_SONAME, "Lavf");
    const std::string avcodec = versionInFile(folder + "/" + DADADO_AVCODEC_SONAME, "Lavc");
    if (avformat.empty() || avcodec.empty()) return {};
    return std::string("FFmpeg ") + info() + " (libavformat " + avformat + ", libavcodec " + avcodec + ", libavutil " +
           dotted(avutilVersion()) + ", libswresample " + dotted(swresampleVersion()) + ")";
#else
    return {};
#endif
}

}  // namespace host
