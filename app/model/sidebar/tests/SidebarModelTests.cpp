#include "app/model/preferences/tests/PreferencesFixture.h"
#include "app/model/sidebar/SidebarSectionOrder.h"
#include "app/model/sidebar/SidebarStatusAlert.h"
#include "common/tests/ManualMainQueue.h"

using namespace corvane;
using corvane::testing::PreferencesTest;
using S = SidebarSectionKind;

TEST_F(PreferencesTest, droppingAHeaderTakesTheTargetsPlace)
{
    TerminalPreferences p(defaults());
    SidebarSectionOrder::move(S::quickPaths, S::shortcuts, p);
    EXPECT_EQ(p.sidebarSectionOrder(), (std::vector<S>{S::learnedCommands, S::shortcuts, S::quickPaths, S::fileTransfer,
                                                       S::profiles, S::sshHosts}));
    EXPECT_EQ(stored()[TerminalPreferences::Keys::sidebarSectionOrder][2], "quickPaths");

    p.sidebarSectionOrder.set(defaultSidebarOrder());
    SidebarSectionOrder::move(S::sshHosts, S::learnedCommands, p);
    EXPECT_EQ(p.sidebarSectionOrder(), (std::vector<S>{S::quickPaths, S::sshHosts, S::learnedCommands, S::shortcuts,
                                                       S::fileTransfer, S::profiles}));

    const auto before = p.sidebarSectionOrder();
    SidebarSectionOrder::move(S::profiles, S::profiles, p);
    EXPECT_EQ(p.sidebarSectionOrder(), before);

    EXPECT_EQ(SidebarSectionOrder::droppedKind("shortcuts", S::profiles), S::shortcuts);
    EXPECT_EQ(SidebarSectionOrder::droppedKind("profiles", S::profiles), std::nullopt);
    EXPECT_EQ(SidebarSectionOrder::droppedKind("Shortcuts", S::profiles), std::nullopt);
    EXPECT_EQ(SidebarSectionOrder::droppedKind("", S::profiles), std::nullopt);
}

TEST(SidebarStatusAlerts, tonesEqualityAndOpacities)
{
    EXPECT_EQ(color(SidebarAlertTone::warning), (ViewColor{0.78, 0.50, 0.12, 1}));
    EXPECT_EQ(symbolName(SidebarAlertTone::warning), "exclamationmark.triangle.fill");
    EXPECT_EQ(symbolName(SidebarAlertTone::error), "xmark.octagon.fill");
    EXPECT_EQ(color(SidebarAlertTone::info), (ViewColor{0.20, 0.49, 0.82, 1}));
    EXPECT_NE((SidebarStatusAlert{"Saved", SidebarAlertTone::info}),
              (SidebarStatusAlert{"Saved", SidebarAlertTone::error}));
    EXPECT_EQ((SidebarStatusAlert{"Saved", SidebarAlertTone::info}),
              (SidebarStatusAlert{"Saved", SidebarAlertTone::info}));
    EXPECT_EQ(sidebarAlertOpacities(true).background, 0.20);
    EXPECT_EQ(sidebarAlertOpacities(true).border, 0.46);
    EXPECT_EQ(sidebarAlertOpacities(false).background, 0.11);
    EXPECT_EQ(sidebarAlertOpacities(false).border, 0.28);
}

TEST(SidebarStatusAlerts, aLaterAlertOutlivesTheEarliersDismissal)
{
    ManualMainQueue main;
    SidebarStatusAlertState state(main);
    int changes = 0;
    state.onChange = [&] { ++changes; };
    state.show({"first", SidebarAlertTone::success});
    main.advance(3);
    state.show({"second", SidebarAlertTone::error});
    main.advance(2.5); // the first one's 5 s are over
    ASSERT_TRUE(state.current());
    EXPECT_EQ(state.current()->message, "second");
    main.advance(2.4);
    EXPECT_TRUE(state.current());
    main.advance(0.2);
    EXPECT_FALSE(state.current());
    EXPECT_EQ(changes, 3);
}
