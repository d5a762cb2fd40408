/*
 * Gives the process a fontconfig setup of its own in a fresh temporary folder and derives cut-down
 * font files inside it. folder() runs setUp on its first call, and the static reference configured
 * makes that call during static initialisation. temporaryRoot is declared above configured because
 * setUp stores the root there for the exit handler. fontWithout reads a font's table directory,
 * drops the named tables and writes the rest beside the fonts folder, so the exit clean-up removes
 * those files too.
 */
#include "TestFonts.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>
#include <stdexcept>
#include <unistd.h>

namespace vorlith::testfonts {

namespace {

namespace fs = std::filesystem;

// Linked without a look at whether they exist: a missing font leaves a dangling link and setUp
// goes on. File names must differ across both lists, because all links land in one folder and
// create_symlink throws on a name already taken.
const char* const packagedFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Oblique.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-BoldOblique.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf",
};

// A Courier-like family with typesetting ligatures, and the Type 1 twin of its italic face
// (fonts-urw-base35 installs both kinds side by side); linked when installed.
const char* const urwFonts[] = {
    "/usr/share/fonts/opentype/urw-base35/NimbusMonoPS-Regular.otf",
    "/usr/share/fonts/opentype/urw-base35/NimbusMonoPS-Italic.otf",
    "/usr/share/fonts/type1/urw-base35/NimbusMonoPS-Italic.t1",
};

// Kept alive past static destruction for the clean-up at exit.
std::string* const temporaryRoot = new std::string;

std::string setUp()
{
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and pattern
    // holds the real path afterwards.
    std::string pattern = (fs::temp_directory_path() / "corvane-render-fonts-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot make a temporary folder for the test fonts");
    }
    const fs::path root = pattern;
    fs::create_directories(root / "fonts");
    for (const char* file : packagedFonts) {
        fs::create_symlink(file, root / "fonts" / fs::path(file).filename());
    }
    for (const char* file : urwFonts) {
        if (fs::exists(file)) {
            fs::create_symlink(file, root / "fonts" / fs::path(file).filename());
        }
    }
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the variable names it. The cache folder lies under the same root and goes away with
    // it.
    std::ofstream(root / "fonts.conf") << "<?xml version=\"1.0\"?>\n"
                                          "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                                          "<fontconfig>\n"
                                          "  <dir>"
                                       << (root / "fonts").string()
                                       << "</dir>\n"
                                          "  <cachedir>"
                                       << (root / "cache").string()
                                       << "</cachedir>\n"
                                          "</fontconfig>\n";
    // The final 1 overwrites a value inherited from the environment.
    setenv("FONTCONFIG_FILE", (root / "fonts.conf").c_str(), 1);
    *temporaryRoot = root.string();
    // The lambda captures nothing because atexit takes a plain function pointer. remove_all
    // deletes the links and not the installed fonts behind them, and the error_code overload keeps
    // a failed deletion from throwing during exit.
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(*temporaryRoot, ignored);
    });
    return (root / "fonts").string();
}

// Runs before main, so before anything asks fontconfig.
[[maybe_unused]] const std::string& configured = folder();

} // namespace

const std::string& folder()
{
    static const std::string f = setUp();
    return f;
}

bool hasUrwMono()
{
    // One missing file makes this false, even though setUp links those that are present.
    return std::all_of(std::begin(urwFonts), std::end(urwFonts), [](const char* file) { return fs::exists(file); });
}

namespace {

using Bytes = std::vector<uint8_t>;

// Big-endian, as font files store numbers: 0x1234 becomes 0x12, 0x34. Bits above the low 16 are
// dropped.
void u16(Bytes& b, int v)
{
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    b.push_back(static_cast<uint8_t>(v & 0xFF));
}

void u32(Bytes& b, uint32_t v)
{
    u16(b, static_cast<int>(v >> 16));
    u16(b, static_cast<int>(v & 0xFFFF));
}

} // namespace

// A copy of a font file without some tables, in the test's temporary folder.
std::string fontWithout(const std::string& file, const std::set<std::string>& dropped, const std::string& name)
{
    std::ifstream in(file, std::ios::binary);
    const Bytes f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto r16 = [&](std::size_t at) { return (f[at] << 8) | f[at + 1]; };
    auto r32 = [&](std::size_t at) { return (uint32_t(r16(at)) << 16) | uint32_t(r16(at + 2)); };
    struct Record {
        std::string tag;
        uint32_t checksum, offset, length;
    };
    std::vector<Record> kept;
    // The input must be a single font: a collection file starts with a different header, without
    // the table count at byte 4.
    const int count = r16(4);
    for (int i = 0; i < count; ++i) {
        // The header takes 12 bytes and each directory record 16, so record 2 starts at byte 44.
        const std::size_t at = 12 + 16 * static_cast<std::size_t>(i);
        Record rec{std::string(f.begin() + static_cast<long>(at), f.begin() + static_cast<long>(at) + 4), r32(at + 4),
                   r32(at + 8), r32(at + 12)};
        if (!dropped.count(rec.tag)) {
            kept.push_back(rec);
        }
    }
    Bytes out;
    u32(out, r32(0));
    u16(out, static_cast<int>(kept.size()));
    int power = 1;
    int log = 0;
    // Finds the largest power of two not above the table count, for the directory's search fields.
    // Ten tables give power 8 and log 3, so the fields written are 128, 3 and 160 - 128 = 32.
    while (power * 2 <= static_cast<int>(kept.size())) {
        power *= 2;
        ++log;
    }
    u16(out, power * 16);
    u16(out, log);
    u16(out, static_cast<int>(kept.size()) * 16 - power * 16);
    // Table data starts right behind the new directory: with ten tables at byte 172.
    std::size_t at = 12 + 16 * kept.size();
    for (const Record& rec : kept) {
        for (const char c : rec.tag) {
            out.push_back(static_cast<uint8_t>(c));
        }
        u32(out, rec.checksum);
        u32(out, static_cast<uint32_t>(at));
        u32(out, rec.length);
        // Rounds the length up to a multiple of four, so 54 bytes take 56. The padding in the next
        // loop must match, or the offsets written here would miss their tables.
        at += (rec.length + 3) & ~3u;
    }
    for (const Record& rec : kept) {
        out.insert(out.end(), f.begin() + rec.offset, f.begin() + rec.offset + rec.length);
        out.resize((out.size() + 3) & ~std::size_t{3}, 0);
    }
    const std::string path = (std::filesystem::path(folder()).parent_path() / name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return path;
}

} // namespace vorlith::testfonts
