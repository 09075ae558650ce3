/*
 * Identifies a file from its bytes by running tests in a fixed order, where the first to succeed
 * decides. Unmistakable signatures come first, then the archive and module parsers, then the
 * weaker signatures and the text check, which can only supply a description. Only PNG pictures,
 * archives and modules get a kind of their own; everything else stays Other with words for a
 * message.
 */
#include "data/file_kind.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "data/archive.h"
#include "platform/soundkit/xm_player.h"

namespace data {

// Wording for messages only: which modules are accepted is decided by xmTestModule, not by this
// list.
const char* const PlayableModuleFormats =
    "XM (FastTracker 2), MOD (ProTracker and its kin), S3M (Scream Tracker 3), IT (Impulse Tracker), "
    "MED, MTM, 669, STM, ULT, FAR, OKT and the other tracker formats libxmp reads";

namespace {

bool startsWith(std::span<const uint8_t> bytes, const char* magic, size_t at = 0)
{
    const size_t n = std::strlen(magic);
    return bytes.size() >= at + n && std::memcmp(bytes.data() + at, magic, n) == 0;
}

// A null description marks a container whose contents need a second look: for RIFF, matchSignature
// checks for "WAVE" at byte 8. Magics are measured with strlen, so none may contain a zero byte.
struct Signature {
    const char* magic;
    size_t at;
    const char* what;
};

// Signatures that leave no doubt, tried before the tests that weigh a file up.
constexpr Signature StrongSignatures[] = {
    {"RIX3", 0, "an SCX picture"},
    {"\xFF\xD8\xFF", 0, "a JPEG picture"},
    {"GIF8", 0, "a GIF picture"},
    {"RIFF", 0, nullptr},  // see below
    {"OggS", 0, "an Ogg sound or video file"},
    {"fLaC", 0, "a FLAC sound file"},
    {"\x1A\x45\xDF\xA3", 0, "a Matroska video"},
    {"PK\x03\x04", 0, "a ZIP archive"},
    {"%PDF", 0, "a PDF document"},
    {"\x7F"
     "ELF",
     0, "a program (ELF)"},
};
// Short or late ones, which a module's free-text title could begin with:
// tried only once the player has said it is no module.
constexpr Signature WeakSignatures[] = {
    {"BM", 0, "a BMP picture"},
    {"ID3", 0, "an MP3 sound file"},
    {"ftyp", 4, "an MP4 video"},
    {"\x1F\x8B", 0, "a gzip-compressed file"},
};

template <size_t N>
const char* matchSignature(std::span<const uint8_t> bytes, const Signature (&signatures)[N])
{
    for (const Signature& s : signatures) {
        if (!startsWith(bytes, s.magic, s.at)) continue;
        if (!s.what) return startsWith(bytes, "WAVE", 8) ? "a WAV sound file" : "a RIFF file";
        return s.what;
    }
    return nullptr;
}

// A directory with no named entries parses without error, so at least one member is required
// before the file counts as an archive.
bool isShowArchive(std::span<const uint8_t> bytes)
{
    std::vector<ArchiveMember> members;
    std::string ignored;
    return parseArchive(std::vector<uint8_t>(bytes.begin(), bytes.end()), members, ignored) && !members.empty();
}

// Printable ASCII or well-formed UTF-8, as far as the first few kilobytes go.
bool looksLikeText(std::span<const uint8_t> bytes)
{
    const size_t n = std::min<size_t>(bytes.size(), 4096);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = bytes[i];
        if (c < 0x80) {
            if ((c < 0x20 && c != '\n' && c != '\r' && c != '\t') || c == 0x7F) return false;
            continue;
        }
        // Gives the number of continuation bytes: 1 for 0xC3, 2 for 0xE2, 3 for 0xF0, and 0 for
        // bytes that cannot lead, such as 0x80. Values from 0xF5 up fall into the 0xE0 case and
        // get 2, which is why the next line tests for them separately.
        const size_t follow = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
        if (follow == 0 || c >= 0xF5) return false;
        // A character cut off by the end of the examined bytes is accepted, as only the bytes
        // present are checked.
        for (size_t k = 1; k <= follow; ++k)
            if (i + k < n && (bytes[i + k] & 0xC0) != 0x80) return false;
        i += follow;
    }
    return true;
}

}  // namespace

FileIdentity identifyFile(std::span<const uint8_t> bytes)
{
    FileIdentity identity;
    if (bytes.empty()) {
        identity.what = "an empty file";
        return identity;
    }
    if (startsWith(bytes, "\x89PNG\r\n\x1A\n")) {
        identity.kind = FileKind::Png;
        identity.what = "a PNG picture";
        return identity;
    }
    if (const char* what = matchSignature(bytes, StrongSignatures)) {
        identity.what = what;
        return identity;
    }
    if (isShowArchive(bytes)) {
        identity.kind = FileKind::Archive;
        identity.what = "a dadado archive";
        return identity;
    }
    if (std::string format; platform::xmTestModule(bytes, format)) {
        identity.kind = FileKind::Module;
        identity.format = format;
        // The article follows the first letter: "Impulse Tracker" gives "an Impulse Tracker
        // module", "Scream Tracker 3" gives "a Scream Tracker 3 module", and an empty format "a
        // module".
        identity.what = (format.empty() ? std::string("a")
                                        : (std::strchr("AEIOU", format[0]) ? "an " : "a ") + format) +
                        " module";
        return identity;
    }
    if (const char* what = matchSignature(bytes, WeakSignatures)) identity.what = what;
    else if (looksLikeText(bytes)) identity.what = "a text file";
    else identity.what = "a file of no kind the show knows";
    return identity;
}

}  // namespace data
