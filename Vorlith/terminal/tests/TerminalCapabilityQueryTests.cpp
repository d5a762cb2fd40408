/*
 * Checks the answers to two kinds of query: XTGETTCAP, which asks for terminfo capabilities by
 * hex-encoded name, and DECRQSS, which asks for the current value of a setting. Small helpers
 * build the request and the expected reply, and ReplyFixture feeds the request to a terminal and
 * returns the bytes sent back. The capability table is tested on its own before it is tested
 * through the terminal. Capability replies stay in 7-bit form, while setting replies follow
 * cc.send8bit.
 */
#include "Vorlith/terminal/query/CapabilityTable.h"
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using testing::ReplyFixture;
using testing::smallOptions;

std::string hex(std::string_view text) { return CapabilityTable::hexEncode(text); }

std::string xtgettcap(std::string_view names) { return "\x1bP+q" + std::string(names) + "\x1b\\"; }

// Without a value the reply ends after the name; an empty value would still add the equals sign.
// For Tc the body is 1+r5463, for Co with 256 it is 1+r436F=323536.
std::string tcapReply(std::string_view name, std::optional<std::string_view> value)
{
    std::string text = "\x1bP1+r" + hex(name);
    if (value)
        text += "=" + hex(*value);
    return text + "\x1b\\";
}

TEST(CapabilityTable, holdsEveryCapabilityWithItsStoredValue)
{
    EXPECT_EQ(CapabilityTable::entries().size(), 271u);
    struct Case {
        const char* name;
        std::optional<std::string_view> value;
    };
    // A null value stands for a capability that is reported by name alone. The value of cup holds
    // a backslash and a capital E as two characters, while kUP holds a real escape byte. The rs1
    // literal is split because the c would otherwise be read as part of the hex escape.
    const Case cases[] = {
        {"colors", "256"},
        {"pairs", "32767"},
        {"RGB", "8"},
        {"Tc", std::nullopt},
        {"xenl", std::nullopt},
        {"cup", "\\E[%i%p1%d;%p2%dH"},
        {"kUP", "\x1b[1;2A"},
        {"kDC5", "\x1b[3;5~"},
        {"kHOM7", "\x1b[1;7H"},
        {"kf1", "\x1bOP"},
        {"kf12", "\x1b[24~"},
        {"kf13", "\x1b[1;2P"},
        {"kf29", "\x1b[15;5~"},
        {"kf48", "\x1b[24;6~"},
        {"kf60", "\x1b[24;3~"},
        {"kf63", "\x1b[1;4R"},
        {"acsc", "++,,--..00``aaffgghhiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~"},
        {"rs1", "\x1b]\x1b\\\x1b"
                "c"},
        {"Se", "\x1b[2 q"},
        {"Pst", "\\E]7501;%p1%s\\E\\\\"},
        {"xr", "\x1bP>\\|[ -~]+a\x1b\\"},
        {"kbs", "\x7f"},
    };
    for (const auto& c : cases) {
        // The lookup takes the hex form of the name and yields the complete framed reply, not the
        // bare value.
        const auto stored = CapabilityTable::lookup(hex(c.name));
        ASSERT_TRUE(stored) << c.name;
        EXPECT_EQ(*stored, tcapReply(c.name, c.value)) << c.name;
    }
}

TEST(Xtgettcap, answersKnownNamesInRequestOrderAlwaysIn7BitForm)
{
    ReplyFixture f(smallOptions(100, 30));
    f.terminal.cc.send8bit = true;
    EXPECT_EQ(f.ask(xtgettcap(hex("colors"))), "\x1bP1+r636F6C6F7273=323536\x1b\\");
    EXPECT_EQ(f.ask(xtgettcap("5463")), "\x1bP1+r5463\x1b\\");
    // cols is fixed, whatever the width.
    EXPECT_EQ(f.ask(xtgettcap(hex("cols"))), tcapReply("cols", "80"));
    // Parameterised values are terminfo source text: backslash E, not the escape byte.
    EXPECT_TRUE(f.ask(xtgettcap(hex("cup"))).starts_with("\x1bP1+r637570=5C455B"));

    f.host->sendCalls = 0;
    EXPECT_EQ(f.ask(xtgettcap("436F;626F6C64")), tcapReply("Co", "256") + tcapReply("bold", "\x1b[1m"));
    EXPECT_EQ(f.host->sendCalls, 2);
}

TEST(Xtgettcap, normalisesLowerCaseNames)
{
    ReplyFixture f;
    EXPECT_EQ(f.ask(xtgettcap("636f6c6f7273")), tcapReply("colors", "256"));
    EXPECT_EQ(f.ask(xtgettcap("544e")), tcapReply("TN", "xterm-256color"));
}

TEST(Xtgettcap, malformedAndUnknownNamesGetNoReply)
{
    ReplyFixture f;
    // In order: an odd number of digits, letters outside the hex range, no name, two empty names,
    // a bad second digit, and a well-formed name the table lacks.
    const std::string requests[] = {"436", "XY12", "", ";", "4G", hex("nosuchcap")};
    for (const auto& request : requests)
        EXPECT_EQ(f.ask(xtgettcap(request)), "") << request;
    // The empty name after a trailing ";" gets nothing; the name before it is answered.
    EXPECT_EQ(f.ask(xtgettcap("436F;")), tcapReply("Co", "256"));
    // Good names around bad ones are still answered.
    EXPECT_EQ(f.ask(xtgettcap("zz;436F;123")), tcapReply("Co", "256"));
}

