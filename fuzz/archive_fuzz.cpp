// The archive directory and member reads over an arbitrary file.
#include <algorithm>
#include <cstring>

#include "fuzz_support.h"

namespace {

uint32_t le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// The directory's first byte when the trailer points inside the file, else
// -1. A directory that runs past the end is read as far as the file goes.
long long directoryAt(const uint8_t* bytes, size_t size)
{
    if (size < 4) return -1;
    const auto distance = static_cast<int32_t>(le32(bytes + size - 4));
    const long long start = static_cast<long long>(size) + distance;
    if (start < 0 || start >= static_cast<long long>(size)) return -1;
    return start;
}

// Reads through a member handle must deliver the file's own bytes from where
// the member starts, and nothing the file does not hold.
void checkMember(const uint8_t* bytes, size_t size, const data::ArchiveEntry& entry)
{
    data::MemberScope member(data::openMember(entry.name));
    FUZZ_CHECK(member);
    FUZZ_CHECK(member.get()->start == entry.offset && member.get()->size == entry.size);

    uint8_t buffer[512];
    const size_t want = std::min<size_t>(entry.size, sizeof buffer);
    const size_t got = data::readMember(buffer, 1, want, member.get());
    const size_t inFile = entry.offset < size ? size - entry.offset : 0;
    FUZZ_CHECK(got == std::min(want, inFile));
    FUZZ_CHECK(got == 0 || std::memcmp(buffer, bytes + entry.offset, got) == 0);
    FUZZ_CHECK(data::tellMember(member.get()) == static_cast<int32_t>(want));

    // The last four bytes, counted from the member's end.
    data::seekMember(member.get(), -4, 2);
    FUZZ_CHECK(data::tellMember(member.get()) == static_cast<int32_t>(entry.size - 4u));
    // The member's end is start + size in 32 bits, so a range that wraps has
    // its end near the start of the file.
    const long long tail = static_cast<long long>(static_cast<uint32_t>(entry.offset + entry.size)) - 4;
    uint8_t last[4] = {};
    const size_t items = data::readMember(last, 4, 1, member.get());
    if (tail >= 0 && tail + 4 <= static_cast<long long>(size)) {
        FUZZ_CHECK(items == 1 && std::memcmp(last, bytes + tail, 4) == 0);
    } else if (tail >= 0) {
        FUZZ_CHECK(items == 0);
    }
    FUZZ_CHECK(data::memberBytesAvailable(member.get()) <= static_cast<int64_t>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (!fuzzing::writeFile(fuzzing::tempFile(), bytes, size)) return 0;
    const long long start = directoryAt(bytes, size);
    const bool opened = data::openArchive(fuzzing::tempFile().c_str());
    // Opened exactly when the directory starts inside the file.
    FUZZ_CHECK(opened == (start >= 0));

    if (opened) {
        // The file's bytes from the start, zeros past the end.
        uint8_t raw[data::ArchiveDirectoryBytes] = {};
        std::memcpy(raw, bytes + start, std::min<size_t>(sizeof raw, size - static_cast<size_t>(start)));
        const data::ArchiveEntry* directory = data::archiveDirectory();
        FUZZ_CHECK(std::memcmp(directory[0].name, raw, data::ArchiveNameField) == 0);
        for (int i = 0; i < data::ArchiveEntryCount; ++i) {
            const uint8_t* record = raw + i * data::ArchiveEntrySize;
            FUZZ_CHECK(std::memcmp(directory[i].name, record, data::ArchiveNameField) == 0);
            FUZZ_CHECK(directory[i].size == le32(record + 20) && directory[i].offset == le32(record + 24));
            if (strnlen(directory[i].name, data::ArchiveNameField) == data::ArchiveNameField) {
                FUZZ_CHECK(data::openMember(std::string(directory[i].name, data::ArchiveNameField).c_str()) == nullptr);
                continue;
            }
            if (directory[i].name[0] == '\0') continue;
            // With a name twice in the directory, the last record wins.
            int last = i;
            for (int j = i + 1; j < data::ArchiveEntryCount; ++j)
                if (strncmp(directory[j].name, directory[i].name, data::ArchiveNameField) == 0) last = j;
            if (last == i) checkMember(bytes, size, directory[i]);
        }
    }
    data::closeArchive();

    std::vector<data::ArchiveMember> members;
    std::string error;
    const std::vector<uint8_t> image(bytes, bytes + size);
    if (data::parseArchive(image, members, error)) {
        FUZZ_CHECK(start >= 0);
        size_t total = 0;
        for (const data::ArchiveMember& m : members) total += m.bytes.size();
        // Every member a copy of bytes inside the file: never more than 40 of them.
        FUZZ_CHECK(members.size() <= data::ArchiveEntryCount && total <= size * data::ArchiveEntryCount);
    } else {
        FUZZ_CHECK(!error.empty());
    }
    return 0;
}
