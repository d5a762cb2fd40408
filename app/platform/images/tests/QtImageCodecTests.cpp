/*
 * Feeds generated pictures to the codec and checks the format, the reported size and the size that
 * the PNG bytes really decode to. Inputs that are no picture have to give an empty result.
 */
#include "app/platform/images/QtImageCodec.h"
#include "app/platform/images/tests/EncodedImages.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;

TEST(QtImageCodec, readsTheFormatsOfQtsPlugins)
{
    const auto formats = QtImageCodec().readableFormats();
    for (const char* format : {"png", "jpeg", "jpg", "gif", "bmp", "tiff", "webp"})
        EXPECT_TRUE(formats.contains(format)) << format;
    // Callers look formats up by exact text, so a name with an upper-case letter would be missed.
    for (const auto& format : formats)
        EXPECT_EQ(QString::fromStdString(format), QString::fromStdString(format).toLower()) << format;
}

TEST(QtImageCodec, normalizedPicturesAreUprightPngsWithinTheirLongestSide)
{
    const QtImageCodec codec;
    // The longest side is brought to maxSide and the other follows: 2000 * 4096 / 10000 is 819.2,
    // so 819. For 5000 x 1 the short side would round to 0 and is raised to 1. Smaller pictures
    // are not enlarged, and the turned 40 x 20 comes out as 20 x 40.
    const struct {
        const char* what;
        std::string bytes;
        int maxSide;
        std::optional<ImageSize> size; // none: no picture
    } cases[] = {
        {"wide png", solidPicture(10000, 2000), 4096, ImageSize{4096, 819}},
        {"tall png, small side", solidPicture(30, 90), 10, ImageSize{3, 10}},
        {"thin line keeps a pixel", solidPicture(5000, 1), 100, ImageSize{100, 1}},
        {"small jpeg as it is", solidPicture(100, 100, "JPEG"), 4096, ImageSize{100, 100}},
        {"turned jpeg", solidPicture(40, 20, "JPEG", true), 4096, ImageSize{20, 40}},
        {"bmp", solidPicture(7, 5, "BMP"), 4096, ImageSize{7, 5}},
        {"text", "this is text", 4096, std::nullopt},
        {"nothing", "", 4096, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto image = codec.normalizedPng(c.bytes, c.maxSide);
        // An ASSERT, because the checks below read both optionals.
        ASSERT_EQ(image.has_value(), c.size.has_value()) << c.what;
        if (!image)
            continue;
        EXPECT_EQ(image->format, "png") << c.what;
        EXPECT_EQ(image->size, *c.size) << c.what;
        EXPECT_TRUE(image->bytes.starts_with("\x89PNG")) << c.what;
        // The bytes are decoded again, so a reported size that differs from the encoded one is
        // caught.
        EXPECT_EQ(decodedSize(image->bytes), c.size) << c.what;
    }
}

TEST(QtImageCodec, aQImageAsPng)
{
    const auto image = QtImageCodec::png(solidImage(4, 6));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->format, "png");
    EXPECT_EQ(image->size, (ImageSize{4, 6}));
    EXPECT_EQ(decodedSize(image->bytes), (ImageSize{4, 6}));
    EXPECT_FALSE(QtImageCodec::png(QImage()));
}
