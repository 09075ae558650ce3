// dadado_web_fixture FILE.xm: writes the browser test's module, a square tone
// panned hard left that holds for about a minute, so the test can tell the
// page's left channel from its right.
#include <cstdio>
#include <fstream>

#include "platform/xm_fixture.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: dadado_web_fixture FILE.xm\n");
        return 2;
    }
    xm_fixture::Module m;
    m.channels = 2;
    m.samplePan = 0;
    // A note at the start of each pattern, eight patterns of 64 rows.
    m.patterns.push_back({64, {{0, 0, forge::xmNote(5, 0), 1, forge::xmVolume(64)}}});
    m.orders.assign(8, 0);
    const std::vector<uint8_t> bytes = xm_fixture::write(m);
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (bytes.empty() || !out) {
        std::fprintf(stderr, "dadado_web_fixture: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
