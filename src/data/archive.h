// The asset archive: a directory of 40 named members at the end of one file.
// Members are opened by name and read like small files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace data {

inline constexpr int ArchiveEntryCount = 40;
inline constexpr int ArchiveEntrySize = 28;
inline constexpr int ArchiveNameField = 20;
inline constexpr int ArchiveDirectoryBytes = ArchiveEntryCount * ArchiveEntrySize;  // 1120
inline constexpr int ArchiveTrailerBytes = 4;
inline constexpr int ArchiveHandleCount = 20;
inline constexpr size_t ArchiveNameLimit = 127;

struct ArchiveEntry {
    char name[ArchiveNameField];
    uint32_t size;
    uint32_t offset;
};

struct MemberHandle {
    uint32_t inUse = 0;
    uint32_t size = 0;
    uint32_t start = 0;
    uint32_t end = 0;
    int32_t position = 0;
    std::FILE* stream = nullptr;
};

bool openArchive(const char* name);
MemberHandle* openMember(const char* name);
size_t readMember(void* buffer, size_t size, size_t count, MemberHandle* handle);
int seekMember(MemberHandle* handle, int32_t offset, int origin);
int32_t tellMember(const MemberHandle* handle);
int closeMember(MemberHandle* handle);

// Bytes from the handle's read position to the end of the archive file: the
// most any read through it can deliver.
int64_t memberBytesAvailable(MemberHandle* handle);

// The directory as read (tests and tools).
const ArchiveEntry* archiveDirectory();
// Whether openArchive has found the file and read its directory.
bool archiveIsOpen();
// Closes every open handle and forgets the archive (tests).
void closeArchive();
// Called with every name openMember is asked for, found or not; null for none.
// Lets a test see which members a loader reads.
using MemberLookupWatch = void (*)(const char* name);
void watchMemberLookups(MemberLookupWatch watch);

// Closes a member when the operation that opened it ends.
class MemberScope {
public:
    explicit MemberScope(MemberHandle* handle) : handle_(handle) {}
    ~MemberScope()
    {
        if (handle_) closeMember(handle_);
    }
    MemberScope(const MemberScope&) = delete;
    MemberScope& operator=(const MemberScope&) = delete;
    MemberHandle* get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
private:
    MemberHandle* handle_;
};

// Writing archives (the forge and the pack tool).
struct ArchiveMember {
    std::string name;
    std::vector<uint8_t> bytes;
};
// Lays the members out, then the directory and the trailer. Fails (returns
// false with a reason) on more than 40 members or a name of 20 or more bytes.
bool buildArchive(const std::vector<ArchiveMember>& members, std::vector<uint8_t>& out, std::string& error);
// Reads every named member of an archive image in memory; entries whose range
// lies outside the image are reported as an error.
bool parseArchive(const std::vector<uint8_t>& image, std::vector<ArchiveMember>& members, std::string& error);
// The same, each member a view of the image (which must outlive them): members
// that overlap, or all start at 0, cost nothing more than the image itself.
struct ArchiveMemberView {
    std::string name;
    std::span<const uint8_t> bytes;
};
bool parseArchiveView(std::span<const uint8_t> image, std::vector<ArchiveMemberView>& members, std::string& error);
// Whether the image ends in a trailer that points at a whole directory: an
// archive, even when its directory fails parseArchive.
bool hasArchiveTrailer(std::span<const uint8_t> image);

}  // namespace data
