/*
 * Pins the wire texts and protocol numbers against literals. The first test takes the action table
 * through its texts and back and tries near-miss spellings; the second checks version text, limits
 * and feature names. Since the literals are repeated here, a deliberate protocol change has to be
 * made in both places.
 */
#include "runtime-core/protocol/AppVersion.h"
#include "runtime-core/protocol/TerminalRuntimeAction.h"
#include "runtime-core/protocol/TerminalRuntimeInputSource.h"
#include "runtime-core/protocol/TerminalRuntimeLimits.h"

#include <gtest/gtest.h>

#include <string>

using namespace corvane;

TEST(ProtocolVocabulary, actionsAndSourcesRoundTripTheirWireTexts)
{
    const auto& actions = EnumTable<TerminalRuntimeAction>::entries;
    ASSERT_EQ(actions.size(), 22u);
    EXPECT_EQ(actions[5].second, "inspectInput");
    EXPECT_EQ(actions[21].second, "configureReminders");
    for (std::size_t i = 0; i < actions.size(); ++i) {
        // An entry's position must equal its enum value, so an action added to the table and the
        // enum at different places fails here.
        EXPECT_EQ(static_cast<std::size_t>(actions[i].first), i);
        EXPECT_EQ(fromString<TerminalRuntimeAction>(actions[i].second), actions[i].first);
    }
    for (const char* bad : {"", "Hello", "configure_reminders", "HELLO"})
        EXPECT_FALSE(fromString<TerminalRuntimeAction>(bad)) << bad;
    EXPECT_EQ(toString(TerminalRuntimeInputSource::protocolReply), "protocolReply");
    for (const char* bad : {"Human", "protocol_reply", "AI"})
        EXPECT_FALSE(fromString<TerminalRuntimeInputSource>(bad)) << bad;
}

TEST(ProtocolVocabulary, versionAndLimits)
{
    EXPECT_EQ(std::string(AppVersion::displayValue), "v" + std::string(AppVersion::value));
    EXPECT_EQ(TerminalRuntimeLimits::protocolVersion, 3);
    EXPECT_EQ(TerminalRuntimeLimits::maximumFrameBytes, 128 * 1024);
    // The extra byte is the line feed that ends a frame: the largest response must still fit in a
    // client's queue.
    EXPECT_LT(TerminalRuntimeLimits::maximumResponseBytes + 1, TerminalRuntimeLimits::maximumClientQueueBytes);
    const std::string_view expected[] = {"restart_exited_v1", "agent_tools_v1", "event_wait_v1", "command_lifecycle_v1",
                                         "terminal_attention_v1"};
    ASSERT_EQ(TerminalRuntimeLimits::features.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(TerminalRuntimeLimits::features[i], expected[i]);
}
