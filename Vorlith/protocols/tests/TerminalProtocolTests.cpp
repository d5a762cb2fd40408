/*
 * Feeds escape sequences to a terminal that uses the standard protocols and checks what its
 * recording host ends up with: image events for sixel strings, reply bytes for mode queries. Each
 * test creates its host first, hands it to the terminal and installs the protocols before feeding
 * anything. The host collects output in sent and events, so a test clears them where earlier
 * output would mix with the output it compares.
 */
#include "Vorlith/protocols/StandardProtocols.h"
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The terminal with this folder's protocols: sixel strings reach their handler and the kitty
// paste-event mode answers after the host's clipboard.

namespace vorlith {
namespace {

using testing::ReplyDelegate;
using testing::smallOptions;

std::string decrqm(int64_t mode) { return "\x1b[?" + std::to_string(mode) + "$p"; }
// The status follows the DECRQM reply: 0 is not recognised, 1 is set, 2 is reset.
// privateAnswer(5522, 2) gives ESC [ ? 5522 ; 2 $ y.
std::string privateAnswer(int64_t mode, int status)
{
    return "\x1b[?" + std::to_string(mode) + ";" + std::to_string(status) + "$y";
}

class ImageDelegate : public ReplyDelegate {
public:
    void placeRasterImage(Terminal&, std::vector<uint8_t>&, int64_t width, int64_t height) override
    {
        // Records the size alone, so the table checks geometry and leaves the pixel bytes
        // unchecked.
        events.push_back("image " + std::to_string(width) + "x" + std::to_string(height));
    }
};

struct StringCase {
    const char* name;
    std::string bytes;
    std::string sent;
    std::vector<std::string> events;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of a dump
// of the struct, whose strings hold raw escape bytes.
void PrintTo(const StringCase& c, std::ostream* os) { *os << c.name; }

class StringDispatchTable : public ::testing::TestWithParam<StringCase> {};

TEST_P(StringDispatchTable, reachesItsHandlerOrIsDroppedAsTheTableSays)
{
    const StringCase& c = GetParam();
    auto host = std::make_shared<ImageDelegate>();
    Terminal terminal{host, smallOptions(80, 24)};
    terminal.setProtocols(standardTerminalProtocols());
    host->events.clear(); // what construction reported
    testing::feed(terminal, c.bytes);
    // The whole of sent is compared, so an empty expectation fails on any reply at all.
    EXPECT_EQ(std::string(host->sent.begin(), host->sent.end()), c.sent);
    EXPECT_EQ(host->events, c.events);
}

// A sixel character covers a column six pixels high, and ~ sets all six: two of them give 2x6, one
// gives 1x6. In the first string #1;2;100;0;0 defines a colour and adds no width.
INSTANTIATE_TEST_SUITE_P(Terminal, StringDispatchTable,
                         ::testing::Values(StringCase{"sixel", "\x1bPq#1;2;100;0;0~~\x1b\\", "", {"image 2x6"}},
                                           StringCase{
                                               "sixelWhateverTheParameters", "\x1bP0;1;0q~\x1b\\", "", {"image 1x6"}}));

// A host whose clipboard capabilities the Kitty paste-event mode reports against.
class ClipboardHost : public ReplyDelegate {
public:
    KittyClipboardCapabilities capabilities;
    KittyClipboardCapabilities kittyClipboardCapabilities(Terminal&) override { return capabilities; }
};

TEST(ModeQueries, kittyPasteEventsAreRecognisedOnlyWhenTheClipboardMayBeUsed)
{
    TerminalOptions options = testing::smallOptions(80, 24);
    options.kittyClipboardPolicy.rawValue = KittyClipboardPolicy::all;
    auto host = std::make_shared<ClipboardHost>();
    Terminal t(host, options);
    t.setProtocols(standardTerminalProtocols());
    // Drops earlier replies, so the returned string is the answer to this one query.
    const auto ask = [&] {
        host->sent.clear();
        testing::feed(t, decrqm(5522));
        return std::string(host->sent.begin(), host->sent.end());
    };
    // The policy already allows everything, so what changes the answer from here on is the host's
    // capabilities and then the flag.
    EXPECT_EQ(ask(), privateAnswer(5522, 0));
    host->capabilities.rawValue = KittyClipboardCapabilities::standard;
    EXPECT_EQ(ask(), privateAnswer(5522, 2));
    t.kittyPasteEventsEnabled = true;
    EXPECT_EQ(ask(), privateAnswer(5522, 1));
}

TEST(ModeQueries, aKittyPasteEventQueryFirstTakesInTheHostsCurrentCapabilities)
{
    TerminalOptions options = testing::smallOptions(80, 24);
    options.kittyClipboardPolicy.rawValue = KittyClipboardPolicy::all;
    auto host = std::make_shared<ClipboardHost>();
    host->capabilities.rawValue = KittyClipboardCapabilities::standard;
    Terminal t(host, options);
    t.setProtocols(standardTerminalProtocols());
    const auto ask = [&] {
        host->sent.clear();
        testing::feed(t, decrqm(5522));
        return std::string(host->sent.begin(), host->sent.end());
    };
    // Turns the mode on through the escape sequence, where the test above writes the flag
    // directly.
    testing::feed(t, "\x1b[?5522h");
    EXPECT_EQ(ask(), privateAnswer(5522, 1));
    host->capabilities.rawValue = 0; // the host can no longer reach the clipboard
    EXPECT_EQ(ask(), privateAnswer(5522, 0));
    EXPECT_FALSE(t.kittyPasteEventsEnabled);
    // The answer is 2 and not 1: the query made without capabilities cleared the flag, and
    // regaining them does not turn the mode back on.
    host->capabilities.rawValue = KittyClipboardCapabilities::standard;
    EXPECT_EQ(ask(), privateAnswer(5522, 2));
}

} // namespace
} // namespace vorlith
