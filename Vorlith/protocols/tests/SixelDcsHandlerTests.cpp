/*
 * Sends sixel data through the terminal and checks the RGBA images that reach its delegate. Most
 * tests feed a whole DCS q sequence to a Terminal with the standard protocols, so dispatch and
 * decoding run together, and ImageHost collects what is delivered. The last two tests call hook,
 * put and unhook on a handler of their own, which lets them pass small limits. A rejected sequence
 * shows up as an empty collection, not as a damaged image.
 */
#include "Vorlith/protocols/SixelDcsHandler.h"
#include "Vorlith/protocols/StandardProtocols.h"

#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorlith {
namespace {

using testing::feed;
using testing::smallOptions;
using Rgba = std::array<uint8_t, 4>;

struct Image {
    std::vector<uint8_t> rgba;
    int64_t width = 0;
    int64_t height = 0;

    [[nodiscard]] Rgba pixel(int64_t x, int64_t y) const
    {
        // Pixels lie row by row, four bytes each: (1, 6) in an image 2 wide starts at byte (6 * 2
        // + 1) * 4 = 52. The coordinates are not checked, so a test asserts the size first.
        const size_t at = static_cast<size_t>((y * width + x) * 4);
        return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
    }
    [[nodiscard]] int64_t opaquePixels() const
    {
        int64_t n = 0;
        // Starts at the first alpha byte and steps over whole pixels; any alpha other than 0
        // counts.
        for (size_t i = 3; i < rgba.size(); i += 4)
            n += rgba[i] != 0;
        return n;
    }
};

class ImageHost : public TerminalDelegate {
public:
    std::vector<Image> images;
    void placeRasterImage(Terminal&, std::vector<uint8_t>& bytes, int64_t width, int64_t height) override
    {
        images.push_back({std::move(bytes), width, height});
    }
};

struct SixelFixture {
    // Must stay above the terminal, whose initialiser uses it: members are built in the order of
    // their declaration.
    std::shared_ptr<ImageHost> host = std::make_shared<ImageHost>();
    Terminal terminal{host, smallOptions(20, 5)};

    SixelFixture() { terminal.setProtocols(standardTerminalProtocols()); }

