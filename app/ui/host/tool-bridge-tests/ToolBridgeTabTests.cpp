// The tool bridge end to end through its files: a client drops request files into the tool
// folder and reads the response files, while real bash tabs run in the real daemon. Runs in
// a private D-Bus session with a real Secret Service, which holds the client's token.

#include "app/ui/host/tool-bridge-tests/ToolBridgeTabFixture.h"

#include <QPushButton>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;
using Json = nlohmann::json;
namespace fs = std::filesystem;

TEST_F(ToolBridgeTab, anAgentTakesATabOverTypesIntoBashAndGivesItBack)
{
    preferences_->toolBridgeWritesEnabled.set(true);
    auto tab = openBashTab();
    const auto tabID = tab->id.toString();

    // A tab nobody controls takes a caller's line without a takeover, as from a shell.
    auto passing = ask({{"action", "send_text"}, {"tab", tabID}, {"text", "echo passing-$((2*3))\r"}});
    ASSERT_EQ(passing["ok"], true) << passing.dump();
    EXPECT_TRUE(spinUntil([&] { return shows(*tab, "passing-6"); })) << screen(*tab);
    EXPECT_TRUE(spinUntil([&] { return !tab->aiLease(); })) << "the passing lease is given back";

    auto taken = ask({{"action", "takeover_tab"}, {"tab", tabID}, {"controlID", "agent-a"}});
    ASSERT_EQ(taken["ok"], true) << taken.dump();
    EXPECT_EQ(taken["tabID"], tabID);
    EXPECT_EQ(taken["message"], L10n::string("ai_control.updated"));
    ASSERT_TRUE(spinUntil([&] { return tab->aiLease() && tab->aiLease()->owner == "agent-a"; }));

    // Text goes exactly as given; the key names end the line.
    const auto before = state()["eventCursor"];
    auto typed = ask({{"action", "send_text"},
                      {"tab", "selected"},
                      {"controlID", "agent-a"},
                      {"text", "sleep 0.5; echo tool-$((6*7))"}});
    ASSERT_EQ(typed["ok"], true) << typed.dump();
    EXPECT_EQ(typed["tabID"], tabID);
    EXPECT_EQ(typed["message"], L10n::format("tools.response.input_sent", {tab->displayTitle()}));
    auto entered = ask({{"action", "send_key"}, {"tab", "1"}, {"controlID", "agent-a"}, {"key", "ENTER"}});
    ASSERT_EQ(entered["ok"], true) << entered.dump();

    // The state lists the command's block; a wait answers once it has ended, and the block
    // then holds its exit status while the screen shows its output.
    Json block;
    ASSERT_TRUE(spinUntil([&] {
        const auto published = state();
        for (const auto& candidate : published["tabs"][0]["commandBlocks"])
            if (candidate["command"].get<std::string>().find("tool-") != std::string::npos)
                block = candidate;
        return !block.is_null();
    })) << state().dump();
    auto waited = ask({{"action", "wait_session"},
                       {"controlID", Uuid::random().toString()},
                       {"waitSpec",
                        {{"condition", "commandFinished"},
                         {"after", before},
                         {"tabID", tabID},
                         {"commandID", block["id"]},
                         {"timeoutSeconds", 20}}}});
    ASSERT_EQ(waited["ok"], true) << waited.dump();
    ASSERT_TRUE(spinUntil([&] {
        const auto published = state();
        for (const auto& candidate : published["tabs"][0]["commandBlocks"])
            if (candidate["id"] == block["id"] && candidate.contains("exitCode"))
                return candidate["exitCode"] == 0 && candidate["outputTail"] == "\ntool-42";
        return false;
    })) << state().dump();
    EXPECT_TRUE(shows(*tab, "tool-42")) << screen(*tab);

    // Another agent is refused while the lease runs, and so is a caller without a control id.
    auto intruder = ask({{"action", "send_text"}, {"tab", tabID}, {"controlID", "agent-b"}, {"text", "echo no\r"}});
    EXPECT_EQ(intruder["ok"], false);
    EXPECT_EQ(intruder["error"], L10n::string("ai_control.error.owned"));
    auto stolen = ask({{"action", "takeover_tab"}, {"tab", tabID}, {"controlID", "agent-b"}});
    EXPECT_EQ(stolen["ok"], false);
    EXPECT_EQ(stolen["error"], L10n::string("ai_control.error.owned"));

    // Bytes come first; an unknown key decides alone and is refused even with text beside it.
    const std::string line = "echo bytes-$((2+3))\r";
    auto raw = ask({{"action", "input"},
                    {"tab", tabID},
                    {"controlID", "agent-a"},
                    {"bytes", std::vector<int>(line.begin(), line.end())},
                    {"text", "echo ignored\r"}});
    ASSERT_EQ(raw["ok"], true) << raw.dump();
    EXPECT_TRUE(spinUntil([&] { return shows(*tab, "bytes-5"); })) << screen(*tab);
    EXPECT_FALSE(shows(*tab, "ignored"));
    auto unknown = ask({{"action", "send_key"},
                        {"tab", tabID},
                        {"controlID", "agent-a"},
                        {"key", "hyper-z"},
                        {"text", "echo fallback\r"}});
    EXPECT_EQ(unknown["ok"], false);
    EXPECT_EQ(unknown["error"],
              L10n::format("tools.error.unknown_key", {"hyper-z", TerminalToolInput::namedKeyList()}));
    EXPECT_FALSE(shows(*tab, "fallback"));

    // The control actions take tab ids only: "selected" reaches the main route and is refused there.
    auto byPosition = ask({{"action", "release_tab"}, {"tab", "selected"}, {"controlID", "agent-a"}});
    EXPECT_EQ(byPosition["ok"], false);
    EXPECT_EQ(byPosition["error"], L10n::string("ai_control.error.retake"));
    auto tooLong = ask({{"action", "renew_tab_control"}, {"tab", tabID}, {"controlID", std::string(81, 'x')}});
    EXPECT_EQ(tooLong["error"], L10n::string("ai_control.error.retake"));

    auto released = ask({{"action", "release_tab"}, {"tab", tabID}, {"controlID", "agent-a"}});
    ASSERT_EQ(released["ok"], true) << released.dump();
    EXPECT_TRUE(spinUntil([&] { return !tab->aiLease(); }));
    // Once taken over, the tab wants a takeover again before a tool types into it.
    auto afterwards = ask({{"action", "send_text"}, {"tab", tabID}, {"controlID", "agent-a"}, {"text", "x"}});
    EXPECT_EQ(afterwards["ok"], false);
    EXPECT_EQ(afterwards["error"], L10n::string("ai_control.error.retake"));
    auto releasedAgain = ask({{"action", "release_tab"}, {"tab", tabID}, {"controlID", "agent-a"}});
    EXPECT_EQ(releasedAgain["ok"], true) << releasedAgain.dump();
}

