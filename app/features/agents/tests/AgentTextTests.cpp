// Agent brands from their identifiers, a snapshot's status texts, and the screen text the agent
// rules read.

#include "app/features/agents/TerminalAgentBrand.h"
#include "app/features/agents/TerminalAgentScreenReader.h"
#include "app/model/L10n.h"
#include "runtime-core/agents/TerminalAgentScreenRules.h"
#include "runtime-core/text/UnicodeText.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

TEST(AgentBrands, anIdentifierIsNormalisedAndMatchedAgainstTheAliases)
{
    const std::pair<const char*, std::optional<TerminalAgentBrand>> cases[] = {
        {" Claude-Code\n", TerminalAgentBrand::claude},
        {"claude code", TerminalAgentBrand::claude},
        {"CLAUDE", TerminalAgentBrand::claude},
        {"codex cli", TerminalAgentBrand::codex},
        {"Codex", TerminalAgentBrand::codex},
        {"fenmoor-cli", TerminalAgentBrand::fenmoor},
        {"fenmoor cli", TerminalAgentBrand::fenmoor},
        {"claude_code", std::nullopt},
        {"codex-cli", std::nullopt},
        {"aider", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [identifier, brand] : cases)
        EXPECT_EQ(TerminalAgentBrands::fromIdentifier(identifier), brand) << '"' << identifier << '"';
    EXPECT_EQ(fromString<TerminalAgentBrand>("fenmoor"), TerminalAgentBrand::fenmoor);
    EXPECT_EQ(fromString<TerminalAgentBrand>("Claude"), std::nullopt);
    EXPECT_EQ(TerminalAgentBrands::imageAssetName(TerminalAgentBrand::fenmoor), "AboutAppFenmoorIcon");
    EXPECT_TRUE(TerminalAgentBrands::rendersAsTemplate(TerminalAgentBrand::codex));
    EXPECT_FALSE(TerminalAgentBrands::rendersAsTemplate(TerminalAgentBrand::claude));
}

TEST(AgentStatusText, theTextsNameTheAgentItsActivityAndTheEvidence)
{
    TerminalAgentSnapshot snapshot;
    snapshot.instanceID = Uuid::random();
    snapshot.kind = TerminalAgentKind::codex;
    snapshot.activity = TerminalAgentActivity::blocked;
    snapshot.source = TerminalAgentSource::foregroundProcess;
    snapshot.confidence = TerminalAgentConfidence::medium;
    snapshot.reason = TerminalAgentReason::screenApproval;
    const auto label = TerminalAgentStatusText::label(snapshot);
    EXPECT_EQ(label, L10n::format("agent.status.label",
                                  {L10n::string("agent.kind.codex"), L10n::string("agent.activity.blocked")}));
    EXPECT_EQ(TerminalAgentStatusText::detail(snapshot),
              L10n::format("agent.status.detail",
                           {label, L10n::string("agent.source.foregroundProcess"),
                            L10n::string("agent.confidence.medium"), L10n::string("agent.reason.screenApproval")}));
    EXPECT_EQ(TerminalAgentStatusText::accessibilityIdentifier(snapshot),
              "agent-state-" + snapshot.instanceID.toString());
    // Every case has a text of its own in the table.
    for (const auto& [reason, name] : EnumTable<TerminalAgentReason>::entries)
        EXPECT_NE(L10n::string("agent.reason." + std::string(name)), "agent.reason." + std::string(name));

    using Dot = TerminalAgentActivityDot;
    EXPECT_EQ(TerminalAgentStatusText::activityDot(TerminalAgentActivity::exited), (Dot{"stop.fill", 4, "secondary"}));
    EXPECT_EQ(TerminalAgentStatusText::activityDot(TerminalAgentActivity::working), (Dot{"circle.fill", 5, "blue"}));
    EXPECT_EQ(TerminalAgentStatusText::activityDot(TerminalAgentActivity::blocked),
              (Dot{"exclamationmark", 5, "orange"}));
}

vorlith::TerminalCellSnapshot cell(std::string text)
{
    vorlith::TerminalCellSnapshot c;
    c.text = std::move(text);
    return c;
}

// A screen of `screenRows` rows starting at absolute row `liveTop`, with `history` scrollback
// rows above it; each row reads "row N" in its cells, the rest `fill` (NUL: empty cells).
vorlith::TerminalContentSnapshot screen(int64_t liveTop, int64_t screenRows, int64_t history, std::size_t width = 20,
                                        char fill = '\0')
{
    vorlith::TerminalContentSnapshot snapshot;
    snapshot.liveTopRow = liveTop;
    for (int64_t row = liveTop - history; row < liveTop + screenRows; ++row) {
        vorlith::TerminalContentRowSnapshot r;
        r.absoluteRow = row;
        const std::string text = "row " + std::to_string(row);
        for (std::size_t column = 0; column < width; ++column)
            r.cells.push_back(cell(std::string(1, column < text.size() ? text[column] : fill)));
        snapshot.rows.push_back(std::move(r));
    }
    return snapshot;
}

std::vector<std::string> rowsOf(const std::string& text)
{
    std::vector<std::string> rows;
    for (const auto line : text::lines(text))
        rows.emplace_back(line);
    return rows;
}

TEST(AgentScreenReader, theBottomTwelveRowsOfScreenAndRecentScrollbackWithoutNul)
{
    EXPECT_EQ(TerminalAgentScreenReader::recentText(std::nullopt), "");
    const auto tall = rowsOf(TerminalAgentScreenReader::recentText(screen(100, 40, 11)));
    ASSERT_EQ(tall.size(), 12u);
    EXPECT_EQ(tall.front(), "row 128");
    EXPECT_EQ(tall.back(), "row 139");

    // Scrollback beyond 11 rows above the screen is never read.
    const auto shortScreen = rowsOf(TerminalAgentScreenReader::recentText(screen(50, 5, 20)));
    ASSERT_EQ(shortScreen.size(), 12u);
    EXPECT_EQ(shortScreen.front(), "row 43");
    EXPECT_EQ(shortScreen.back(), "row 54");

    auto blanks = screen(0, 1, 0, 5);
    blanks.rows[0].cells = {cell("a"), cell(std::string(1, '\0')), cell(" "), cell("b")};
    EXPECT_EQ(TerminalAgentScreenReader::recentText(blanks), "a b");

    const auto wide = TerminalAgentScreenReader::recentText(screen(0, 12, 0, 1000, 'x'));
    EXPECT_EQ(text::graphemeCount(wide), 8192u) << "cut to its end";
    EXPECT_TRUE(wide.starts_with("x")) << "inside a row";
    EXPECT_NE(wide.find("\nrow 11x"), std::string::npos);
}

// A fresh 24-row tab: the prompt and an agent's menu in its first rows, nothing under them.
TEST(AgentScreenReader, blankRowsUnderTheLastWrittenRowAreLeftOut)
{
    const std::vector<std::string> lines{"$ claude", "Do you want to proceed?", "\u276f 1. Yes", "  2. No",
                                         "",         "  Esc to cancel"};
    auto fresh = screen(0, 24, 0, 30);
    for (std::size_t row = 0; row < fresh.rows.size(); ++row)
        for (std::size_t column = 0; column < fresh.rows[row].cells.size(); ++column) {
            const std::string& line = row < lines.size() ? lines[row] : std::string();
            fresh.rows[row].cells[column] = cell(column < line.size() ? std::string(1, line[column]) : "");
        }
    const auto text = TerminalAgentScreenReader::recentText(fresh);
    const auto rows = rowsOf(text);
    ASSERT_EQ(rows.size(), lines.size()) << text;
    EXPECT_EQ(rows.front(), "$ claude");
    EXPECT_EQ(rows.back(), "  Esc to cancel");
    EXPECT_EQ(TerminalAgentScreenRules::detect(TerminalAgentKind::claude, text).activity,
              TerminalAgentActivity::blocked);

    // Blank rows between written ones still count among the twelve; rows of blanks under the
    // last written row are left out like empty ones.
    auto spaced = screen(0, 24, 0, 10);
    for (auto& row : spaced.rows)
        for (auto& c : row.cells)
            c = cell(row.absoluteRow % 2 == 0 ? "x" : " ");
    for (std::int64_t row = 15; row < 24; ++row)
        for (auto& c : spaced.rows[static_cast<std::size_t>(row)].cells)
            c = cell(" ");
    const auto kept = rowsOf(TerminalAgentScreenReader::recentText(spaced));
    ASSERT_EQ(kept.size(), 12u);
    EXPECT_EQ(kept.back(), "xxxxxxxxxx") << "row 14 ends the text";
    EXPECT_EQ(kept.front(), "          ") << "row 3";
}

} // namespace
