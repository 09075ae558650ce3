/*
 * Reads named members out of one file whose directory is found through its last four bytes, and
 * builds or parses such files in memory. openArchive copies the directory into file-wide state;
 * openMember searches that copy and gives each handle its own stream on the archive, reopened by
 * the stored name, so handles read and seek independently. Handles come from a fixed pool, and a
 * slot is free again only after closeMember or closeArchive. The building and parsing functions
 * touch none of this state and work on bytes the caller holds.
 */
#include "data/archive.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "data/bytes.h"
#include "platform/console.h"
#include "system/input_file.h"

namespace data {
namespace {

std::array<ArchiveEntry, ArchiveEntryCount> directory{};
std::array<char, ArchiveNameLimit + 1> archiveName{};
// openMember hands out pointers into this array, so a pointer kept after closing may later refer
// to another member. A slot with inUse at zero is free.
std::array<MemberHandle, ArchiveHandleCount> handles{};
bool archiveOpen = false;
MemberLookupWatch lookupWatch = nullptr;

ArchiveEntry decodeEntry(const uint8_t* record)
{
    ArchiveEntry entry{};
    std::memcpy(entry.name, record, ArchiveNameField);
    entry.size = le32(record + 20);
    entry.offset = le32(record + 24);
    return entry;
}

// A directory name matches only when it is terminated inside its field; a
// field with no zero byte names nothing.
bool nameMatches(const ArchiveEntry& entry, const char* name)
{
    const size_t length = strnlen(entry.name, ArchiveNameField);
    if (length == ArchiveNameField) return false;
    return std::strcmp(entry.name, name) == 0;
}

// Where the directory starts, or -1 when the trailer does not point inside
// the file.
long directoryStart(std::FILE* file, long& fileSize)
{
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    fileSize = std::ftell(file);
    if (fileSize < ArchiveTrailerBytes) return -1;
    uint8_t trailer[4];
    if (std::fseek(file, fileSize - ArchiveTrailerBytes, SEEK_SET) != 0) return -1;
    if (std::fread(trailer, 1, 4, file) != 4) return -1;
    // The trailer is a signed distance from the end of the file: with 5000 bytes, -1124 puts the
    // directory at 3876. Zero or a positive value would start at or past the end and is refused.
    const auto distance = static_cast<int32_t>(le32(trailer));
    const long long start = static_cast<long long>(fileSize) + distance;
    if (start < 0 || start >= fileSize) return -1;
    return static_cast<long>(start);
}

}  // namespace

// The directory is read in full before the shared state changes, so a failed call leaves an
// earlier archive and its handles as they were. A successful call goes through closeArchive, which
// also drops the lookup watch; a watch must therefore be set afterwards.
bool openArchive(const char* name)
{
    if (!name || std::strlen(name) > ArchiveNameLimit) return false;
    // Only a regular file: a folder has no size to reckon with, and a FIFO
    // would hold the show for ever.
    std::FILE* file = sys::openRegularFile(name);
    if (!file) return false;
    long fileSize = 0;
    const long start = directoryStart(file, fileSize);
    // A directory that runs on past the file's end is read as far as the file
    // goes; the records beyond it are empty.
    uint8_t raw[ArchiveDirectoryBytes] = {};
    // With 3000 bytes and a directory at 2500, 500 bytes are read and the other 620 of raw stay
    // zero. When start is -1 this count is meaningless, but the test of start below comes first
    // and nothing is read.
    const size_t inFile = static_cast<size_t>(std::min<long>(ArchiveDirectoryBytes, fileSize - start));
    const bool ok = start >= 0 && std::fseek(file, start, SEEK_SET) == 0 && std::fread(raw, 1, inFile, file) == inFile;
    std::fclose(file);
    if (!ok) return false;

    closeArchive();
    std::strcpy(archiveName.data(), name);
    for (int i = 0; i < ArchiveEntryCount; ++i) directory[i] = decodeEntry(raw + i * ArchiveEntrySize);
    archiveOpen = true;
    return true;
}

void watchMemberLookups(MemberLookupWatch watch) { lookupWatch = watch; }

// The watch hears the name even when no archive is open. The search does not stop at the first
// match: each matching record takes a handle of its own, and the last one opened is returned.
MemberHandle* openMember(const char* name)
{
    if (lookupWatch && name) lookupWatch(name);
    if (!archiveOpen || !name) return nullptr;
    MemberHandle* result = nullptr;
    for (const ArchiveEntry& entry : directory) {
        if (!nameMatches(entry, name)) continue;
        MemberHandle* handle = nullptr;
        for (MemberHandle& h : handles) {
            if (!h.inUse) {
                handle = &h;
                break;
            }
        }
        // A record that cannot be opened gives no handle; a handle already
        // opened for an earlier record of the name is still the answer.
        if (!handle) {
            platform::consolePrint("\ndFILE: Too many openfiles!");
            continue;
        }
        std::FILE* stream = sys::openRegularFile(archiveName.data());
        if (!stream) {
            platform::consolePrint("\nWhadda hell!?");
            continue;
        }
        std::fseek(stream, static_cast<long>(entry.offset), SEEK_SET);
        handle->inUse = 1;
        handle->size = entry.size;
        handle->start = entry.offset;
        handle->end = entry.offset + entry.size;
        handle->position = 0;
        handle->stream = stream;
        result = handle;
    }
    return result;
}

size_t readMember(void* buffer, size_t size, size_t count, MemberHandle* handle)
{
    if (!handle || !handle->inUse || !handle->stream) return 0;
    // The position moves by the amount asked for, not by what fread delivers, so after a short
    // read it is ahead of the stream. The sum is done unsigned because signed overflow would be
    // undefined.
    handle->position = static_cast<int32_t>(static_cast<uint32_t>(handle->position) +
                                            static_cast<uint32_t>(size * count));
    if (size == 0 || count == 0) return 0;
    return std::fread(buffer, size, count, handle->stream);
}

// Origin 0 counts from the member's start, 1 from the current position and 2 from its end. For a
// member at 1000 with 200 bytes, origin 2 and offset -50 seek to 1150 in the file and set position
// 150. The result is 1 in every case, so it tells a caller nothing about success.
int seekMember(MemberHandle* handle, int32_t offset, int origin)
{
    if (!handle || !handle->inUse || !handle->stream) return 1;
    long long target = 0;
    switch (origin) {
    case 0:
        target = static_cast<long long>(handle->start) + offset;
        handle->position = offset;
        break;
    case 1:
        // Relative seeks start from the recorded position rather than the stream's, so after a
        // short read they land where a full read would have led.
        handle->position = static_cast<int32_t>(static_cast<uint32_t>(handle->position) +
                                                static_cast<uint32_t>(offset));
        target = static_cast<long long>(handle->start) + handle->position;
        break;
    case 2:
        target = static_cast<long long>(handle->end) + offset;
        handle->position = static_cast<int32_t>(handle->size + static_cast<uint32_t>(offset));
        break;
    default: return 1;
    }
    // A position before the file cannot be sought; the stream stays where it was.
    if (target >= 0) std::fseek(handle->stream, static_cast<long>(target), SEEK_SET);
    return 1;
}

int32_t tellMember(const MemberHandle* handle) { return handle ? handle->position : 0; }

// Resetting the whole handle is what returns its slot to openMember. Null and already closed
// handles are accepted and change nothing.
int closeMember(MemberHandle* handle)
{
    if (!handle || !handle->inUse) return 1;
    if (handle->stream) std::fclose(handle->stream);
    *handle = MemberHandle{};
    return 1;
}

// Measures by seeking to the end of the file and back, leaving both the stream and the recorded
// position where they were. A failed measurement counts as 0.
int64_t memberBytesAvailable(MemberHandle* handle)
{
    if (!handle || !handle->inUse || !handle->stream) return 0;
    const long here = std::ftell(handle->stream);
    if (here < 0 || std::fseek(handle->stream, 0, SEEK_END) != 0) return 0;
    const long end = std::ftell(handle->stream);
    std::fseek(handle->stream, here, SEEK_SET);
    return end > here ? end - here : 0;
}

const ArchiveEntry* archiveDirectory() { return directory.data(); }

bool archiveIsOpen() { return archiveOpen; }

void closeArchive()
{
    for (MemberHandle& h : handles) closeMember(&h);
    directory = {};
    archiveName = {};
    archiveOpen = false;
    lookupWatch = nullptr;
}

// A single member of 100 bytes fills bytes 0 to 99, the directory 100 to 1219 and the trailer 1220
// to 1223; its distance of -1124 from the total of 1224 leads back to 100. On failure, out may
// already hold some members.
bool buildArchive(const std::vector<ArchiveMember>& members, std::vector<uint8_t>& out, std::string& error)
{
    if (members.size() > static_cast<size_t>(ArchiveEntryCount)) {
        error = "an archive holds at most 40 members";
        return false;
    }
    out.clear();
    std::vector<uint8_t> dir;
    for (const ArchiveMember& m : members) {
        // One byte of the 20 must remain zero, since nameMatches refuses a name without a
        // terminator.
        if (m.name.empty() || m.name.size() >= static_cast<size_t>(ArchiveNameField)) {
            error = "member name \"" + m.name + "\" must have 1 to 19 characters";
            return false;
        }
        // The limit lies 65536 below 2^31, so the 1124 bytes of directory and trailer still fit
        // and every offset stays within a signed 32-bit value.
        if (out.size() + m.bytes.size() > 0x7FFF0000u) {
            error = "archive too large";
            return false;
        }
        char field[ArchiveNameField] = {};
        std::memcpy(field, m.name.data(), m.name.size());
        dir.insert(dir.end(), field, field + ArchiveNameField);
        putLe32(dir, static_cast<uint32_t>(m.bytes.size()));
        // The size of out is this member's offset only until its bytes are appended, so this has
        // to come before the insert.
        putLe32(dir, static_cast<uint32_t>(out.size()));
        out.insert(out.end(), m.bytes.begin(), m.bytes.end());
    }
    dir.resize(ArchiveDirectoryBytes, 0);
    out.insert(out.end(), dir.begin(), dir.end());
    putLe32(out, static_cast<uint32_t>(-(ArchiveDirectoryBytes + ArchiveTrailerBytes)));
    return true;
}

// Stricter than openArchive, which accepts a directory cut short by the end of the file: here all
// 1120 bytes must lie inside the image.
bool hasArchiveTrailer(std::span<const uint8_t> image)
{
    if (image.size() < static_cast<size_t>(ArchiveTrailerBytes)) return false;
    const auto distance = static_cast<int32_t>(le32(image.data() + image.size() - 4));
    const long long start = static_cast<long long>(image.size()) + distance;
    return start >= 0 && start + ArchiveDirectoryBytes <= static_cast<long long>(image.size());
}

bool parseArchiveView(std::span<const uint8_t> image, std::vector<ArchiveMemberView>& members, std::string& error)
{
    members.clear();
    if (image.size() < static_cast<size_t>(ArchiveTrailerBytes)) {
        error = "file too short to be an archive";
        return false;
    }
    if (!hasArchiveTrailer(image)) {
        error = "the trailer does not point at a directory inside the file";
        return false;
    }
    const auto distance = static_cast<int32_t>(le32(image.data() + image.size() - 4));
    const auto start = static_cast<size_t>(static_cast<long long>(image.size()) + distance);
    for (int i = 0; i < ArchiveEntryCount; ++i) {
        const ArchiveEntry entry = decodeEntry(image.data() + start + i * ArchiveEntrySize);
        const size_t length = strnlen(entry.name, ArchiveNameField);
        if (length == 0) continue;
        if (length == ArchiveNameField) {
            error = "directory entry " + std::to_string(i) + " has an unterminated name";
            members.clear();
            return false;
        }
        // Added in 64 bits because a 32-bit sum could wrap: offset 0xFFFFFFF0 with size 0x20 would
        // give 0x10 and pass the test.
        const uint64_t end = static_cast<uint64_t>(entry.offset) + entry.size;
        if (end > image.size()) {
            error = "member \"" + std::string(entry.name, length) + "\" lies outside the file";
            members.clear();
            return false;
        }
        members.push_back({std::string(entry.name, length), image.subspan(entry.offset, entry.size)});
    }
    return true;
}

// Copies each view's bytes, so the members outlive the image; overlapping members are each copied
// in full.
bool parseArchive(const std::vector<uint8_t>& image, std::vector<ArchiveMember>& members, std::string& error)
{
    members.clear();
    std::vector<ArchiveMemberView> views;
    if (!parseArchiveView(image, views, error)) return false;
    for (const ArchiveMemberView& v : views)
        members.push_back({v.name, std::vector<uint8_t>(v.bytes.begin(), v.bytes.end())});
    return true;
}

}  // namespace data