TEST_F(ToolBridgeTab, aTabIsTakenOverAgainAfterItsReleaseAndAfterThePersonTookItBack)
{
    preferences_->toolBridgeWritesEnabled.set(true);
    auto tab = openBashTab();
    const auto tabID = tab->id.toString();
    TerminalAIControlMask mask(tab, preferences_->skin(), hostController(*tab)->view());
    int line = 0;
    auto typesALine = [&](const std::string& owner) {
        const auto word = "typed-" + std::to_string(++line) + "-by-" + owner;
        auto typed = ask(
            {{"action", "send_text"}, {"tab", tabID}, {"controlID", owner}, {"text", "echo " + word + "\r"}});
        EXPECT_EQ(typed["ok"], true) << owner << " " << typed.dump();
        EXPECT_TRUE(spinUntil([&] { return shows(*tab, word); })) << screen(*tab);
    };
    auto takesOver = [&](const std::string& owner) {
        auto taken = ask({{"action", "takeover_tab"}, {"tab", tabID}, {"controlID", owner}});
        EXPECT_EQ(taken["ok"], true) << owner << " " << taken.dump();
        EXPECT_TRUE(spinUntil([&] { return tab->aiLease() && tab->aiLease()->owner == owner && !mask.isHidden(); }))
            << owner << " holds no lease";
    };
    auto refusedUntilTakenAgain = [&](const std::string& owner) {
        auto refused = ask({{"action", "send_text"}, {"tab", tabID}, {"controlID", owner}, {"text", "echo no\r"}});
        EXPECT_EQ(refused["ok"], false);
        EXPECT_EQ(refused["error"], L10n::string("ai_control.error.retake"));
        EXPECT_TRUE(spinUntil([&] { return state()["tabs"][0].value("aiRequiresTakeover", false); }))
            << "the published state says the tab wants a takeover";
    };

    // Released by its holder, the tab is taken again: by the same agent, then by another.
    for (const std::string owner : {"agent-a", "agent-a", "agent-b"}) {
        takesOver(owner);
        typesALine(owner);
        auto released = ask({{"action", "release_tab"}, {"tab", tabID}, {"controlID", owner}});
        ASSERT_EQ(released["ok"], true) << released.dump();
        ASSERT_TRUE(spinUntil([&] { return !tab->aiLease() && mask.isHidden(); }));
        refusedUntilTakenAgain(owner);
    }

    // Taken back by the person with the mask's button, twice over.
    for (int round = 0; round < 2; ++round) {
        takesOver("agent-c");
        typesALine("agent-c");
        mask.unlockButton()->click();
        ASSERT_TRUE(spinUntil([&] { return !tab->aiLease() && mask.isHidden(); }));
        refusedUntilTakenAgain("agent-c");
    }
    takesOver("agent-d");
    typesALine("agent-d");
    ASSERT_EQ(ask({{"action", "release_tab"}, {"tab", tabID}, {"controlID", "agent-d"}})["ok"], true);
}