TEST(Xtgettcap, terminalNameComesFromTheOptionsWhenItIsOneTo128Bytes)
{
    for (const auto& [name, answered] : std::vector<std::pair<std::string, bool>>{
             {"vt220", true}, {"", false}, {std::string(128, 'x'), true}, {std::string(129, 'x'), false}}) {
        TerminalOptions options = smallOptions(80, 24);
        options.termName = name;
        ReplyFixture f(options);
        EXPECT_EQ(f.ask(xtgettcap("544E")), answered ? tcapReply("TN", name) : "") << name.size();
    }
}

TEST(Xtgettcap, aPayloadOverOneMebibyteIsDiscardedWhole)
{
    ReplyFixture f;
    std::string names = "436F";
    // Starts at 4 bytes and grows by 5, so it stops at 1048579, three over the limit. The names in
    // it are all valid, so the silence comes from the size.
    while (names.size() <= 1048576)
        names += ";436F";
    EXPECT_EQ(f.ask(xtgettcap(names)), "");
    // The next request is served normally.
    EXPECT_EQ(f.ask(xtgettcap("436F")), tcapReply("Co", "256"));
}

std::string decrqss(std::string_view request) { return "\x1bP$q" + std::string(request) + "\x1b\\"; }

TEST(Decrqss, answersEachKnownSetting)
{
    ReplyFixture f(smallOptions(80, 24));
    Terminal& t = f.terminal;
    // Buffer positions count from zero and the replies from one: rows 2 and 19 are reported as
    // 3;20 and columns 4 and 59 as 5;60.
    t.buffer().setScrollTop(2);
    t.buffer().setScrollBottom(19);
    t.buffer().setMarginLeft(4);
    t.buffer().setMarginRight(59);
    TerminalInternals::options(t).cursorStyle = CursorStyle::steadyBar;
    t.reportedOnly->attributeChangeExtent = 2;
    t.modes.characterProtection = true;
    const std::pair<const char*, std::string> cases[] = {
        {"\"q", "1\"q"}, {"\"p", "65;1\"p"}, {"r", "3;20r"}, {"s", "5;60s"}, {" q", "6 q"},
        {"*x", "2*x"},   {"t", "24t"},       {"*|", "24*|"}, {"$~", "0$~"},  {"$}", "0$}"},
    };
    for (const auto& [request, body] : cases)
        EXPECT_EQ(f.ask(decrqss(request)), "\x1bP1$r" + body + "\x1b\\") << request;
}

TEST(Decrqss, reportsWhatTheSettingFunctionsSet)
{
    ReplyFixture f(smallOptions(80, 24));
    // Mode 69 has to come before the last sequence, because with margins off CSI s saves the
    // cursor instead.
    f.in("\x1b[4 q\x1b[3;20r\x1b[?69h\x1b[5;60s");
    EXPECT_EQ(f.ask(decrqss(" q")), "\x1bP1$r4 q\x1b\\");
    EXPECT_EQ(f.ask(decrqss("r")), "\x1bP1$r3;20r\x1b\\");
    EXPECT_EQ(f.ask(decrqss("s")), "\x1bP1$r5;60s\x1b\\");
}

TEST(Decrqss, reportsTheRenditionAsSgrText)
{
    ReplyFixture f;
    EXPECT_EQ(f.ask(decrqss("m")), "\x1bP1$r" + f.terminal.curAttr.sgrText() + "\x1b\\");
    EXPECT_EQ(f.ask(decrqss("m")), "\x1bP1$r0m\x1b\\");
    f.in("\x1b[1;31m");
    EXPECT_EQ(f.ask(decrqss("m")), "\x1bP1$r" + f.terminal.curAttr.sgrText() + "\x1b\\");
    // Guards the comparison above, which would also hold if the sequence had changed nothing.
    EXPECT_NE(f.terminal.curAttr.sgrText(), "0m");
}

TEST(Decrqss, unknownRequestsGetTheErrorFormInTheSelectedControls)
{
    ReplyFixture f;
    const std::string requests[] = {"x", "", "mm", "\xc3\xa9", std::string(300, 'm')};
    for (const auto& request : requests)
        EXPECT_EQ(f.ask(decrqss(request)), "\x1bP0$r\x1b\\") << request.size();
    f.terminal.cc.send8bit = true;
    // 0x90 and 0x9c are the one-byte forms of the opening and closing controls. The literal is
    // split because the digit 0 would extend the hex escape.
    EXPECT_EQ(f.ask(decrqss("x")), "\x90"
                                   "0$r\x9c");
    // The conformance answer is fixed, 8-bit framing or not.
    EXPECT_EQ(f.ask(decrqss("\"p")), "\x90"
                                     "1$r65;1\"p\x9c");
}

} // namespace
} // namespace vorlith
