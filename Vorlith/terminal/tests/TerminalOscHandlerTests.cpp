/*
 * Checks what OSC sequences for directory, document, clipboard, notification and progress cause on
 * the host and in the terminal's own state. Each body is wrapped, fed through the parser, and
 * followed by a look at the recorded calls, the reply bytes or both. Several handlers depend on
 * the host: it can be distrusted, absent, unwilling to share the clipboard, or prepared to answer
 * a query itself, and in those cases the terminal must stay silent or keep its earlier state.
 */
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using testing::OscFixture;
using Calls = std::vector<std::string>;

constexpr const char* ST = "\x1b\\";

std::string osc(std::string_view body) { return "\x1b]" + std::string(body) + ST; }

TEST(TerminalOscHandlers, currentDirectoryAndDocumentAreStoredAndAnnounced)
{
    OscFixture f;
    // The text is stored as received, spaces included, with no URL decoding or splitting of host
    // and path.
    f.feed(osc("7;file://host/home/user/dir with space"));
    f.feed("\x1b]6;file://host/doc.txt\x07");
    EXPECT_EQ(f.takeCalls(), (Calls{"directory file://host/home/user/dir with space", "document file://host/doc.txt"}));
    EXPECT_EQ(f.terminal.hostCurrentDirectory, "file://host/home/user/dir with space");
    EXPECT_EQ(f.terminal.hostCurrentDocument, "file://host/doc.txt");
}

// A refused update must leave the earlier directory in place instead of clearing it, which is why
// a good value is stored first.
TEST(TerminalOscHandlers, currentDirectoryIsIgnoredWhenUntrustedNotUtf8OrHostless)
{
    OscFixture f;
    f.feed(osc("7;file:///first"));
    f.takeCalls();

    f.feed(osc("7;file:///\xFF\xFE"));
    // Trust is withdrawn only after the invalid UTF-8 case, so that case is refused for its bytes
    // and not for the source.
    f.host->trusted = false;
    f.feed(osc("7;file:///untrusted") + osc("6;file:///untrusted"));
    EXPECT_EQ(f.takeCalls(), Calls{});
    EXPECT_EQ(f.terminal.hostCurrentDirectory, "file:///first");
    EXPECT_FALSE(f.terminal.hostCurrentDocument);

    // With no delegate there is nobody to vouch for the source, and the directory stays unset.
    Terminal hostless({}, testing::smallOptions(10, 2));
    testing::feed(hostless, osc("7;file:///x"));
    EXPECT_FALSE(hostless.hostCurrentDirectory);
}

TEST(TerminalOscHandlers, clipboardCopyDecodesStrictBase64)
{
    struct Case {
        std::string payload;
        Calls calls;
    };
    // The text before the first semicolon is the selection and the rest is the data. aGk= decodes
    // to hi, but aGk without its padding is rejected whole, so no partial copy reaches the host.
    const std::vector<Case> cases{
        {"c;aGVsbG8=", {"copy hello"}},
        {";aGk=", {"copy hi"}},   // empty selection copies like any other
        {"p0;aGk=", {"copy hi"}}, //
        {"c;", {"copy "}},        // nothing after ";" copies an empty value
        {"c;aGk", {}},            // no padding
        {"c;aG k=", {}},          // space
        {"c;!!!!", {}},           //
        {"aGk=", {}},             // no ";"
        {"", {}},                 //
    };
    for (const auto& c : cases) {
        OscFixture f;
        f.feed(osc("52;" + c.payload));
        EXPECT_EQ(f.takeCalls(), c.calls) << c.payload;
        // Copying must not write anything back to the program.
        EXPECT_EQ(f.takeSent(), "") << c.payload;
    }
}