    // The images one DCS q sequence with this data (and these DCS parameters) gives.
    std::vector<Image> decode(const std::string& data, const std::string& parameters = {})
    {
        // Without this a second decode on the same fixture would also return the images of the
        // first. Results are returned by value, so earlier ones survive the clearing.
        host->images.clear();
        feed(terminal, "\x1bP" + parameters + "q" + data + "\x1b\\");
        return host->images;
    }
    [[nodiscard]] Rgba defaultColor(size_t index) const
    {
        const Color& c = terminal.palette.defaultAnsiColors.at(index);
        // Palette components are wider than a byte; the shift keeps bits 8 to 15, so 0x8000
        // becomes 128.
        return {static_cast<uint8_t>(c.red >> 8), static_cast<uint8_t>(c.green >> 8), static_cast<uint8_t>(c.blue >> 8),
                255};
    }
};

constexpr Rgba red{255, 0, 0, 255};
constexpr Rgba transparent{0, 0, 0, 0};

struct SixelCase {
    const char* name;
    std::string data;
    int64_t width, height;     // 0 x 0: nothing is delivered
    std::optional<Rgba> first; // pixel (0, 0); none: the default table's colour 15
    // Counted over the whole image, which also catches pixels drawn where none belong: "?~" is 2 x
    // 6 but has only 6 opaque pixels.
    int64_t opaque;
};

// GoogleTest finds this overload by argument type and prints the case's name in place of its raw
// bytes.
void PrintTo(const SixelCase& c, std::ostream* os) { *os << c.name; }

class SixelTable : public ::testing::TestWithParam<SixelCase> {};

TEST_P(SixelTable, decodesToTheExpectedImage)
{
    const SixelCase& c = GetParam();
    SixelFixture f;
    const std::vector<Image> images = f.decode(c.data);
    if (c.width == 0) {
        EXPECT_TRUE(images.empty());
        return;
    }
    ASSERT_EQ(images.size(), 1u);
    const Image& image = images[0];
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    // Asserted, not expected, because the pixel reads below would run past a shorter buffer.
    ASSERT_EQ(image.rgba.size(), static_cast<size_t>(c.width * c.height * 4));
    EXPECT_EQ(image.pixel(0, 0), c.first.value_or(f.defaultColor(15)));
    EXPECT_EQ(image.opaquePixels(), c.opaque);
}

// The text starts with five parameters and the loop appends zeros up to count, so 32 adds 27 of
// them. A count below five still gives five.
std::string parameterList(int count)
{
    std::string text = "#1;2;100;0;0";
    for (int i = 5; i < count; ++i)
        text += ";0";
    return text;
}

// A data character minus 0x3F gives six bits, the lowest being the top row: '~' sets all six, '@'
// only the first and '?' none. Height ends at the lowest row with a set bit, so "!3@" is 3 x 1. It
// follows the bits and not the opacity: "#300~" is 6 high with nothing opaque. Percentages scale
// to 255 and are cut, not rounded: 50 gives 127.
INSTANTIATE_TEST_SUITE_P(
    Sixel, SixelTable,
    ::testing::Values(SixelCase{"rgbDefinitionThenAFullColumn", "#1;2;100;0;0~", 1, 6, red, 6},
                      SixelCase{"repeatOfTheTopBitOnly", "#1;2;100;0;0!3@", 3, 1, red, 3},
                      SixelCase{"emptySixelsHaveNoHeight", "???", 0, 0, {}, 0},
                      SixelCase{"rasterAttributesNeverSizeTheImage", "\"1;1;200;100~", 1, 6, {}, 6},
                      SixelCase{"rasterAttributesThatDoNotFitReject", "\"1;1;5000;5000~", 0, 0, {}, 0},
                      SixelCase{"aTrailingNextBandAddsNoRows", "~-", 1, 6, {}, 6},
                      SixelCase{"twoBands", "~-~", 1, 12, {}, 12},
                      SixelCase{"undefinedRegisterPastTheTableIsTransparent", "#300~", 1, 6, transparent, 0},
                      SixelCase{"repeatZeroDrawsOneColumn", "!0~", 1, 6, {}, 6},
                      SixelCase{"repeatOneDrawsOneColumn", "!1~", 1, 6, {}, 6},
                      SixelCase{"repeatSurvivesACarriageReturn", "!5$~", 5, 6, {}, 30},
                      SixelCase{"questionMarkMovesWithoutDrawing", "?~", 2, 6, transparent, 6},
                      SixelCase{"hlsHueZeroIsBlue", "#1;1;0;50;100~", 1, 6, Rgba{0, 0, 255, 255}, 6},
                      SixelCase{"hlsHue120IsRed", "#1;1;120;50;100~", 1, 6, red, 6},
                      SixelCase{"hlsHue240IsGreen", "#1;1;240;50;100~", 1, 6, Rgba{0, 255, 0, 255}, 6},
                      SixelCase{"hlsWithoutSaturationIsGrey", "#1;1;0;50;0~", 1, 6, Rgba{127, 127, 127, 255}, 6},
                      SixelCase{"rgbPercentagesAreClampedAndScaled", "#1;2;50;200;0~", 1, 6, Rgba{127, 255, 0, 255}, 6},
                      SixelCase{"aHashWithoutANumberEndsDecoding", "~#a~", 1, 6, {}, 6},
                      SixelCase{"thirtyTwoParametersAreAccepted", parameterList(32) + "~", 1, 6, red, 6},
                      SixelCase{"thirtyThreeParametersReject", parameterList(33) + "~", 0, 0, {}, 0},
                      SixelCase{"aNumberPastTheLargestIntegerRejects", "!99999999999999999999~", 0, 0, {}, 0},
                      SixelCase{"lineBreaksInTheDataAreIgnored", "~\r\n~", 2, 6, {}, 12}));

TEST(Sixel, aRegisterSelectedWithoutADefinitionDrawsTheDefaultTableColour)
{
    SixelFixture f;
    // Three numbers are too few for an RGB definition, so register 1 is selected but keeps its
    // default colour.
    const auto images = f.decode("#1;2;100~");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].pixel(0, 0), f.defaultColor(1));
}

// Both sequences must go through one fixture; a fresh terminal would have no earlier definition to
// carry over.
TEST(Sixel, coloursOfOneSequenceDoNotCarryOverToTheNext)
{
    SixelFixture f;
    ASSERT_EQ(f.decode("#1;2;100;0;0~").size(), 1u);
    const auto images = f.decode("#1~");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].pixel(0, 0), f.defaultColor(1));
}

