#include "app/model/L10n.h"
#include "app/model/workspace/tests/WorkspaceFixture.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using namespace corvane::testing;

class ToolTabResolution : public WorkspaceTest {};

TEST_F(ToolTabResolution, EveryFormOfATabTextNamesItsTab)
{
    auto workspace = makeWorkspace();
    const auto missing = [&](const std::optional<std::string>& spec) -> std::optional<std::string> {
        try {
            (void)workspace->resolveTab(spec);
        } catch (const TerminalTabNotFound& e) {
            EXPECT_EQ(std::string(e.what()), L10n::format("tools.error.tab_not_found", {e.tab}));
            return e.tab;
        }
        return std::nullopt;
    };
    EXPECT_EQ(missing(std::nullopt), "selected");
    EXPECT_EQ(missing(" selected "), "selected");

    auto first = workspace->openNewTab(dir("alpha"));
    auto second = workspace->openNewTab(dir("beta"));
    auto third = workspace->openNewTab(dir("gamma"));
    workspace->select(second);
    const auto secondID = second->id.toString();

    struct Case {
        std::optional<std::string> spec;
        std::shared_ptr<TerminalSession> tab;
    };
    const Case cases[] = {
        {std::nullopt, second},
        {"", second},
        {" \n", second},
        {"selected", second},
        {"1", first},
        {"+3", third},
        {" 2\n", second},
        {secondID, second},
        {" " + third->id.toString() + " ", third},
        {[&] { // lower case names the registered session too
             std::string lower = secondID;
             for (auto& c : lower)
                 c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
             return lower;
         }(),
         second},
        {secondID.substr(0, 8), second},
        {first->displayTitle(), first},
        {third->displayTitle(), third},
    };
    for (const auto& c : cases) {
        const auto tab = workspace->resolveTab(c.spec);
        EXPECT_EQ(tab, c.tab) << c.spec.value_or("(none)");
    }

    workspace->selectedID.set(std::nullopt);
    EXPECT_EQ(workspace->resolveTab("selected"), first) << "no selection gives the first tab";

    EXPECT_EQ(missing("-1"), "-1"); // positions start at 1; no id starts with "-"
    EXPECT_EQ(missing("SELECTED"), "SELECTED");
    EXPECT_EQ(missing("  nowhere  "), "nowhere");
    EXPECT_EQ(missing("+99999999999999999999"), "+99999999999999999999");
    EXPECT_EQ(workspace->tabs().size(), 3U) << "resolution never opens a tab";
}

} // namespace
} // namespace corvane
