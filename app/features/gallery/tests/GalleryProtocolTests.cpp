/*
 * Checks the gallery's text protocol in both directions and the framer that cuts its sequences out
 * of terminal output. Incoming payloads go through parseFrame and then parseList, outgoing images
 * and deletions through makeDrop and makeDelete, whose frames isValidOutgoingFrame compares with
 * the summary sent beside them. The helpers build list payloads with one field altered at a time,
 * so that a refusal points at one rule. The framer tests pass the clock in as a number, so expiry
 * needs no waiting.
 */
#include "app/features/gallery/TerminalGalleryFramer.h"
#include "app/features/gallery/TerminalGalleryProtocol.h"

#include "common/Base64.h"

#include <gtest/gtest.h>

using namespace corvane;
namespace P = corvane::TerminalGalleryProtocol;

namespace {

const std::string esc = "\x1b";
const std::string bel = "\a";

// The entries go in as raw JSON text, so a test can also pass text that is no valid list.
std::string listOf(const std::string& entries) { return "v=1;list;[" + entries + "]"; }

std::string entry(const std::string& id, const std::string& name = "pic", const std::string& isMutable = "true")
{
    return R"({"id":")" + id + R"(","name":")" + name + R"(","mutable":)" + isMutable + "}";
}

std::string entries(int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += (i ? "," : "") + entry("img-" + std::to_string(i));
    return out;
}

} // namespace

