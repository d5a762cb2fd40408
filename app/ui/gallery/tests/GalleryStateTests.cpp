#include "app/platform/images/tests/EncodedImages.h"
#include "app/features/gallery/TerminalGalleryState.h"
#include "app/ui/gallery/TerminalGalleryQtImage.h"

#include "common/Base64.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace corvane;
using Kind = TerminalGalleryItem::State::Kind;

namespace {

std::string pngOf(int width, int height)
{
    return corvane::testing::encodedImage(corvane::testing::solidImage(width, height));
}

class GalleryState : public ::testing::Test {
protected:
    GalleryState()
    {
        gallery.decodeImage = TerminalGalleryQtImage::decode;
        connection = gallery.changed.connect([this] { ++changes; });
    }

    void frame(const std::string& payload) { gallery.handleFrame(payload); }
    void join() { frame("v=1;hello;"); }
    void list(const std::string& entries) { frame("v=1;list;[" + entries + "]"); }
    static std::string entry(const std::string& id, bool isMutable = true)
    {
        return R"({"id":")" + id + R"(","name":"name-)" + id + R"(","mutable":)" + (isMutable ? "true" : "false") + "}";
    }
    std::vector<std::string> ids() const
    {
        std::vector<std::string> out;
        for (const auto& item : gallery.items())
            out.push_back(item.id);
        return out;
    }
    // The blob frames of data cut into `total` pieces.
    static std::vector<std::string> blobs(const std::string& id, const std::string& data, std::size_t total)
    {
        const auto text = base64Encode(data);
        const std::size_t size = (text.size() + total - 1) / total;
        std::vector<std::string> out;
        for (std::size_t i = 0; i < total; ++i)
            out.push_back("v=1;blob;" + id + ";" + std::to_string(i) + ";" + std::to_string(total) + ";"
                          + text.substr(std::min(i * size, text.size()), size));
        return out;
    }
    TerminalGalleryImageRef image() { return TerminalGalleryQtImage::decode(pngOf(4, 4)); }

    TerminalGalleryState gallery;
    int changes = 0;
    Signal<>::Connection connection;
};

} // namespace

TEST_F(GalleryState, joiningListingAndLeaving)
{
    EXPECT_FALSE(gallery.joined());
    EXPECT_TRUE(gallery.items().empty());
    EXPECT_FALSE(gallery.isColumnVisible());
    const auto firstEpoch = gallery.connectionEpoch();

    join();
    EXPECT_TRUE(gallery.joined());
    EXPECT_NE(gallery.connectionEpoch(), firstEpoch);
    list(entry("a") + "," + entry("b", false));
    EXPECT_TRUE(gallery.isColumnVisible());
    const auto secondEpoch = gallery.connectionEpoch();
    join();
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b"}));
    EXPECT_NE(gallery.connectionEpoch(), secondEpoch);
    EXPECT_TRUE(gallery.items()[0].canDelete());
    EXPECT_FALSE(gallery.items()[1].canDelete());

    // A list that leaves out a ready item drops it; invalid JSON changes nothing.
    list(entry("b", false));
    EXPECT_EQ(ids(), std::vector<std::string>{"b"});
    frame("v=1;list;[{");
    EXPECT_EQ(ids(), std::vector<std::string>{"b"});

    // Frames go through whether or not a program joined; bye forgets everything.
    for (const auto& piece : blobs("b", "part", 2))
        if (piece.find(";0;2;") != std::string::npos)
            frame(piece);
    gallery.setPasteFailure(TerminalGalleryPasteFailure::notJoined);
    frame("v=1;bye;");
    EXPECT_FALSE(gallery.joined());
    EXPECT_TRUE(gallery.items().empty());
    EXPECT_TRUE(gallery.transfers().empty());
    EXPECT_FALSE(gallery.pasteFailure());
    EXPECT_GT(changes, 0);
}

TEST_F(GalleryState, pastedEntriesUntilTheProgramAnswers)
{
    EXPECT_FALSE(gallery.addPending("p1", image())); // not joined
    join();
    const auto pasted = image();
    ASSERT_TRUE(gallery.addPending("p1", pasted));
    EXPECT_FALSE(gallery.addPending("p1", image()));
    EXPECT_EQ(gallery.item("p1")->state.kind, Kind::pending);
    EXPECT_FALSE(gallery.item("p1")->canDelete());

    // A list naming the pending id replaces the entry and keeps its image.
    list(entry("p1"));
    EXPECT_EQ(gallery.item("p1")->state.kind, Kind::ready);
    EXPECT_EQ(gallery.item("p1")->image, pasted);

    // ack of a pending paste moves its image to the listed image that holds it.
    ASSERT_TRUE(gallery.addPending("p2", pasted));
    list(entry("p1") + "," + entry("held"));
    EXPECT_EQ(ids(), (std::vector<std::string>{"p1", "held", "p2"}));
    frame("v=1;ack;p2;held");
    EXPECT_EQ(ids(), (std::vector<std::string>{"p1", "held"}));
    EXPECT_EQ(gallery.item("held")->image, pasted);
    // ack naming a ready item changes nothing.
    frame("v=1;ack;held;p1");
    EXPECT_EQ(ids(), (std::vector<std::string>{"p1", "held"}));

    // reject turns any entry rejected and not mutable; remove of an unknown id does nothing.
    frame("v=1;reject;held");
    EXPECT_EQ(gallery.item("held")->state, TerminalGalleryItem::State::rejected(""));
    EXPECT_FALSE(gallery.item("held")->isMutable);
    EXPECT_TRUE(gallery.item("held")->canDelete());
    frame("v=1;reject;p1;busy");
    EXPECT_EQ(gallery.item("p1")->state.reason, "busy");
    frame("v=1;remove;nothing");
    frame("v=1;remove;p1");
    EXPECT_EQ(ids(), std::vector<std::string>{"held"});

    // removePending leaves entries of other states alone; twelve entries are the most.
    gallery.removePending("held");
    EXPECT_EQ(ids(), std::vector<std::string>{"held"});
    for (int i = 0; i < 11; ++i)
        ASSERT_TRUE(gallery.addPending("x" + std::to_string(i), image())) << i;
    EXPECT_EQ(gallery.items().size(), 12u);
    EXPECT_FALSE(gallery.addPending("one-more", image()));
    gallery.removePending("x3");
    EXPECT_EQ(gallery.items().size(), 11u);
}