TEST(Sixel, theDcsParametersMakeNoDifference)
{
    SixelFixture f;
    // The first band is 2 columns wide and the second 4, which leaves undrawn pixels at the right
    // of the first band. Comparing all bytes therefore covers the background as well as the drawn
    // pixels.
    const std::string data = "#2;2;0;100;0~~-!4@";
    const auto plain = f.decode(data);
    const auto withParameters = f.decode(data, "0;1;0");
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_EQ(withParameters.size(), 1u);
    EXPECT_EQ(plain[0].rgba, withParameters[0].rgba);
    EXPECT_EQ(plain[0].width, withParameters[0].width);
    EXPECT_EQ(plain[0].height, withParameters[0].height);
}

TEST(Sixel, bitsLandOnTheirRowsInTheirColumns)
{
    SixelFixture f;
    // 0x41 sets bit 1 (row 1), then one column later 0x46 sets bits 0-2 in the next band.
    const auto images = f.decode("#1;2;100;0;0A-?F");
    ASSERT_EQ(images.size(), 1u);
    const Image& image = images[0];
    EXPECT_EQ(image.width, 2);
    // The second band starts at row 6 and its lowest set bit is 2, so the height is 6 + 2 + 1 = 9.
    EXPECT_EQ(image.height, 9);
    EXPECT_EQ(image.pixel(0, 0), transparent);
    EXPECT_EQ(image.pixel(0, 1), red);
    EXPECT_EQ(image.pixel(1, 6), red);
    EXPECT_EQ(image.pixel(1, 8), red);
    EXPECT_EQ(image.opaquePixels(), 4);
}

// The limits, made small so that each bound is reached with a few bytes.
TEST(Sixel, eachLimitRejectsTheSequenceAndNothingIsDelivered)
{
    struct Case {
        const char* name;
        // In order: input bytes, pixels in the image and pixel writes. The second is an area: "~~"
        // is 2 x 6 = 12 and fits, "~~~" is 18 and does not, and "--~" reaches 18 rows in one
        // column.
        SixelDcsHandler::Limits limits;
        std::string data;
        bool delivered;
    };
    const Case cases[] = {
        {"inputWithinTheLimit", {4, 100, 100}, "~~~~", true},
        {"inputPastTheLimit", {4, 100, 100}, "~~~~~", false},
        {"pixelWritesWithinTheLimit", {100, 100, 5}, "!5@", true},
        {"pixelWritesPastTheLimit", {100, 100, 5}, "~", false},
        {"imageWithinTheLimit", {100, 12, 100}, "~~", true},
        {"imageWiderThanTheLimit", {100, 12, 100}, "~~~", false},
        {"repeatPastTheLimit", {100, 12, 100}, "!13@", false},
        {"bandsPastTheLimit", {100, 12, 100}, "--~", false},
    };
    for (const Case& c : cases) {
        SixelFixture f;
        SixelDcsHandler handler(f.terminal, c.limits);
        handler.hook({}, CsiParameters::empty(), 'q');
        // Split the data so that the input bound counts across runs.
        const auto bytes = reinterpret_cast<const uint8_t*>(c.data.data());
        // Five bytes split into 2 and 3, each under the limit of 4, so only a count kept between
        // calls rejects them. The split also cuts "!13@" inside its number, which has to continue
        // in the second run.
        handler.put({bytes, c.data.size() / 2});
        handler.put({bytes + c.data.size() / 2, c.data.size() - c.data.size() / 2});
        handler.unhook();
        EXPECT_EQ(f.host->images.size(), c.delivered ? 1u : 0u) << c.name;
        EXPECT_EQ(handler.isInvalid(), !c.delivered) << c.name;
    }
}

TEST(Sixel, aRejectedHandlerIgnoresMoreDataUntilTheNextHook)
{
    SixelFixture f;
    SixelDcsHandler handler(f.terminal, {2, 100, 100});
    const uint8_t three[] = {'~', '~', '~'};
    const uint8_t one[] = {'~'};
    handler.hook({}, CsiParameters::empty(), 'q');
    handler.put(three);
    // This byte would fit the limit of 2 by itself; it must not start a new image after the
    // rejection.
    handler.put(one);
    handler.unhook();
    EXPECT_TRUE(f.host->images.empty());
    // A new hook on the same handler clears both the rejection and the byte count.
    handler.hook({}, CsiParameters::empty(), 'q');
    handler.put(one);
    handler.unhook();
    ASSERT_EQ(f.host->images.size(), 1u);
    EXPECT_EQ(f.host->images[0].width, 1);
}

} // namespace
} // namespace vorlith
