/*
 * Checks when running a learned command asks the user first, with the dialog replaced by a
 * function that returns a fixed button choice and counts how often it was called.
 */
#include "app/features/learned/LearnedCommandRunConfirmation.h"
#include "app/features/learned/tests/LearnedTestSupport.h"
#include "app/model/L10n.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(LearnedCommandRunConfirmation, onlyCommandsThatAreNotReadOnlyAsk)
{
    LearnedCommandRecord record;
    record.context = learnedtest::localContext();
    record.command = "ls";
    int asked = 0;
    // choice is copied because the returned function outlives this call; asked is shared by
    // reference, so all the answers add to one counter.
    const auto answer = [&](std::optional<std::size_t> choice) {
        return [&asked, choice](const TerminalCommandAlert&) {
            ++asked;
            return choice;
        };
    };
    EXPECT_FALSE(learnedCommandRunAlert(record));
    // The prepared answer would cancel, yet the run goes ahead: for a read-only command the
    // question is not put at all.
    EXPECT_TRUE(confirmLearnedCommandRun(record, answer(1)));
    EXPECT_EQ(asked, 0);

    record.command = "make deploy";
    const auto alert = learnedCommandRunAlert(record);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->style, TerminalCommandAlert::Style::warning);
    EXPECT_EQ(alert->informativeText, L10n::format("learned_command.confirm.message",
                                                   {std::string("make deploy"), record.context.summaryText()}));
    EXPECT_NE(alert->informativeText.find("make deploy"), std::string::npos);
    EXPECT_EQ(alert->buttons, (std::vector<std::string>{L10n::string("learned_command.confirm.action"),
                                                        L10n::string("action.cancel")}));
    // Button 0 runs the command. Button 1, the cancel button, and a dialog closed without a choice
    // both stop it.
    EXPECT_TRUE(confirmLearnedCommandRun(record, answer(0)));
    EXPECT_FALSE(confirmLearnedCommandRun(record, answer(1)));
    EXPECT_FALSE(confirmLearnedCommandRun(record, answer(std::nullopt)));
    EXPECT_EQ(asked, 3);
}

} // namespace
} // namespace corvane
