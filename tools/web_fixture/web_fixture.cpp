// dadado_web_fixture FILE.xm [MB]: writes the browser test's module, a square
// tone panned hard left that holds for about a minute, so the test can tell
// the page's left channel from its right. With MB, the module also carries a
// sample that no note plays, which makes the file about MB megabytes, for
// measuring what a large module costs.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "forge/xm_writer.h"

namespace {

forge::XmInstrument instrument(const char* name, std::vector<int16_t> data, uint8_t panning)
{
    forge::XmSample sample;
    sample.name = name;
    sample.loopLength = static_cast<uint32_t>(data.size());
    sample.data = std::move(data);
    sample.loop = forge::XmLoop::Forward;
    sample.volume = 64;
    sample.panning = panning;
    forge::XmInstrument result;
    result.name = name;
    result.samples.push_back(std::move(sample));
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: dadado_web_fixture FILE.xm [MB]\n");
        return 2;
    }
    const long megabytes = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 0;
    if (megabytes < 0 || megabytes > 1000) {
        std::fprintf(stderr, "dadado_web_fixture: MB is 0 to 1000\n");
        return 2;
    }
    forge::XmModule xm;
    xm.name = "left tone";
    xm.channels = 2;
    // A note at the start of each pattern, eight patterns of 64 rows.
    forge::XmPattern pattern;
    pattern.rows = 64;
    pattern.cells.resize(64 * 2);
    pattern.cells[0] = {forge::xmNote(5, 0), 1, forge::xmVolume(64), 0, 0};
    xm.patterns.push_back(pattern);
    xm.orders.assign(8, 0);

    // A square wave of 64 frames a period, panned hard left.
    std::vector<int16_t> square(64);
    for (size_t i = 0; i < square.size(); ++i) square[i] = i < 32 ? 127 * 256 : -128 * 256;
    xm.instruments.push_back(instrument("square", std::move(square), 0));
    if (megabytes > 0) {
        // 16-bit frames of a slow ramp, so no two megabytes of it are alike.
        std::vector<int16_t> ramp(static_cast<size_t>(megabytes) * 1024 * 1024 / 2);
        for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>((i / 7) & 0x7fff);
        xm.instruments.push_back(instrument("ballast", std::move(ramp), 128));
    }

    const std::vector<uint8_t> bytes = forge::writeXm(xm);
    if (bytes.empty()) {
        std::fprintf(stderr, "dadado_web_fixture: %s\n", forge::xmModuleProblem(xm).c_str());
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "dadado_web_fixture: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
