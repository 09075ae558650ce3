// dadado-pack: look into archives, take them apart, put them together, and
// turn SCX pictures into PNG and back, for people who want to replace art.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace pack {

// Runs one command line (args without the program name). Messages go to
// `out` and `err`; the result is the exit status: 0 on success, 1 on bad
// input, 2 on bad usage. Output files are written whole or not at all.
int runPack(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

// The conversions, in memory.
// SCX to an 8-bit palette PNG: the 6-bit palette widened with the DAC's rule.
bool scxToPng(const std::vector<uint8_t>& scx, std::vector<uint8_t>& png, std::string& error);
// PNG to SCX. A palette PNG keeps its indices and palette; a truecolour PNG
// with 256 colours or fewer keeps them in order of first use; any other is
// quantized. keyed: pixels with alpha below one half become index 0.
bool pngToScx(const std::vector<uint8_t>& png, bool keyed, std::vector<uint8_t>& scx, std::string& error);
// PNG to SCX on a given 6-bit palette (pictures that must share one). A
// palette PNG painted with exactly that palette keeps its indices; any other
// picture is mapped onto it, dithered. keyed: see-through pixels (alpha below
// one half, or index 0 of a palette PNG) become index 0, and no other pixel does.
bool pngToScxWithPalette(const std::vector<uint8_t>& png, const std::vector<uint8_t>& palette6, bool keyed,
                         std::vector<uint8_t>& scx, std::string& error);
// A contact sheet of every SCX picture of an archive image, shown 4:3.
bool contactSheet(const std::vector<uint8_t>& archive, std::vector<uint8_t>& png, std::string& error);

// A member name as a relative path under an output folder, or empty when
// the name could step outside it (absolute, "..", empty parts).
std::string memberPath(const std::string& name);

}  // namespace pack
