#include "pack/pack.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include "data/archive.h"
#include "data/picture.h"
#include "forge/canvas.h"
#include "forge/output.h"
#include "pack/png_io.h"

namespace pack {

namespace fs = std::filesystem;

namespace {

// No input the tool handles is anywhere near this; a bigger file is a mistake.
constexpr std::uintmax_t FileSizeLimit = 256u << 20;

const char Usage[] =
    "usage: dadado-pack COMMAND ...\n"
    "  list ARCHIVE                  names and sizes of the members\n"
    "  extract ARCHIVE DIR           every member to DIR (graffa\\river.scx to DIR/graffa/river.scx)\n"
    "  create ARCHIVE DIR            an archive of the files under DIR, named the same way\n"
    "  scx2png IN.scx OUT.png        an SCX picture as a palette PNG\n"
    "  png2scx [--keyed] IN.png OUT.scx\n"
    "                                a PNG as an SCX picture: a palette PNG keeps its indices and\n"
    "                                palette, other PNGs keep up to 256 colours and are reduced\n"
    "                                beyond that (--keyed: see-through pixels become index 0)\n"
    "  contact ARCHIVE OUT.png       a contact sheet of the archive's pictures, shown 4:3\n";

bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        error = path + ": no such file";
        return false;
    }
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size > FileSizeLimit) {
        error = path + (ec ? ": cannot read its size" : ": file too large");
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    bytes.resize(static_cast<size_t>(size));
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        error = path + ": cannot read";
        return false;
    }
    return true;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    if (!forge::writeFileAtomically(path, bytes)) {
        error = path + ": cannot write";
        return false;
    }
    return true;
}

