/*
 * Feeds OSC 1337 sequences and checks the replies and host calls that come out. A capabilities
 * query is answered from the configured feature report, while other payloads become an inline
 * image, go to the host unparsed or are dropped. Each case runs in a fresh fixture, so no state
 * carries over.
 */
#include "Vorlith/terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

namespace vorlith {
namespace {

using testing::OscFixture;
using Calls = std::vector<std::string>;

std::string osc(std::string_view body) { return "\x1b]" + std::string(body) + "\x1b\\"; }

TEST(TerminalInlineImages, capabilitiesAreAnsweredOnlyFromAPlainFeatureReport)
{
    struct Case {
        std::optional<std::string> report;
        bool eightBit;
        std::string sent;
    };
    // The report is copied into the reply, where an escape character would break out of the
    // sequence, so a report with a space or an escape gets no reply. An empty report is still
    // answered, an absent one is not.
    const std::vector<Case> cases{
        {"T3CwLrMSc7UUw9Ts3BFGsSyHNoSxF", false, "\x1b]1337;Capabilities=T3CwLrMSc7UUw9Ts3BFGsSyHNoSxF\x1b\\"},
        {"F1", true,
         "\x9D"
         "1337;Capabilities=F1\x9C"},
        {"", false, "\x1b]1337;Capabilities=\x1b\\"},
        {"has space", false, ""},
        {"a\x1b[31m", false, ""},
        {std::nullopt, false, ""},
    };
    for (const auto& c : cases) {
        TerminalOptions options = testing::smallOptions(10, 3);
        options.featureReport = c.report;
        OscFixture f(options);
        f.terminal.cc.send8bit = c.eightBit;
        f.feed(osc("1337;Capabilities"));
        EXPECT_EQ(f.takeSent(), c.sent) << c.report.value_or("<none>");
        EXPECT_EQ(f.takeCalls(), Calls{});
    }
}

TEST(TerminalInlineImages, payloadsAreHandledForwardedOrDropped)
{
    // Only a final inline value of 1 shows an image; with 2 or no such key the payload is
    // forwarded as it came. Unusable sizes turn into auto: width 4096px and 0% do, while height
    // 20px is kept.
    const std::vector<std::pair<std::string, Calls>> cases{
        // inline images, data "hi" in Base64
        {"File=inline=1:aGk=", {"image hi autoxauto keep"}},
        {"File=name=eC5wbmc=;width=50%;height=10;inline=1:aGk=", {"image hi 50%x10 keep"}},
        {"File=inline=1;width=4096px;height=20px;preserveAspectRatio=0:aGk=", {"image hi autox20px stretch"}},
        {"File=inline=1;preserveAspectRatio=1;width=0%:aGk=", {"image hi autoxauto keep"}},
        {"File=inline=0;inline=1:aGk=", {"image hi autoxauto keep"}}, // a later key wins
        // dropped
        {"File=inline=1:aGk", {}}, // invalid Base64
        {"File=inline=1", {}},     // no ":"
        {"NoEquals", {}},          //
        {"Capabilities=x", {"iTermContent Capabilities=x"}},
        // forwarded unparsed
        {"File=name=eC5wbmc=:aGk=", {"iTermContent File=name=eC5wbmc=:aGk="}},
        {"File=inline=2:aGk=", {"iTermContent File=inline=2:aGk="}},
        {"File=bad;inline=1:aGk=", {"iTermContent File=bad;inline=1:aGk="}}, // parsing stops at "bad"
        {"SetMark=1", {"iTermContent SetMark=1"}},
        {"CurrentDir=/tmp", {"iTermContent CurrentDir=/tmp"}},
        {"\xFF=1", {}}, // key not UTF-8
    };
    for (const auto& [payload, calls] : cases) {
        OscFixture f;
        f.feed(osc("1337;" + payload));
        EXPECT_EQ(f.takeCalls(), calls) << payload;
        EXPECT_EQ(f.takeSent(), "") << payload;
    }
}

TEST(TerminalInlineImages, aTerminalWithoutHostDoesNothing)
{
    TerminalOptions options = testing::smallOptions(10, 3);
    options.featureReport = "F";
    Terminal t({}, options);
    testing::feed(t, osc("1337;Capabilities") + osc("1337;File=inline=1:aGk=") + "ok");
    // Finding just "ok" shows that both sequences were consumed without leaving text on the
    // screen.
    EXPECT_EQ(testing::rowText(t, 0), "ok");
}

} // namespace
} // namespace vorlith