// The separator after the operation is what makes the first field: "v=1;hello;" has one empty
// field, while "v=1;hello" has none and is refused. Trailing separators count too, so "reject;a;;"
// gives three fields.
TEST(GalleryProtocol, framesNeedTheVersionAKnownOperationAndAtLeastOneField)
{
    const struct {
        std::string payload;
        std::optional<P::Frame> frame;
    } cases[] = {
        {"v=1;hello;", P::Frame{P::Operation::hello, {""}}},
        {"v=1;blob;a;0;2;QUJD", P::Frame{P::Operation::blob, {"a", "0", "2", "QUJD"}}},
        {"v=1;reject;a;;", P::Frame{P::Operation::reject, {"a", "", ""}}},
        {"v=1;delete;a;0;1;", P::Frame{P::Operation::deleteImage, {"a", "0", "1", ""}}},
        {"v=1;hello", std::nullopt},
        {"v=2;hello;", std::nullopt},
        {"V=1;hello;", std::nullopt},
        {"v=1;Hello;", std::nullopt},
        {"v=1;hello;\xff", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(P::parseFrame(c.payload), c.frame) << c.payload;
}

TEST(GalleryProtocol, aListIsTakenWholeOrNotAtAll)
{
    // Dereferences the parsed frame unchecked, so it may only be called with payloads parseFrame
    // takes. The loop over the refused ones therefore tests parseFrame first.
    const auto list = [](const std::string& payload) { return P::parseList(*P::parseFrame(payload)); };
    const auto twelve = list(listOf(entries(12)));
    ASSERT_TRUE(twelve);
    EXPECT_EQ(twelve->size(), 12u);
    EXPECT_EQ(twelve->front(), (P::ListedImage{"img-0", "pic", true}));
    EXPECT_EQ(list(listOf("")), std::vector<P::ListedImage>{});
    EXPECT_EQ(list(listOf(entry("a", "x", "false") + R"(,{"id":"b","name":"y","mutable":true,"extra":1})")),
              (std::vector<P::ListedImage>{{"a", "x", false}, {"b", "y", true}}));
    // Four bytes of UTF-8, one character: 255 of them fit.
    EXPECT_TRUE(list(listOf(entry("a", [] {
        std::string s;
        for (int i = 0; i < 255; ++i)
            s += "\xf0\x9f\x90\xb1";
        return s;
    }()))));

    // One broken entry refuses the whole list. Ids are limited in length and alphabet and may not
    // repeat; names must be neither empty nor over 255 characters. The JSON escape in "tab\\there"
    // becomes a real tab, a control character, and the lone ';' splits the list into two fields.
    const std::string refused[] = {
        listOf(entries(13)),
        listOf(entry("a") + "," + entry("a")),
        listOf(entry(std::string(65, 'x'))),
        listOf(entry("a_b")),
        listOf(entry("a.b")),
        listOf(entry("\xc3\xa9")),
        listOf(entry("a", std::string(256, 'n'))),
        listOf(entry("a", "")),
        listOf(entry("a", "tab\\there")),
        listOf(entry("a", "pic", "\"true\"")),
        listOf(R"({"id":"a","name":"pic"})"),
        listOf(R"(["a"])"),
        "v=1;list;{\"id\":\"a\"}",
        "v=1;list;[" + entry("a", "semi") + ";" + "]",
        "v=1;list;not json",
        "v=1;hello;[]",
    };
    for (const auto& payload : refused)
        EXPECT_FALSE(P::parseFrame(payload) && list(payload)) << payload;
}

TEST(GalleryProtocol, dropsAreCutIntoFramesThatFitTheInputQueue)
{
    EXPECT_FALSE(P::makeDrop("id", ""));
    EXPECT_FALSE(P::makeDrop("id", std::string(P::maxImageBytes + 1, 'x')));
    EXPECT_FALSE(P::makeDrop("bad id", "abc"));

    // An id of 36 characters makes the fixed head 53 bytes: 16 up to the id, 36 for the id and one
    // separator.
    const std::string id(36, 'a');
    const auto large = P::makeDrop(id, std::string(P::maxImageBytes, '\x7f'));
    ASSERT_TRUE(large);
    EXPECT_EQ(large->frames.size(), 187u);
    EXPECT_EQ(large->validationText, esc + "]7771;drop;" + id);
    std::string joined;
    for (std::size_t i = 0; i < large->frames.size(); ++i) {
        const auto& frame = large->frames[i];
        EXPECT_LE(frame.size(), P::maxFrameBytes);
        EXPECT_TRUE(P::isValidOutgoingFrame(frame, large->validationText)) << i;
        const std::string head = esc + "]7771;v=1;drop;" + id + ";" + std::to_string(i) + ";187;";
        ASSERT_EQ(frame.substr(0, head.size()), head);
        // Cuts off the head and the closing BEL, which leaves the base64 piece.
        joined += frame.substr(head.size(), frame.size() - head.size() - 1);
    }
    // The head, "0;187;", the piece and BEL add up to 59982 bytes. 59922 is not divisible by four,
    // so a piece may end inside a base64 group and the pieces are decoded only once joined.
    EXPECT_EQ(large->frames.front().size(), 53 + 6 + 59'922 + 1u);
    EXPECT_EQ(base64Decode(joined), std::string(P::maxImageBytes, '\x7f'));

    const auto small = P::makeDrop("x1", "abc");
    ASSERT_TRUE(small);
    EXPECT_EQ(small->frames, std::vector<std::string>{esc + "]7771;v=1;drop;x1;0;1;YWJj" + bel});

    const auto deletion = P::makeDelete("img-1");
    ASSERT_TRUE(deletion);
    EXPECT_EQ(deletion->frames, std::vector<std::string>{esc + "]7771;v=1;delete;img-1;0;1;" + bel});
    EXPECT_EQ(deletion->validationText, esc + "]7771;delete;img-1");
    EXPECT_FALSE(P::makeDelete(""));
}

// An index must lie below its total, so 2 of 2 fails. A drop may write its index as "00", but a
// delete has to end in exactly "0;1;". Outgoing frames end in BEL; the ST ending that the framer
// accepts on input is refused here.
TEST(GalleryProtocol, theInputRoadTakesOnlyWellFormedFramesOfTheirOwnSummary)
{
    const std::string drop = esc + "]7771;drop;a";
    const std::string del = esc + "]7771;delete;a";
    const auto frame = [](const std::string& body) { return esc + "]7771;v=1;" + body + bel; };
    const struct {
        std::string frame;
        std::string validation;
        bool valid;
    } cases[] = {
        {frame("drop;a;0;2;QUJD"), drop, true},
        {frame("drop;a;00;1;QQ=="), drop, true},
        {frame("delete;a;0;1;"), del, true},
        {frame("drop;a;0;2;"), drop, false},
        {frame("drop;a;0;2;QU JD"), drop, false},
        {frame("drop;a;0;2;QU\nJD"), drop, false},
        {frame("drop;a;2;2;QUJD"), drop, false},
        {frame("drop;a;0;1000;QUJD"), drop, false},
        {frame("drop;a;0;0;QUJD"), drop, false},
        {frame("drop;a;-1;2;QUJD"), drop, false},
        {frame("drop;b;0;2;QUJD"), drop, false},
        {frame("drop;a;0;2;QUJD;"), drop, false},
        {frame("delete;a;00;1;"), del, false},
        {frame("delete;a;0;1;x"), del, false},
        {frame("delete;a;0;1"), del, false},
        {frame("blob;a;0;1;QQ=="), esc + "]7771;blob;a", false},
        {esc + "]7771;v=1;drop;a;0;2;QUJD" + esc + "\\", drop, false},
        {frame("drop;a;0;1;" + std::string(P::maxFrameBytes, 'A')), drop, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(P::isValidOutgoingFrame(c.frame, c.validation), c.valid) << c.frame;

    EXPECT_TRUE(P::isGalleryValidationText(drop));
    EXPECT_TRUE(P::isGalleryValidationText(del));
    for (const std::string& other : std::vector<std::string>{esc + "]7771;blob;a", esc + "]7771;drop;a;0",
                                                             esc + "]7771;drop;", "drop;a", esc + "]7771;drop;a_b"})
        EXPECT_FALSE(P::isGalleryValidationText(other)) << other;
}

TEST(GalleryFramer, passesTextThroughAndKeepsSequencesWhole)
{
    // Two bytes could still open some other OSC sequence, so they are held without starting the
    // clock; pendingSince is set once the gallery's own prefix has been seen.
    TerminalGalleryFramer framer;
    auto r = framer.consume("hello" + esc + "]", 0);
    EXPECT_EQ(r.passthrough, "hello");
    EXPECT_TRUE(r.frames.empty());
    EXPECT_EQ(framer.pending, esc + "]");
    EXPECT_FALSE(framer.pendingSince);

    r = framer.consume("7771;v=1;bye;" + bel + "tail", 100);
    EXPECT_EQ(r.passthrough, "tail");
    EXPECT_EQ(r.frames, std::vector<std::string>{esc + "]7771;v=1;bye;" + bel});

    // Two sequences in one read, one ended by ST, with text around them.
    r = framer.consume("a" + esc + "]7771;v=1;hello;" + esc + "\\b" + esc + "]7771;v=1;bye;" + bel + "c", 101);
    EXPECT_EQ(r.passthrough, "abc");
    EXPECT_EQ(r.frames.size(), 2u);

    // Other OSC sequences are not the framer's.
    r = framer.consume(esc + "]0;title" + bel, 102);
    EXPECT_EQ(r.passthrough, esc + "]0;title" + bel);
}

TEST(GalleryFramer, anUnterminatedSequenceExpiresAndAnOversizedOneIsDropped)
{
    TerminalGalleryFramer framer;
    auto r = framer.consume(esc + "]7771;v=1;list;[", 10);
    EXPECT_TRUE(r.passthrough.empty());
    EXPECT_EQ(framer.pendingSince, 10);
    // Still within the time: the time of the first sight stays.
    r = framer.consume("{}", 14);
    EXPECT_EQ(framer.pendingSince, 10);
    // Six seconds on, the held bytes are lost and what follows passes.
    r = framer.consume("after", 16.5);
    EXPECT_EQ(r.passthrough, "after");
    EXPECT_TRUE(r.frames.empty());
    EXPECT_TRUE(framer.pending.empty());

    // Everything around the run of A's is 23 bytes, the closing BEL included, which makes 120001
    // in all. The oversized sequence appears neither as a frame nor as text, and reading goes on
    // right behind it.
    const std::string big = esc + "]7771;v=1;blob;a;0;1;" + std::string(120'001 - 23, 'A') + bel;
    ASSERT_EQ(big.size(), 120'001u);
    r = framer.consume(big + "x" + esc + "]7771;v=1;hello;" + bel, 20);
    EXPECT_TRUE(r.frames.size() == 1 && r.frames.front().find("hello") != std::string::npos);
    EXPECT_EQ(r.passthrough, "x");
}
