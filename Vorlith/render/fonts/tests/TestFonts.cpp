#include "TestFonts.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace vorlith::testfonts {

namespace {

namespace fs = std::filesystem;

const char* const packagedFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Oblique.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-BoldOblique.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf",
};

// Kept alive past static destruction for the clean-up at exit.
std::string* const temporaryRoot = new std::string;

std::string setUp()
{
    std::string pattern = (fs::temp_directory_path() / "corvane-render-fonts-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot make a temporary folder for the test fonts");
    }
    const fs::path root = pattern;
    fs::create_directories(root / "fonts");
    for (const char* file : packagedFonts) {
        fs::create_symlink(file, root / "fonts" / fs::path(file).filename());
    }
    std::ofstream(root / "fonts.conf") << "<?xml version=\"1.0\"?>\n"
                                          "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                                          "<fontconfig>\n"
                                          "  <dir>" << (root / "fonts").string() << "</dir>\n"
                                          "  <cachedir>" << (root / "cache").string() << "</cachedir>\n"
                                          "</fontconfig>\n";
    setenv("FONTCONFIG_FILE", (root / "fonts.conf").c_str(), 1);
    *temporaryRoot = root.string();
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

} // namespace vorlith::testfonts
