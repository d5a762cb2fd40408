/*
 * Pins down two pure functions behind an AI command composer: one maps a key code and its modifier
 * flags to an action, the other builds the list of model names for a menu. Both get literal values
 * and are compared with literal results, so the tests share no state and can run in any order.
 */
#include "app/features/ai/AICommandComposerKeyResolver.h"

#include <gtest/gtest.h>

using namespace corvane;
using Action = AICommandComposerKeyAction;
namespace R = AICommandComposerKeyResolver;

TEST(AICommandComposerKeyResolver, returnAndEnterFollowOneTable)
{
    // Caps Lock and the low device bits do not count as modifiers, and Shift matters only when it
    // stands alone: 0x20000 gives a newline, while 0x20000 | 0x40000 passes through.
    const struct {
        std::uint16_t key;
        std::uint64_t flags;
        Action expected;
    } rows[] = {
        {36, 0, Action::submit},
        {76, 0, Action::submit},
        {36, 0x10000, Action::submit},                  // Caps Lock
        {36, 0x10000 | 0x102, Action::submit},          // device-dependent bits
        {36, 0x20000, Action::insertNewline},           // Shift
        {76, 0x20000 | 0x10000, Action::insertNewline}, // Shift with Caps Lock
        {36, 0x40000, Action::passthrough},             // Control
        {36, 0x80000, Action::passthrough},             // Option
        {36, 0x100000, Action::passthrough},            // Command
        {36, 0x20000 | 0x40000, Action::passthrough},   // Shift and Control
        {76, 0x200000, Action::passthrough},            // numeric pad
        {76, 0x800000, Action::passthrough},            // function
        {0, 0, Action::passthrough},
        {48, 0x20000, Action::passthrough},
    };
    for (const auto& row : rows)
        EXPECT_EQ(R::resolve(row.key, row.flags), row.expected) << row.key << " " << std::hex << row.flags;
    EXPECT_EQ(R::submitKeyCodes(), (std::set<std::uint16_t>{36, 76}));
}

TEST(AICommandComposerKeyResolver, modelMenuOptionsKeepFirstAppearance)
{
    using A = AIProviderKind;
    // Trimming comes before the duplicate check, so " a" and "a" make one entry; the provider's
    // default and the last argument follow the given names.
    EXPECT_EQ(modelMenuOptions({" a", "b ", "a", "  "}, A::ollama, "c"),
              (std::vector<std::string>{"a", "b", std::string(A(A::ollama).defaultModel()), "c"}));
    EXPECT_EQ(modelMenuOptions({"a", "b"}, A::llamaServer, "c "), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(modelMenuOptions({}, A::custom, "").empty());
    EXPECT_EQ(modelMenuOptions({}, A::openAI, ""),
              (std::vector<std::string>{std::string(A(A::openAI).defaultModel())}));
}
