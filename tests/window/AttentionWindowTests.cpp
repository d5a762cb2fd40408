// The attention inbox of the real window: a bell in a tab in the background, opened from the
// sidebar's list, brings that tab to the front with the keyboard.

#include "tests/window/WindowTestSupport.h"

using namespace corvane::testing;

namespace {

class AttentionWindowTest : public WindowTest {
protected:
    // The open attention items as the tool bridge lists them.
    std::string listAttention()
    {
        const auto tools = home_.root() / "data" / "Corvane" / "Tools";
        const std::string id = "listing-" + std::to_string(++requests_);
        const auto temporary = tools / "requests" / ("." + id + ".tmp");
        {
            std::ofstream(temporary) << R"({"id":")" << id << R"(","action":"list_attention"})";
        }
        std::filesystem::rename(temporary, tools / "requests" / (id + ".json"));
        const auto answer = tools / "responses" / (id + ".json");
        EXPECT_TRUE(waitUntil([&] { return std::filesystem::exists(answer); }));
        return readText(answer);
    }

    int requests_ = 0;
};

} // namespace

TEST_F(AttentionWindowTest, aBellOpenedFromTheInboxBringsItsTabToTheFrontWithTheKeyboard)
{
    startApplication();
    const auto first = ask("first", "echo $$");
    ASSERT_FALSE(first.empty());
    // The bell waits until the first tab is in the background.
    const auto go = result("go");
    command("while [ ! -e " + go.string() + " ]; do sleep 0.1; done; printf '\\a'");
    key("ctrl+shift+t");
    const auto second = ask("second", "echo $$");
    ASSERT_NE(second, first);
    std::ofstream(go.string()) << "go\n";
    ASSERT_TRUE(waitUntil([&] { return listAttention().find(R"("kind": "bell")") != std::string::npos; }))
        << listAttention();

    const auto window = windowID();
    ASSERT_TRUE(window);
    const int windows = visibleWindowCount();
    clickAt(*window, 127, 47); // the inbox in the sidebar's header
    ASSERT_TRUE(waitUntil([&] { return visibleWindowCount() > windows; })) << "the inbox's list did not open";
    screenshot("attention-inbox-open");
    clickAt(*window, 248, 140); // its only row
    ASSERT_TRUE(waitUntil([&] { return visibleWindowCount() == windows; })) << "the list stayed open";
    EXPECT_TRUE(waitUntil([&] { return listAttention().find(R"("kind": "bell")") == std::string::npos; }))
        << "the bell opened is read";
    EXPECT_EQ(ask("after", "echo $$"), first) << "the keys go to the bell's tab";
    screenshot("attention-inbox-opened");
}

// The two command rules that are on by default, end to end in bash tabs in the background: a
// command that fails after at least 5 s, and one that succeeds after at least 30 s, each leave
// an attention item; a quick failure leaves none.
TEST_F(AttentionWindowTest, failedAndLongCommandsInBackgroundTabsComeToTheInbox)
{
    startApplication();
    (void)ask("first", "echo first");
    command("false");
    command("sleep 7; false");
    key("ctrl+shift+t");
    waitForShells(2);
    (void)ask("second", "echo second");
    command("sleep 31; echo finished");
    key("ctrl+shift+t");
    waitForShells(3);
    (void)ask("third", "echo third");
    const auto count = [](const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    };
    std::string listing;
    ASSERT_TRUE(waitUntil(
        [&] {
            listing = listAttention();
            return count(listing, "commandFinished") >= 2;
        },
        90))
        << listing;
    screenshot("attention-commands");
    EXPECT_EQ(count(listing, "commandFinished"), 2U) << listing;
    EXPECT_NE(listing.find(R"("exitCode": 1)"), std::string::npos) << listing;
    EXPECT_NE(listing.find(R"("exitCode": 0)"), std::string::npos) << listing;
}