TEST(TerminalOscHandlers, clipboardQueryRepliesOnlyWithWhatTheHostHandsOver)
{
    struct Case {
        std::string selection;
        bool eightBit;
        std::string reply;
    };
    // The reply names the selection that was asked for when it is a known letter, and c otherwise:
    // a query for "c ls" is answered as c. The data is hello in base64.
    const std::vector<Case> cases{
        {"c", false, "\x1b]52;c;aGVsbG8=\x1b\\"},
        {"p", false, "\x1b]52;p;aGVsbG8=\x1b\\"},
        {"", false, "\x1b]52;c;aGVsbG8=\x1b\\"},
        {"c", true,
         "\x9D"
         "52;c;aGVsbG8=\x9C"},
        // Only selection letters are echoed into the program's input.
        {"x", false, "\x1b]52;c;aGVsbG8=\x1b\\"},
        {"c ls", false, "\x1b]52;c;aGVsbG8=\x1b\\"},
        {"\xC3\xA9", false, "\x1b]52;c;aGVsbG8=\x1b\\"},
    };
    for (const auto& c : cases) {
        OscFixture f;
        f.host->clipboard = std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'};
        f.terminal.cc.send8bit = c.eightBit;
        f.feed(osc("52;" + c.selection + ";?"));
        EXPECT_EQ(f.takeSent(), c.reply) << c.selection;
    }
}

TEST(TerminalOscHandlers, clipboardQueryIsRefusedByDefaultAndWhenTheHostAnswersItself)
{
    OscFixture refusing; // clipboardRead answers none
    refusing.feed(osc("52;c;?"));
    // The host is first offered the query and then asked for the contents; an empty answer to the
    // second ends it without a reply.
    EXPECT_EQ(refusing.takeCalls(), (Calls{"query c", "read"}));
    EXPECT_EQ(refusing.takeSent(), "");

    OscFixture answering;
    answering.host->clipboard = std::vector<uint8_t>{'x'};
    // Says the host has dealt with the query, so the terminal neither reads the clipboard nor
    // replies, although contents are available.
    answering.host->answersClipboardQueries = true;
    answering.feed(osc("52;p;?"));
    EXPECT_EQ(answering.takeCalls(), Calls{"query p"}); // never read
    EXPECT_EQ(answering.takeSent(), "");

    // The plain host interface refuses: a headless terminal never reveals the clipboard.
    struct PlainHost : TerminalDelegate {
        std::string sent;
        void send(Terminal&, Bytes data) override { sent.append(data.begin(), data.end()); }
    };
    const auto plain = std::make_shared<PlainHost>();
    Terminal t(plain, testing::smallOptions(10, 2));
    testing::feed(t, osc("52;c;?"));
    EXPECT_EQ(plain->sent, "");
}

TEST(TerminalOscHandlers, notifyNeedsATitleAndKeepsSemicolonsInTheBody)
{
    // The title ends at the next semicolon and the rest, further semicolons included, is the body.
    // Either part may be empty, but the separator must be there: "Title only" has none and is
    // dropped. A title that is not UTF-8 is dropped too.
    const std::vector<std::pair<std::string, Calls>> cases{
        {"777;notify;Build;done; 3 warnings", {"notify Build|done; 3 warnings"}},
        {"777;notify;Title;", {"notify Title|"}},
        {"777;notify;;body", {"notify |body"}},
        {"777;notify;Title only", {}},
        {"777;other;a;b", {}},
        {"777;notify;\xFF;b", {}},
    };
    for (const auto& [body, calls] : cases) {
        OscFixture f;
        f.feed(osc(body));
        EXPECT_EQ(f.takeCalls(), calls) << body;
    }
}

TEST(TerminalOscHandlers, progressReportsReachTheHostAndOtherOsc9IsUnknown)
{
    OscFixture f;
    // 150 is capped to 100, and state 0 discards its value of 40. The last two sequences make no
    // call.
    f.feed(osc("9;4;1;150") + osc("9;4;0;40") + osc("9;hello") + osc("9;4;3;abc"));
    EXPECT_EQ(f.takeCalls(), (Calls{"progress 1 100", "progress 0 none"}));
}

} // namespace
} // namespace vorlith