TEST_F(GalleryState, imageDataArrivesInPiecesInAnyOrder)
{
    join();
    list(entry("a") + "," + entry("b") + "," + entry("c"));
    const auto png = pngOf(6, 3);
    auto pieces = blobs("a", png, 3);
    for (const int i : {2, 0, 1})
        frame(pieces[i]);
    ASSERT_TRUE(gallery.item("a")->image);
    EXPECT_EQ(TerminalGalleryQtImage::imageOf(gallery.item("a")->image).size(), QSize(6, 3));
    EXPECT_TRUE(gallery.transfers().empty());

    // Each broken transfer is discarded whole.
    const std::vector<std::vector<std::string>> broken = {
        {blobs("b", png, 3)[0], blobs("b", png, 3)[0]}, // index twice
        {"v=1;blob;b;3;3;QQ=="},                        // index past the total
        {blobs("b", png, 3)[0], "v=1;blob;b;1;4;QQ=="}, // another total
        {"v=1;blob;b;-1;3;QQ=="},                       // negative index
        {"v=1;blob;b;0;3;QQ\x01=="},                    // a control byte in the piece
    };
    for (const auto& frames : broken) {
        for (const auto& f : frames)
            frame(f);
        EXPECT_TRUE(gallery.transfers().empty()) << frames.back();
        EXPECT_FALSE(gallery.item("b")->image) << frames.back();
    }
    // Not taken at all: a bad id, a bad number or a total outside 1 to 999.
    for (const std::string f : {"v=1;blob;b_1;0;2;QQ==", "v=1;blob;b;x;2;QQ==", "v=1;blob;b;0;1000;QQ==",
                                "v=1;blob;b;0;0;QQ==", "v=1;blob;b;0;2"}) {
        frame(f);
        EXPECT_TRUE(gallery.transfers().empty()) << f;
    }

    // A complete image for an id without an entry is consumed and shows nothing.
    for (const auto& f : blobs("nobody", png, 2))
        frame(f);
    EXPECT_TRUE(gallery.transfers().empty());
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b", "c"}));

    // Data one byte over the image limit never becomes an image.
    std::string large = png;
    large.resize(TerminalGalleryProtocol::maxImageBytes + 1, '\0');
    for (const auto& f : blobs("c", large, 200))
        frame(f);
    EXPECT_FALSE(gallery.item("c")->image);
    EXPECT_TRUE(gallery.transfers().empty());
}

TEST_F(GalleryState, openTransfersAreBoundedInNumberAndBytes)
{
    join();
    // Twelve unfinished transfers at once; a thirteenth is not opened.
    for (std::size_t i = 0; i < TerminalGalleryState::maxOpenTransfers + 1; ++i)
        frame("v=1;blob;t" + std::to_string(i) + ";0;2;QUJD");
    EXPECT_EQ(gallery.transfers().size(), TerminalGalleryState::maxOpenTransfers);
    EXPECT_FALSE(gallery.transfers().contains("t12"));
    frame("v=1;bye;");

    // One transfer past the base64 size of the largest image is discarded.
    const std::string piece(50'000, 'A');
    const std::size_t needed = TerminalGalleryState::maxTransferBytes / piece.size() + 1;
    for (std::size_t i = 0; i < needed; ++i)
        frame("v=1;blob;big;" + std::to_string(i) + ";999;" + piece);
    EXPECT_TRUE(gallery.transfers().empty());

    // All open transfers together stay under their bound: the one that would pass it goes.
    const std::size_t perTransfer = TerminalGalleryState::maxTransferBytes / piece.size();
    const std::size_t fill = TerminalGalleryState::maxOpenTransferBytes / (perTransfer * piece.size());
    for (std::size_t t = 0; t <= fill; ++t)
        for (std::size_t i = 0; i < perTransfer; ++i)
            frame("v=1;blob;m" + std::to_string(t) + ";" + std::to_string(i) + ";999;" + piece);
    std::size_t held = 0;
    for (const auto& [id, transfer] : gallery.transfers())
        held += transfer.pieceBytes();
    EXPECT_LE(held, TerminalGalleryState::maxOpenTransferBytes);
    for (std::size_t t = 0; t < fill; ++t)
        EXPECT_EQ(gallery.transfers().at("m" + std::to_string(t)).pieces.size(), perTransfer) << t;
}

TEST_F(GalleryState, pasteConsentBelongsToOneConnection)
{
    join();
    EXPECT_FALSE(gallery.pasteConsent());
    gallery.setPasteConsent(true);
    EXPECT_EQ(gallery.pasteConsent(), true);
    join(); // the program greeted again: another connection
    EXPECT_FALSE(gallery.pasteConsent());
    gallery.setPasteConsent(false);
    EXPECT_EQ(gallery.pasteConsent(), false);
    frame("v=1;bye;");
    EXPECT_FALSE(gallery.pasteConsent());
}
