/*
 * Feeds made-up clipboard contents to the reader and checks the accepted pictures, the size limits
 * and the failure reported for each kind of bad input. The helpers build the input: pngOfSize pads
 * a valid PNG to an exact length, so the image limit can be tested to the byte, and offering wraps
 * bytes under a chosen type. The last test checks the texts for failures and rejection reasons.
 */
#include "app/platform/images/tests/EncodedImages.h"
#include "app/ui/gallery/TerminalGalleryPasteboard.h"
#include "app/ui/gallery/TerminalGalleryQtImage.h"
#include "app/model/L10n.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMimeData>
#include <QRandomGenerator>

#include <memory>

using namespace corvane;
using Failure = TerminalGalleryPasteFailure;

namespace {

QByteArray encoded(const QImage& image, const char* format)
{
    return QByteArray::fromStdString(corvane::testing::encodedImage(image, format));
}

// The CRC-32 that PNG chunks carry, computed bit by bit; a decoder may refuse a chunk whose
// checksum is wrong.
std::uint32_t crc32(const QByteArray& data)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char c : data) {
        crc ^= static_cast<unsigned char>(c);
        // The mask 0 - (crc & 1) has all bits set when the lowest bit is 1 and is zero otherwise,
        // so the polynomial is applied only for a 1 bit.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// A real PNG of exactly `size` bytes: a small picture with a private ancillary chunk before
// its end that decoders skip.
QByteArray pngOfSize(qsizetype size)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray png = encoded(image, "PNG");
    // The end chunk is always 12 bytes: length, type and checksum of 4 each, with no data. It is
    // put back last.
    const QByteArray end = png.right(12); // IEND
    png.chop(12);
    // The second 12 is the new chunk's own length, type and checksum. If the small picture took
    // 100 bytes, 88 would remain after the chop, and a size of 1000 would give 1000 - 88 - 12 - 12
    // = 888 bytes of padding. The size must leave room for this, or the payload turns negative.
    const qsizetype payload = size - png.size() - end.size() - 12;
    QByteArray chunk = QByteArray("prVt") + QByteArray(payload, 'x');
    // PNG stores its numbers with the highest byte first: 0x01020304 becomes the bytes 1, 2, 3, 4.
    auto be32 = [](std::uint32_t v) {
        QByteArray out;
        for (const int shift : {24, 16, 8, 0})
            out.append(static_cast<char>(v >> shift & 0xFF));
        return out;
    };
    // The length counts only the payload, while the checksum covers the type and the payload,
    // which is why both are in one array.
    png += be32(static_cast<std::uint32_t>(payload)) + chunk + be32(crc32(chunk)) + end;
    return png;
}

std::unique_ptr<QMimeData> offering(const char* type, const QByteArray& bytes)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(type, bytes);
    return data;
}

} // namespace

TEST(GalleryPasteboard, readsPngAsItIsAndTiffAsPngWithinTheLimits)
{
    const auto exact = pngOfSize(TerminalGalleryProtocol::maxImageBytes);
    ASSERT_EQ(exact.size(), qsizetype(TerminalGalleryProtocol::maxImageBytes));
    // The mime data is a temporary that is gone after this statement, so the result must not
    // depend on it.
    auto read = TerminalGalleryPasteboard::readImage(offering("image/png", exact).get());
    ASSERT_TRUE(std::holds_alternative<TerminalGalleryPasteboard::PastedImage>(read));
    const auto& pasted = std::get<TerminalGalleryPasteboard::PastedImage>(read);
    // The padding chunk would not survive a new encoding, so equal bytes show that the PNG was
    // passed through.
    EXPECT_EQ(pasted.png, exact.toStdString());
    EXPECT_EQ(TerminalGalleryQtImage::imageOf(pasted.image).size(), QSize(8, 8));

    QImage picture(30, 20, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    // This replaces the value that pasted refers to, so pasted must not be used from here on.
    read = TerminalGalleryPasteboard::readImage(offering("image/tiff", encoded(picture, "TIFF")).get());
    ASSERT_TRUE(std::holds_alternative<TerminalGalleryPasteboard::PastedImage>(read));
    const QImage back = QImage::fromData(QByteArray::fromStdString(std::get<0>(read).png), "PNG");
    EXPECT_EQ(back.size(), QSize(30, 20));

    // A TIFF of noise whose PNG form passes 8 MiB.
    QImage noise(1800, 1600, QImage::Format_RGB32);
    auto* random = QRandomGenerator::global();
    // 1800 x 1600 pixels with three random colour bytes each make 8,640,000 bytes, above the limit
    // of 8,388,608, and noise hardly compresses. The outcome therefore does not depend on the
    // random values.
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = random->generate() | 0xFF000000;
    }
    const auto noisyTiff = encoded(noise, "TIFF");
    // Were the TIFF larger than this, the reader would stop at the clipboard limit and the PNG
    // size would go untested.
    ASSERT_LE(noisyTiff.size(), qsizetype(TerminalGalleryPasteboard::maxPasteboardBytes));

    const struct {
        std::unique_ptr<QMimeData> data;
        Failure failure;
    } failures[] = {
        {offering("image/png", pngOfSize(TerminalGalleryProtocol::maxImageBytes + 1)), Failure::imageTooLarge},
        {offering("image/tiff", noisyTiff), Failure::imageTooLarge},
        {offering("image/png", QByteArray(TerminalGalleryPasteboard::maxPasteboardBytes + 1, 'x')),
         Failure::pasteboardTooLarge},
        {offering("image/png", QByteArray("not a picture")), Failure::unsupportedFormat},
        {offering("image/gif", encoded(picture, "PNG")), Failure::unsupportedFormat},
    };
    // The oversized run of 'x' is no picture, yet it must report its size, because that check
    // comes before decoding. The last entry holds valid PNG bytes under a type that is not
    // accepted: the offered type decides.
    for (const auto& c : failures) {
        const auto result = TerminalGalleryPasteboard::readImage(c.data.get());
        ASSERT_TRUE(std::holds_alternative<Failure>(result)) << key(c.failure);
        EXPECT_EQ(std::get<Failure>(result), c.failure) << key(c.failure);
    }
    EXPECT_FALSE(TerminalGalleryPasteboard::hasImage(offering("text/plain", "hello").get()));
    // A single byte is enough, since only the offered type is looked at and nothing is decoded.
    EXPECT_TRUE(TerminalGalleryPasteboard::hasImage(offering("image/tiff", "x").get()));
}

TEST(GalleryPasteboard, everyFailureAndRejectionHasItsText)
{
    for (const auto failure : {Failure::notJoined, Failure::unsupportedFormat, Failure::pasteboardTooLarge,
                               Failure::imageTooLarge, Failure::thumbnailLimit, Failure::protocolEncodeFailed}) {
        EXPECT_TRUE(key(failure).starts_with("gallery.failure.")) << key(failure);
        // A missing text would come back as the key itself.
        EXPECT_NE(localizedText(failure), key(failure)) << key(failure);
    }
    EXPECT_EQ(TerminalGalleryRejectionText::text(" \n\t"), L10n::string("gallery.rejected.generic"));
    // The white space must go before the reason is made into a key, or the known text would not be
    // found.
    EXPECT_EQ(TerminalGalleryRejectionText::text(" busy "), L10n::string("gallery.reject.busy"));
    EXPECT_NE(L10n::string("gallery.reject.busy"), "gallery.reject.busy");
    EXPECT_EQ(TerminalGalleryRejectionText::text("disk is full"),
              L10n::format("gallery.rejected.reason", {std::string("disk is full")}));
}