TEST_F(ToolBridgeTab, writesAreRefusedAndAuditedUntilTurnedOnAndPairedAndMouseClicksNeedTheLease)
{
    auto tab = openBashTab();
    const auto tabID = tab->id.toString();

    auto off = ask({{"action", "send_text"}, {"tab", tabID}, {"text", "echo off\r"}});
    EXPECT_EQ(off["ok"], false);
    EXPECT_EQ(off["tabID"], tabID);
    EXPECT_EQ(off["error"], L10n::string("tools.error.access_denied"));

    preferences_->toolBridgeWritesEnabled.set(true);
    auto unpaired = ask({{"action", "takeover_tab"}, {"tab", tabID}, {"controlID", "agent-a"}}, false);
    EXPECT_EQ(unpaired["error"], L10n::string("tools.error.access_denied"));
    const auto audit = auditText();
    EXPECT_NE(audit.find("\"send_text\""), std::string::npos) << audit;
    EXPECT_NE(audit.find("\"takeover_tab\""), std::string::npos) << audit;
    EXPECT_EQ(audit.find(token_), std::string::npos) << "the audit never holds a token";

    // Without a lease nothing may click, and a program without a mouse mode takes no clicks.
    auto unleased = ask(
        {{"action", "send_mouse"}, {"tab", tabID}, {"controlID", "agent-a"}, {"column", 2}, {"row", 2}});
    EXPECT_EQ(unleased["error"], L10n::string("ai_control.error.retake"));
    ASSERT_EQ(ask({{"action", "takeover_tab"}, {"tab", tabID}, {"controlID", "agent-a"}})["ok"], true);
    ASSERT_TRUE(spinUntil([&] { return tab->aiLease().has_value(); }));
    auto plain = ask({{"action", "send_mouse"}, {"tab", tabID}, {"controlID", "agent-a"}, {"column", 2}, {"row", 2}});
    EXPECT_EQ(plain["error"], L10n::string("tools.error.mouse_reporting_unavailable"));
    auto button = ask({{"action", "send_mouse"},
                       {"tab", tabID},
                       {"controlID", "agent-a"},
                       {"column", 2},
                       {"row", 2},
                       {"button", "Left"}});
    EXPECT_EQ(button["error"], L10n::string("tools.error.invalid_mouse_button"));

    // Agent actions for a daemon tab go to the daemon; a native binding is always refused here.
    auto native = ask({{"action", "bind_native_agent"}, {"tab", tabID}});
    EXPECT_EQ(native["ok"], false);
    EXPECT_EQ(native["error"], "invalidCapability");
    auto agent = ask({{"action", "get_agent_state"}, {"tab", tabID}});
    EXPECT_EQ(agent["ok"], true) << agent.dump();
    EXPECT_EQ(agent["tabID"], tabID);
    auto unbound = ask({{"action", "bind_agent"}, {"tab", tabID}});
    EXPECT_EQ(unbound["error"], "invalidState") << unbound.dump();
}

