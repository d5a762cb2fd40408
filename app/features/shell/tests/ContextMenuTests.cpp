/*
 * Checks which items the terminal context menu offers for a given selection, in which order, and
 * the exact text each one types, copies or opens. Each test builds a menu from a selection string,
 * then compares the list of title keys or looks up single payloads through the helpers. Submenus
 * are reached through an item's children and checked with the same helpers. Only the path test
 * touches the disk, since its items depend on what exists there.
 */
#include "app/features/shell/TerminalContextMenu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace corvane;
using Item = TerminalContextMenuItem;
using Kind = Item::Kind;

namespace {

// Separators become "-", so one comparison covers the items, their order and their grouping.
std::vector<std::string> titles(const std::vector<Item>& items)
{
    std::vector<std::string> out;
    for (const auto& item : items)
        out.push_back(item.kind == Kind::separator ? "-" : item.titleKey);
    return out;
}

// Searches one level only; items of a submenu are found by passing that submenu's children. The
// pointer refers into the given vector, so the menu must outlive it, which is why the tests keep
// each menu in a named variable.
const Item* find(const std::vector<Item>& items, std::string_view key)
{
    for (const auto& item : items)
        if (item.titleKey == key)
            return &item;
    return nullptr;
}

// A missing item yields a visible marker instead of a null dereference, so the failed comparison
// shows what went wrong.
std::string payloadOf(const std::vector<Item>& items, std::string_view key)
{
    const Item* item = find(items, key);
    return item ? item->payload : "<absent>";
}

// Gives each test its own new folder and deletes it with its contents afterwards, so that no test
// sees files left by another.
class TemporaryFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array is needed because mkdtemp replaces the X characters in place and
        // returns the same buffer.
        char pattern[] = "/tmp/cvmenu-XXXXXX";
        root = ::mkdtemp(pattern);
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    std::filesystem::path root;
};

} // namespace

// An absent selection and one of only white space must give the same short menu, with the
// escaped-selection item still in it.
TEST(ContextMenu, withoutASelectionOnlyTheFixedItemsRemain)
{
    for (const std::optional<std::string>& selection :
         {std::optional<std::string>(), std::optional<std::string>(" \n ")})
        EXPECT_EQ(titles(TerminalContextMenu::makeContextMenu(selection)),
                  (std::vector<std::string>{"terminal.context.type_escaped_selection", "-", "action.copy",
                                            "action.paste", "action.select_all"}));
}

TEST(ContextMenu, aWebAddressOffersOpenAndCurlWithTheAddressSingleQuoted)
{
    const auto menu = TerminalContextMenu::makeContextMenu("https://example.com/it's");
    EXPECT_EQ(titles(menu), (std::vector<std::string>{
                                "terminal.context.type_escaped_selection",
                                "-",
                                "terminal.context.copy_escaped_selection",
                                "terminal.context.copy_redacted_selection",
                                "terminal.context.copy_markdown_selection",
                                "preview.selection_action",
                                "terminal.context.copy_ai_prompt",
                                "terminal.context.open_url",
                                "terminal.context.copy_curl_command",
                                "terminal.context.type_curl_command",
                                "terminal.context.transform_submenu",
                                "-",
                                "action.copy",
                                "action.paste",
                                "action.select_all",
                            }));
    const auto* open = find(menu, "terminal.context.open_url");
    // Stops the test here when the item is missing, since the next line dereferences the pointer.
    ASSERT_TRUE(open);
    EXPECT_EQ(open->kind, Kind::openURL);
    const std::string curl = payloadOf(menu, "terminal.context.type_curl_command");
    EXPECT_TRUE(curl.starts_with("curl -i 'https://example.com/it")) << curl;
    EXPECT_TRUE(curl.ends_with("'")) << curl;
    // The apostrophe may reach the command percent-encoded or as '\'', and neither form contains
    // it's, so both skip the inner check. If it went in raw, the outer quotes would end early;
    // then the condition holds and the search for the escaped form fails.
    if (curl.find("it's") != std::string::npos)
        EXPECT_NE(curl.find("it'\\''s"), std::string::npos) << curl;
    EXPECT_EQ(payloadOf(menu, "terminal.context.copy_curl_command"), curl);
    EXPECT_EQ(find(menu, "terminal.context.type_curl_command")->kind, Kind::typeCommand);
}

