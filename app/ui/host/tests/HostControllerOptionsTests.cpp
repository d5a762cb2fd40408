// What a tab's terminal takes from the preferences beyond colours and fonts: the image cache
// of its Kitty image store, and the skin's colour scheme as programs read it.

#include "app/ui/host/tests/BashTabsTest.h"
#include "common/tests/ColourSchemeProbe.h"
#include "Vorlith/view/QtMainQueue.h"
#include "app/model/session/TerminalSession.h"
#include "app/runtime/tests/RuntimeClientFixture.h"
#include "app/ui/host/FocusableLocalProcessTerminalView.h"
#include "app/ui/host/TerminalHostController.h"
#include "app/ui/host/tests/HostTabTestSupport.h"
#include "app/ui/tests/OffscreenApplication.h"
#include "common/tests/TemporaryHome.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;

namespace {

// Runs real shell tabs in one shared window and changes preferences_ around them, to see which
// changes reach a terminal at creation and which reach it while it runs. One test reads the store
// limit straight from the terminal's options; the other lets a Python program in the shell write
// what it receives to a file. Both wait for a visible effect before asserting, since preferences
// and shell output arrive asynchronously.
class HostControllerOptions : public BashTabsTest {
protected:
    HostControllerOptions() { window_.resize(900, 560); }
    // This body runs before window_ is destroyed, so the tabs close while the window they were
    // shown in still exists.
    ~HostControllerOptions() override { closeTabs(); }

    std::shared_ptr<TerminalSession> openTab()
    {
        auto session = makeTab();
        showAtPrompt(*session, window_);
        return session;
    }
    static std::int64_t imageStoreLimit(TerminalSession& tab)
    {
        auto& terminal = hostController(tab)->terminalView()->terminal();
        return terminal.terminalLock.withLock([&] { return terminal.options().kittyGraphicsStorageLimit(); });
    }

    QWidget window_;
};

} // namespace

TEST_F(HostControllerOptions, theImageCacheSizesATabsImageStoreWhenItsViewIsMade)
{
    // The preference counts megabytes and the store limit bytes: 64 becomes 67108864.
    constexpr std::int64_t megabyte = 1048576;
    auto standard = openTab();
    EXPECT_EQ(imageStoreLimit(*standard), 128 * megabyte) << "the default cache, not the engine's own";

    preferences_.imageCacheMegabytes.set(64);
    auto small = openTab();
    EXPECT_EQ(imageStoreLimit(*small), 64 * megabyte);

    // A change reaches new tabs; a running one applies the rest of its preferences again.
    const auto before = *hostController(*small)->lastAppliedPreferences();
    // Waiting for the clamped 512 proves the tab has taken the new preferences, so finding its
    // store still at 64 below is not just a check made too early.
    preferences_.imageCacheMegabytes.set(4096);
    ASSERT_TRUE(
        spinUntil([&] { return hostController(*small)->lastAppliedPreferences()->imageCacheMegabytes == 512; }));
    EXPECT_NE(*hostController(*small)->lastAppliedPreferences(), before);
    EXPECT_EQ(imageStoreLimit(*small), 64 * megabyte);
    auto large = openTab();
    EXPECT_EQ(imageStoreLimit(*large), 512 * megabyte) << "clamped to the largest cache";
}

TEST_F(HostControllerOptions, aProgramReadsTheSkinsSchemeAndHearsWhenTheSkinChangesIt)
{
    const auto probe = home_.root() / "scheme.py";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before Python opens it.
    std::ofstream(probe) << colourSchemeProbe;
    const auto answer = home_.root() / "scheme-answer";
    preferences_.skin.set(TerminalVisualSkin::midnight);
    auto tab = openTab();
    hostController(*tab)->sendInput("python3 " + probe.string() + " " + answer.string() + " 60\r");
    // The skin must not change before the probe is ready, or the update could be missed.
    ASSERT_TRUE(spinUntil([&] { return std::filesystem::exists(answer.string() + ".ready"); }))
        << screenText(*hostController(*tab)->view());

    // A change that keeps the scheme sends nothing; the light skin sends the update.
    preferences_.fontSize.set(preferences_.fontSize() + 1);
    spin(0.3);
    EXPECT_FALSE(std::filesystem::exists(answer));
    preferences_.skin.set(TerminalVisualSkin::seaSalt);
    ASSERT_TRUE(spinUntil([&] { return std::filesystem::exists(answer); }))
        << screenText(*hostController(*tab)->view());
    // Code 1 is dark, for midnight, and 2 is light, for seaSalt; an extra report after the font
    // change would show here too.
    EXPECT_EQ(readWholeFile(answer.string()), "ESC[?997;1n ESC[?997;2n");
}
