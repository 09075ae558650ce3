#include "pack/reduce.h"

#include <algorithm>
#include <array>

#include "picture/mapping.h"
#include "picture/palette.h"

namespace pack {
namespace {

// Rounds of refinement after the cut: most of the gain comes in the first few.
constexpr int RefineRounds = 6;

// A colour of the picture in 6-bit parts, and how many pixels have it.
struct Entry {
    std::array<uint8_t, 3> c;
    uint32_t count;
};

// A run of entries (a box of the colour space) and what splitting it gains.
struct Box {
    size_t begin, end;
    int axis = 0;      // the part with the largest spread
    double error = 0;  // the pixels' squared distance from the box's mean
};

Box measured(const std::vector<Entry>& entries, size_t begin, size_t end)
{
    Box box{begin, end};
    double n = 0, sum[3] = {}, sq[3] = {};
    for (size_t i = begin; i < end; ++i) {
        const double w = entries[i].count;
        n += w;
        for (int k = 0; k < 3; ++k) {
            sum[k] += w * entries[i].c[k];
            sq[k] += w * entries[i].c[k] * entries[i].c[k];
        }
    }
    double best = -1;
    for (int k = 0; k < 3; ++k) {
        const double spread = sq[k] - sum[k] * sum[k] / n;
        box.error += spread;
        if (spread > best) {
            best = spread;
            box.axis = k;
        }
    }
    // A box of one colour cannot be split.
    if (end - begin < 2) box.error = 0;
    return box;
}

}  // namespace

data::Picture reduceColours(int width, int height, const std::vector<uint8_t>& rgba, bool keyed)
{
    const size_t count = static_cast<size_t>(width) * height;
    // The picture's colours as the DAC can show them.
    std::vector<uint32_t> histogram(64 * 64 * 64, 0);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* px = &rgba[i * 4];
        if (keyed && px[3] < 128) continue;
        ++histogram[(picture::to6(px[0]) << 12) | (picture::to6(px[1]) << 6) | picture::to6(px[2])];
    }
    std::vector<Entry> entries;
    for (uint32_t v = 0; v < histogram.size(); ++v)
        if (histogram[v])
            entries.push_back(
                {{static_cast<uint8_t>(v >> 12), static_cast<uint8_t>((v >> 6) & 63), static_cast<uint8_t>(v & 63)},
                 histogram[v]});

    // Split the box whose pixels are farthest from its mean, along its widest
    // part, where half of its pixels lie on either side.
    const size_t slots = keyed ? 255 : 256;
    std::vector<Box> boxes;
    if (!entries.empty()) boxes.push_back(measured(entries, 0, entries.size()));
    while (boxes.size() < slots) {
        const auto worst = std::max_element(boxes.begin(), boxes.end(),
                                            [](const Box& a, const Box& b) { return a.error < b.error; });
        if (worst == boxes.end() || worst->error <= 0) break;
        const Box box = *worst;
        const int k = box.axis;
        std::sort(entries.begin() + static_cast<std::ptrdiff_t>(box.begin),
                  entries.begin() + static_cast<std::ptrdiff_t>(box.end),
                  [k](const Entry& a, const Entry& b) { return a.c[k] < b.c[k]; });
        uint64_t total = 0;
        for (size_t i = box.begin; i < box.end; ++i) total += entries[i].count;
        size_t cut = box.begin + 1;
        for (uint64_t below = entries[box.begin].count; cut < box.end - 1 && below * 2 < total; ++cut)
            below += entries[cut].count;
        *worst = measured(entries, box.begin, cut);
        boxes.push_back(measured(entries, cut, box.end));
    }

    // Each box's mean is a first palette, which a few rounds of moving each
    // entry to the mean of the colours nearest to it then improve.
    std::vector<std::array<double, 3>> means(boxes.size());
    for (size_t b = 0; b < boxes.size(); ++b) {
        double n = 0, sum[3] = {};
        for (size_t i = boxes[b].begin; i < boxes[b].end; ++i) {
            n += entries[i].count;
            for (int k = 0; k < 3; ++k) sum[k] += static_cast<double>(entries[i].count) * entries[i].c[k];
        }
        for (int k = 0; k < 3; ++k) means[b][k] = sum[k] / n;
    }
    for (int round = 0; round < RefineRounds && means.size() > 1; ++round) {
        std::vector<std::array<double, 4>> sums(means.size(), {0, 0, 0, 0});
        for (const Entry& e : entries) {
            size_t best = 0;
            double bestD = 1e300;
            for (size_t m = 0; m < means.size(); ++m) {
                const double dr = means[m][0] - e.c[0], dg = means[m][1] - e.c[1], db = means[m][2] - e.c[2];
                const double d = dr * dr + dg * dg + db * db;
                if (d < bestD) {
                    bestD = d;
                    best = m;
                }
            }
            for (int k = 0; k < 3; ++k) sums[best][k] += static_cast<double>(e.count) * e.c[k];
            sums[best][3] += e.count;
        }
        for (size_t m = 0; m < means.size(); ++m)
            if (sums[m][3] > 0)
                for (int k = 0; k < 3; ++k) means[m][k] = sums[m][k] / sums[m][3];
    }
    std::vector<uint8_t> palette6(data::ScxPaletteBytes, 0);
    const int first = keyed ? 1 : 0;
    for (size_t m = 0; m < means.size(); ++m)
        for (int k = 0; k < 3; ++k)
            palette6[(first + m) * 3 + k] = static_cast<uint8_t>(
                std::clamp(static_cast<int>(means[m][k] + 0.5), 0, 63));
    picture::FixedMapping mapping;
    mapping.dither = picture::Dither::Diffusion;
    mapping.keyed = keyed;
    mapping.first = first;
    mapping.count = std::max<int>(1, static_cast<int>(boxes.size()));
    return picture::mapToPalette(width, height, rgba, palette6, mapping);
}

}  // namespace pack