// Three cases share one submenu: a directory offers cd and reveal, a file only reveal, and a
// missing path neither. The ls, stat, file and rm items stay in all three, so they do not depend
// on the path existing.
TEST_F(TemporaryFolder, pathSubmenuFollowsWhatExistsAtThePath)
{
    std::filesystem::create_directories(root / "dir");
    std::ofstream(root / "file.txt") << "x";
    const auto submenu = [](const std::string& selection) {
        const auto menu = TerminalContextMenu::makeContextMenu(selection);
        // Checked for null so that a selection not taken for a path shows up as a readable
        // difference rather than a crash.
        const Item* path = find(menu, "terminal.context.path_submenu");
        return path ? titles(path->children) : std::vector<std::string>{"<no path submenu>"};
    };
    EXPECT_EQ(submenu((root / "dir").string()),
              (std::vector<std::string>{"terminal.context.copy_escaped_path", "terminal.context.type_cd_path",
                                        "terminal.context.reveal_in_finder", "terminal.context.type_ls_path",
                                        "terminal.context.type_stat_path", "terminal.context.type_file_path",
                                        "terminal.context.type_rm_path"}));
    EXPECT_EQ(submenu((root / "file.txt").string()),
              (std::vector<std::string>{"terminal.context.copy_escaped_path", "terminal.context.reveal_in_finder",
                                        "terminal.context.type_ls_path", "terminal.context.type_stat_path",
                                        "terminal.context.type_file_path", "terminal.context.type_rm_path"}));
    EXPECT_EQ(submenu((root / "missing.txt").string()),
              (std::vector<std::string>{"terminal.context.copy_escaped_path", "terminal.context.type_ls_path",
                                        "terminal.context.type_stat_path", "terminal.context.type_file_path",
                                        "terminal.context.type_rm_path"}));

    const auto menu = TerminalContextMenu::makeContextMenu((root / "dir").string());
    const auto& items = find(menu, "terminal.context.path_submenu")->children;
    // Plain wrapping is enough for the expected text, because the temporary path holds no single
    // quote.
    const std::string e = "'" + (root / "dir").string() + "'";
    EXPECT_EQ(payloadOf(items, "terminal.context.type_cd_path"), "cd " + e);
    // The -- ends the options, so a path can't be read as one, and -i makes rm ask before it
    // deletes.
    EXPECT_EQ(payloadOf(items, "terminal.context.type_rm_path"), "rm -i -- " + e);
    // The reveal payload is the bare path without shell quotes, unlike the typed commands around
    // it.
    EXPECT_EQ(payloadOf(items, "terminal.context.reveal_in_finder"), (root / "dir").string());
}

TEST(ContextMenu, portProcessGitAndJsonSubmenusTypeTheirCommands)
{
    // The leading colon marks the number as a port, so the process submenu must be absent.
    const auto portMenu = TerminalContextMenu::makeContextMenu(":8080");
    const auto& port = find(portMenu, "terminal.context.port_submenu")->children;
    EXPECT_EQ(payloadOf(port, "terminal.context.open_localhost_port"), "http://127.0.0.1:8080");
    EXPECT_EQ(payloadOf(port, "terminal.context.type_port_lsof"), "lsof -nP -iTCP:8080 -sTCP:LISTEN");
    EXPECT_EQ(payloadOf(port, "terminal.context.copy_localhost_url"), "http://127.0.0.1:8080");
    EXPECT_EQ(find(portMenu, "terminal.context.pid_submenu"), nullptr);

    // Seven decimal digits are also seven hex digits, so this selection counts as a process id and
    // as a git hash, and both submenus must appear.
    const auto both = TerminalContextMenu::makeContextMenu("1234567");
    const auto& pid = find(both, "terminal.context.pid_submenu")->children;
    EXPECT_EQ(titles(pid),
              (std::vector<std::string>{"terminal.context.type_pid_ps", "terminal.context.type_pid_lsof",
                                        "terminal.context.type_pid_kill", "terminal.context.type_pid_kill9"}));
    EXPECT_EQ(payloadOf(pid, "terminal.context.type_pid_kill9"), "kill -9 1234567");
    EXPECT_EQ(payloadOf(find(both, "terminal.context.git_submenu")->children, "terminal.context.type_git_show_stat"),
              "git show --stat 1234567");
    EXPECT_EQ(find(both, "terminal.context.type_rg_command"), nullptr) << "no search for a pid or hash";

    const auto json = TerminalContextMenu::makeContextMenu(R"({"b":1,"a":2})");
    const auto& jsonItems = find(json, "terminal.context.json_submenu")->children;
    EXPECT_EQ(payloadOf(jsonItems, "terminal.context.type_jq_command"), "jq .");
    const std::string pretty = payloadOf(jsonItems, "terminal.context.copy_pretty_json");
    // The input has b before a, so finding "a" first shows that the pretty text sorts its keys.
    EXPECT_LT(pretty.find("\"a\""), pretty.find("\"b\""));
}

TEST(ContextMenu, plainWordsOfferSearchAndTransformsAndRedactedCopies)
{
    // The blanks around the word must be gone from each payload, including the search argument and
    // the code block.
    const auto menu = TerminalContextMenu::makeContextMenu("  needle  ");
    EXPECT_EQ(payloadOf(menu, "terminal.context.type_rg_command"), "rg 'needle'");
    EXPECT_EQ(payloadOf(menu, "terminal.context.copy_markdown_selection"), "```text\nneedle\n```");
    EXPECT_EQ(payloadOf(menu, "preview.selection_action"), "needle");
    const auto& transforms = find(menu, "terminal.context.transform_submenu")->children;
    EXPECT_EQ(titles(transforms), (std::vector<std::string>{"terminal.context.copy_base64_encoded"}));
    // Six bytes make exactly eight base64 characters without padding; an untrimmed selection would
    // give a different text.
    EXPECT_EQ(payloadOf(transforms, "terminal.context.copy_base64_encoded"), "bmVlZGxl");

    const auto secret = TerminalContextMenu::makeContextMenu("export PASSWORD=hunter2");
    // Only the value after the equals sign is replaced; the variable name stays readable.
    EXPECT_EQ(payloadOf(secret, "terminal.context.copy_redacted_selection"), "export PASSWORD=[REDACTED]");

    // A line break inside the selection, unlike one at its ends, survives trimming, so the items
    // that need a single line must disappear.
    const auto lines = TerminalContextMenu::makeContextMenu("one\ntwo");
    EXPECT_EQ(find(lines, "terminal.context.copy_escaped_selection"), nullptr);
    EXPECT_EQ(find(lines, "terminal.context.type_rg_command"), nullptr);
    EXPECT_NE(find(lines, "terminal.context.transform_submenu"), nullptr) << "base64 is always offered";
}
