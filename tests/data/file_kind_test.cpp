// Telling files apart by what they hold, whatever their names.
#include "data/file_kind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/archive.h"
#include "data/picture.h"
#include "platform/mod_fixture.h"
#include "platform/xm_fixture.h"

namespace {

using data::FileKind;

template <size_t N>
std::vector<uint8_t> bytesOf(const char (&text)[N])
{
    // N counts the literal's closing zero, which is dropped here. Taking the length from the array
    // type keeps zeros inside the text: the RIFF case yields all 16 of its bytes, where strlen
    // would stop at 5.
    return {text, text + N - 1};
}

TEST(FileKind, NamesWhatAFileHolds)
{
    xm_fixture::Module xm;
    xm.orders = {0};
    xm.patterns = {{16, {{0, 0, 49, 1}}}};
    std::vector<uint8_t> archive;
    std::string error;
    ASSERT_TRUE(data::buildArchive({{"graffa\\river.scx", {1, 2, 3}}}, archive, error));
    // Two by two pixels and a black palette are enough for the SCX case.
    const std::vector<uint8_t> palette(768, 0), pixels(4, 0);
    std::vector<uint8_t> png = bytesOf("\x89PNG\r\n\x1A\n");
    // Only the eight signature bytes are real; the zeros after them form no PNG chunk, so the
    // signature alone has to decide.
    png.resize(64, 0);
    // A MOD whose title reads like a weak signature is still a module.
    std::vector<uint8_t> modTitledBm = mod_fixture::write({});
    // These two letters are all that the BMP case below shares with this one, so the module test
    // has to win over the BMP test.
    modTitledBm[0] = 'B';
    modTitledBm[1] = 'M';

    struct Case {
        std::vector<uint8_t> bytes;
        FileKind kind;
        std::string what;
    };
    // The MP4 literal is split after \x18 because a hex escape takes in every hex digit that
    // follows, and the f of ftyp is one. The SCX, sound, video, text, unknown and empty cases
    // share the kind Other, so only the wording tells them apart.
    const Case cases[] = {
        {xm_fixture::write(xm), FileKind::Module, "a Fast Tracker II module"},
        {mod_fixture::write({}), FileKind::Module, "an Amiga Protracker/Compatible module"},
        {modTitledBm, FileKind::Module, "an Amiga Protracker/Compatible module"},
        {archive, FileKind::Archive, "a dadado archive"},
        {png, FileKind::Png, "a PNG picture"},
        {data::encodeScx(2, 2, palette.data(), pixels.data()), FileKind::Other, "an SCX picture"},
        {bytesOf("RIFF\x10\0\0\0WAVEfmt "), FileKind::Other, "a WAV sound file"},
        {bytesOf("BM\x10\0\0\0"), FileKind::Other, "a BMP picture"},
        // The player's test goes by the signature; loading says the rest.
        {bytesOf("Extended Module: cut short"), FileKind::Module, "a Fast Tracker II module"},
        {bytesOf("just some words\n"), FileKind::Other, "a text file"},
        {bytesOf("tabs\tand\r\nline ends, caf\xC3\xA9\n"), FileKind::Other, "a text file"},
        // DEL is a control character, not text.
        {bytesOf("words and a DEL\x7F\n"), FileKind::Other, "a file of no kind the show knows"},
        {bytesOf("\0\0\0\x18"
                 "ftypisom\0\0\x02\0isomiso2mp41"),
         FileKind::Other, "an MP4 video"},
        {std::vector<uint8_t>(300, 0xEE), FileKind::Other, "a file of no kind the show knows"},
        {{}, FileKind::Other, "an empty file"},
    };
    // The wording serves as the label of a failed kind check and as an expected value itself.
    for (const Case& c : cases) {
        const data::FileIdentity identity = data::identifyFile(c.bytes);
        EXPECT_EQ(identity.kind, c.kind) << c.what;
        EXPECT_EQ(identity.what, c.what);
    }
    // The format is the bare name, without the article and the word module that the description
    // puts around it.
    EXPECT_EQ(data::identifyFile(xm_fixture::write(xm)).format, "Fast Tracker II");
}

}  // namespace