TEST_F(ToolBridgeTab, aSavedShortcutPlaysIntoBashWithCarriageReturnLineFeedAsOneEnter)
{
    preferences_->toolBridgeWritesEnabled.set(true);
    auto tab = openBashTab();
    const auto tabID = tab->id.toString();

    // Two reads, then "x" CR LF and "y": one Enter after x gives a:x and b:y; two Enters
    // would leave b empty and run "y" as a command.
    auto saved = ask({{"action", "save_shortcut"},
                      {"shortcut", "Two reads"},
                      {"steps", Json::array({{{"text", "read a; read b; echo got-$a-$b-$((6*7))"}},
                                             {{"text", "x\r\n"}, {"sendReturn", false}, {"delayMilliseconds", 200}},
                                             {{"text", "y"}, {"delayMilliseconds", 200}}})}});
    ASSERT_EQ(saved["ok"], true) << saved.dump();
    EXPECT_EQ(saved["shortcuts"][0]["eventCount"], 3);
    EXPECT_EQ(saved["shortcuts"][0]["canPlay"], true);

    auto listed = ask({{"action", "list_shortcuts"}});
    ASSERT_EQ(listed["ok"], true) << listed.dump();
    ASSERT_EQ(listed["shortcuts"].size(), 1u);
    EXPECT_EQ(listed["shortcuts"][0]["title"], "Two reads");

    auto played = ask({{"action", "play_shortcut"}, {"tab", tabID}, {"shortcut", "two READS"}});
    ASSERT_EQ(played["ok"], true) << played.dump();
    EXPECT_EQ(played["tabID"], tabID);
    EXPECT_EQ(played["message"], L10n::format("tools.response.shortcut_played", {std::string("Two reads")}));
    EXPECT_TRUE(spinUntil([&] { return shows(*tab, "got-x-y-42"); })) << screen(*tab);
    EXPECT_TRUE(spinUntil([&] { return !tab->isPlayingShortcut(); }));

    // Nobody's lease may hold the tab, the caller's own included.
    ASSERT_EQ(ask({{"action", "takeover_tab"}, {"tab", tabID}, {"controlID", "agent-a"}})["ok"], true);
    ASSERT_TRUE(spinUntil([&] { return tab->aiLease().has_value(); }));
    auto busy = ask({{"action", "play_shortcut"}, {"tab", tabID}, {"controlID", "agent-a"}, {"shortcut", "Two reads"}});
    EXPECT_EQ(busy["ok"], false);
    EXPECT_EQ(busy["error"], L10n::string("ai_control.error.busy"));
    ASSERT_EQ(ask({{"action", "release_tab"}, {"tab", tabID}, {"controlID", "agent-a"}})["ok"], true);
}

TEST_F(ToolBridgeTab, controlAndInputForATabThatIsNotThereAreAnsweredAsSuch)
{
    preferences_->toolBridgeWritesEnabled.set(true);
    (void)openBashTab();
    const auto missing = Uuid::random().toString();
    for (const auto* action : {"takeover_tab", "renew_tab_control", "release_tab"}) {
        auto answer = ask({{"action", action}, {"tab", missing}, {"controlID", "agent-a"}});
        EXPECT_EQ(answer["ok"], false) << action;
        EXPECT_EQ(answer["error"], L10n::format("tools.error.tab_not_found", {missing})) << action;
    }
    for (const auto* action : {"send_text", "send_mouse"}) {
        auto answer = ask({{"action", action}, {"tab", "no-such-tab"}, {"text", "x"}, {"column", 1}, {"row", 1}});
        EXPECT_EQ(answer["ok"], false) << action;
        EXPECT_EQ(answer["error"], L10n::format("tools.error.tab_not_found", {std::string("no-such-tab")})) << action;
    }
    // The bridge is still there to answer.
    EXPECT_EQ(ask({{"action", "list_attention"}})["ok"], true);
}