bool readArchive(const std::string& path, std::vector<data::ArchiveMember>& members, std::string& error)
{
    std::vector<uint8_t> image;
    if (!readFile(path, image, error)) return false;
    if (!data::parseArchive(image, members, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

int fail(std::FILE* err, const std::string& message)
{
    std::fprintf(err, "dadado-pack: %s\n", message.c_str());
    return 1;
}

int commandList(const std::vector<std::string>& a, std::FILE* out, std::FILE* err)
{
    std::vector<data::ArchiveMember> members;
    std::string error;
    if (!readArchive(a[1], members, error)) return fail(err, error);
    for (const auto& m : members) std::fprintf(out, "%-20s %10zu\n", m.name.c_str(), m.bytes.size());
    std::fprintf(out, "%zu members\n", members.size());
    return 0;
}

int commandExtract(const std::vector<std::string>& a, std::FILE* out, std::FILE* err)
{
    std::vector<data::ArchiveMember> members;
    std::string error;
    if (!readArchive(a[1], members, error)) return fail(err, error);
    int status = 0;
    for (const auto& m : members) {
        const std::string rel = memberPath(m.name);
        if (rel.empty()) {
            status = fail(err, "member \"" + m.name + "\" would land outside " + a[2] + "; skipped");
            continue;
        }
        const fs::path target = fs::path(a[2]) / rel;
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (!writeFile(target.string(), m.bytes, error)) {
            status = fail(err, error);
            continue;
        }
        std::fprintf(out, "%s\n", target.string().c_str());
    }
    return status;
}

int commandCreate(const std::vector<std::string>& a, std::FILE* out, std::FILE* err)
{
    std::error_code ec;
    if (!fs::is_directory(a[2], ec)) return fail(err, a[2] + ": not a folder");
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(a[2], ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec)) files.push_back(it->path());
    if (ec) return fail(err, a[2] + ": " + ec.message());
    std::sort(files.begin(), files.end());  // the same folder gives the same archive
    std::vector<data::ArchiveMember> members;
    std::string error;
    for (const fs::path& f : files) {
        std::string name = fs::relative(f, a[2], ec).generic_string();
        std::replace(name.begin(), name.end(), '/', '\\');
        data::ArchiveMember m{name, {}};
        if (!readFile(f.string(), m.bytes, error)) return fail(err, error);
        members.push_back(std::move(m));
    }
    std::vector<uint8_t> image;
    if (!data::buildArchive(members, image, error)) return fail(err, error);
    if (!writeFile(a[1], image, error)) return fail(err, error);
    std::fprintf(out, "%s: %zu members\n", a[1].c_str(), members.size());
    return 0;
}

int commandScx2Png(const std::vector<std::string>& a, std::FILE*, std::FILE* err)
{
    std::vector<uint8_t> scx, png;
    std::string error;
    if (!readFile(a[1], scx, error)) return fail(err, error);
    if (!scxToPng(scx, png, error)) return fail(err, a[1] + ": " + error);
    if (!writeFile(a[2], png, error)) return fail(err, error);
    return 0;
}

int commandPng2Scx(const std::vector<std::string>& a, std::FILE*, std::FILE* err)
{
    const bool keyed = a[1] == "--keyed";
    const std::string& in = a[keyed ? 2 : 1];
    const std::string& outPath = a[keyed ? 3 : 2];
    std::vector<uint8_t> png, scx;
    std::string error;
    if (!readFile(in, png, error)) return fail(err, error);
    if (!pngToScx(png, keyed, scx, error)) return fail(err, in + ": " + error);
    if (!writeFile(outPath, scx, error)) return fail(err, error);
    return 0;
}

int commandContact(const std::vector<std::string>& a, std::FILE*, std::FILE* err)
{
    std::vector<uint8_t> image, png;
    std::string error;
    if (!readFile(a[1], image, error)) return fail(err, error);
    if (!contactSheet(image, png, error)) return fail(err, a[1] + ": " + error);
    if (!writeFile(a[2], png, error)) return fail(err, error);
    return 0;
}

}  // namespace

std::string memberPath(const std::string& name)
{
    std::vector<std::string> parts(1);
    for (const char ch : name) {
        if (ch == '\\' || ch == '/') {
            parts.emplace_back();
        } else if (static_cast<unsigned char>(ch) < 0x20 || ch == ':') {
            return {};
        } else {
            parts.back() += ch;
        }
    }
    std::string out;
    for (const std::string& p : parts) {
        if (p.empty() || p == "." || p == "..") return {};
        if (!out.empty()) out += '/';
        out += p;
    }
    return out;
}

bool scxToPng(const std::vector<uint8_t>& scx, std::vector<uint8_t>& png, std::string& error)
{
    data::Picture p;
    if (!data::decodeScx(scx, p, error)) return false;
    if (p.width == 0 || p.height == 0) {
        error = "the picture is empty";
        return false;
    }
    const std::vector<uint8_t> palette8 = forge::palette6To8(p.palette);
    return encodePngIndexed(p.width, p.height, palette8.data(), p.pixels.data(), png, error);
}

bool pngToScx(const std::vector<uint8_t>& png, bool keyed, std::vector<uint8_t>& scx, std::string& error)
{
    PngImage image;
    if (!decodePng(png, image, error)) return false;
    if (image.width > data::PictureSizeLimit || image.height > data::PictureSizeLimit) {
        error = "picture size " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                " is larger than an SCX picture can be";
        return false;
    }
    const size_t count = static_cast<size_t>(image.width) * image.height;
    data::Picture p;
    p.width = image.width;
    p.height = image.height;
    if (image.indexed) {
        p.palette = forge::palette8To6(image.palette.data(), static_cast<int>(image.palette.size() / 3));
        p.pixels = image.pixels;
    } else {
        // Few enough colours: keep them exactly, in order of first use.
        std::map<uint32_t, int> index;
        std::vector<uint8_t> palette8(768, 0);
        std::vector<uint8_t> pixels(count, 0);
        const int first = keyed ? 1 : 0;
        bool fits = true;
        for (size_t i = 0; i < count && fits; ++i) {
            const uint8_t* px = &image.pixels[i * 4];
            if (keyed && px[3] < 128) continue;
            const uint32_t key = (px[0] << 16) | (px[1] << 8) | px[2];
            auto [it, added] = index.try_emplace(key, first + static_cast<int>(index.size()));
            if (added) {
                if (it->second > 255) {
                    fits = false;
                    break;
                }
                std::copy(px, px + 3, &palette8[it->second * 3]);
            }
            pixels[i] = static_cast<uint8_t>(it->second);
        }
        if (fits) {
            p.palette = forge::palette8To6(palette8.data(), 256);
            p.pixels = std::move(pixels);
        } else {
            forge::Canvas c(image.width, image.height);
            c.shade([&](int x, int y) {
                const uint8_t* px = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
                return forge::Colour{px[0] / 255.0, px[1] / 255.0, px[2] / 255.0, px[3] / 255.0};
            });
            forge::Reduction r;
            r.keyed = keyed;
            p = forge::reduceColours(c, r);
        }
    }
    scx = data::encodeScx(p.width, p.height, p.palette.data(), p.pixels.data());
    return true;
}

bool contactSheet(const std::vector<uint8_t>& archive, std::vector<uint8_t>& png, std::string& error)
{
    std::vector<data::ArchiveMember> members;
    if (!data::parseArchive(archive, members, error)) return false;
    struct Shown {
        std::string name;
        data::Picture picture;
    };
    std::vector<Shown> shown;
    for (const auto& m : members) {
        const std::string& n = m.name;
        if (n.size() < 4 || n.compare(n.size() - 4, 4, ".scx") != 0) continue;
        Shown s{n, {}};
        std::string ignored;
        if (data::decodeScx(m.bytes, s.picture, ignored) && !s.picture.empty()) shown.push_back(std::move(s));
    }
    if (shown.empty()) {
        error = "no pictures in the archive";
        return false;
    }
    // Cells of 320 x 240 (a 320 x 200 picture at 4:3) and a line for the name.
    constexpr int CellW = 336, CellH = 264, AreaW = 320, AreaH = 240, Columns = 4;
    const int rows = static_cast<int>((shown.size() + Columns - 1) / Columns);
    forge::Canvas sheet(CellW * Columns, CellH * rows);
    sheet.clear(forge::hex(0x202024));
    for (size_t k = 0; k < shown.size(); ++k) {
        const data::Picture& p = shown[k].picture;
        const double f = std::min({1.0, double(AreaW) / p.width, double(AreaH) / (p.height * forge::PixelAspect)});
        const int dw = std::max(1, static_cast<int>(std::lround(p.width * f)));
        const int dh = std::max(1, static_cast<int>(std::lround(p.height * forge::PixelAspect * f)));
        const int ox = static_cast<int>(k % Columns) * CellW + 8 + (AreaW - dw) / 2;
        const int oy = static_cast<int>(k / Columns) * CellH + 4 + (AreaH - dh) / 2;
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x) {
                const int sx = std::min(p.width - 1, static_cast<int>(x * p.width / dw));
                const int sy = std::min(p.height - 1, static_cast<int>(y * p.height / dh));
                const int i = p.at(sx, sy);
                sheet.setPixel(ox + x, oy + y,
                               {forge::to8(p.palette[i * 3]) / 255.0, forge::to8(p.palette[i * 3 + 1]) / 255.0,
                                forge::to8(p.palette[i * 3 + 2]) / 255.0, 1});
            }
        const std::string label = shown[k].name + "  " + std::to_string(p.width) + "x" + std::to_string(p.height);
        sheet.textPath(label, static_cast<int>(k % Columns) * CellW + 8,
                       static_cast<int>(k / Columns) * CellH + CellH - 8, 12, false, "DejaVu Sans Mono");
        sheet.fill(forge::hex(0xe0e0e0));
    }
    const std::vector<uint8_t> rgba = sheet.rgba();
    std::vector<uint8_t> rgb(rgba.size() / 4 * 3);
    for (size_t i = 0; i < rgba.size() / 4; ++i) std::copy(&rgba[i * 4], &rgba[i * 4] + 3, &rgb[i * 3]);
    return encodePngRgb(sheet.width(), sheet.height(), rgb.data(), png, error);
}

int runPack(const std::vector<std::string>& args, std::FILE* out, std::FILE* err)
{
    struct Command {
        const char* name;
        size_t minArgs, maxArgs;  // including the command itself
        int (*run)(const std::vector<std::string>&, std::FILE*, std::FILE*);
    };
    static const Command commands[] = {
        {"list", 2, 2, commandList},       {"extract", 3, 3, commandExtract}, {"create", 3, 3, commandCreate},
        {"scx2png", 3, 3, commandScx2Png}, {"png2scx", 3, 4, commandPng2Scx}, {"contact", 3, 3, commandContact},
    };
    if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
        std::fputs(Usage, args.empty() ? err : out);
        return args.empty() ? 2 : 0;
    }
    for (const Command& c : commands) {
        if (args[0] != c.name) continue;
        const bool keyedForm = args[0] == "png2scx" && args.size() == 4;
        if (args.size() < c.minArgs || args.size() > c.maxArgs || (keyedForm && args[1] != "--keyed") ||
            (args[0] == "png2scx" && args.size() == 3 && args[1] == "--keyed")) {
            std::fprintf(err, "dadado-pack: wrong arguments for %s\n%s", c.name, Usage);
            return 2;
        }
        return c.run(args, out, err);
    }
    std::fprintf(err, "dadado-pack: unknown command \"%s\"\n%s", args[0].c_str(), Usage);
    return 2;
}

}  // namespace pack
