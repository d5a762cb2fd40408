// Shortcuts recorded from real key events in a real bash tab of the daemon, their secret kept
// in the protected-input vault of a private Secret Service, and played back into another tab.

#include "app/features/shortcuts/TerminalShortcutProtectedVault.h"
#include "app/features/shortcuts/TerminalShortcutStore.h"
#include "app/ui/host/tests/DaemonTabs.h"
#include "app/ui/host/tests/HostTabTestSupport.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

using namespace corvane;
using namespace corvane::testing;

namespace {

namespace Vault = TerminalShortcutProtectedVault;

class ShortcutRecording : public RuntimeClientTest, protected DaemonTabs {
protected:
    ShortcutRecording() : DaemonTabs(root_)
    {
        Vault::forgetKey();
        TerminalShortcutStore::secrets() = TerminalShortcutStore::vaultSecrets();
        TerminalShortcutStore::attach(*workspace_);
    }

    static vorlith::TerminalView& viewOf(TerminalSession& tab) { return *ui::hostController(tab)->view(); }

    // Presses each key of the line in the tab's view, then Return.
    static void typeLine(TerminalSession& tab, std::string_view line)
    {
        for (const char c : line) {
            const int key = std::toupper(static_cast<unsigned char>(c));
            // A capital letter is typed with Shift, as on a keyboard.
            const auto modifiers = std::isupper(static_cast<unsigned char>(c)) ? Qt::ShiftModifier : Qt::NoModifier;
            QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(QChar(c)));
            QApplication::sendEvent(&viewOf(tab), &press);
            QKeyEvent release(QEvent::KeyRelease, key, modifiers, QString(QChar(c)));
            QApplication::sendEvent(&viewOf(tab), &release);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(&viewOf(tab), &enter);
    }
};

TEST_F(ShortcutRecording, KeysTypedWithEchoOffAreKeptInTheVaultAndPlayedBack)
{
    auto tab = openBashTab();
    ASSERT_TRUE(tab->controller().runtimeHandle()) << "the tab's shell lives in the daemon";
    workspace_->startShortcutRecording();
    ASSERT_TRUE(tab->isRecordingShortcut());

    // The prompt shows once the echo is off (the typed line itself holds no "42"). One line
    // reads the secret and shows it: played back into a shell that is still starting, the keys
    // arrive ahead of it, and bash keeps a line typed ahead of `read` but may drop one typed
    // ahead of its next prompt.
    const std::string line = "stty -echo; printf secret-$((6 * 7)):; read -r pw; stty echo; echo got-$pw-$((6 * 7))";
    typeLine(*tab, line);
    ASSERT_TRUE(spinUntil([&] { return shows(*tab, "secret-42:"); })) << screenText(viewOf(*tab));
    typeLine(*tab, "sekret");
    ASSERT_TRUE(spinUntil([&] { return shows(*tab, "got-sekret-42"); })) << screenText(viewOf(*tab));

    const auto recorded = workspace_->stopShortcutRecording();
    ASSERT_TRUE(recorded);
    ASSERT_EQ(workspace_->shortcuts().size(), 1u);
    // As the file holds it: the secret only as a reference.
    const auto loaded = TerminalShortcutStore::load();
    ASSERT_EQ(loaded.size(), 1u);
    const auto& stored = loaded.front();
    EXPECT_EQ(stored.id, recorded->id);
    std::vector<std::string> plain;
    std::vector<std::string> references;
    for (const auto& event : stored.events) {
        if (event.requiresEchoOff) {
            EXPECT_TRUE(event.bytes.empty());
            references.push_back(event.protectedBytesReference.value_or(""));
        } else {
            plain.push_back(event.bytes);
        }
    }
    EXPECT_EQ(plain, (std::vector<std::string>{line + "\r"}));
    ASSERT_EQ(references.size(), 1u);
    EXPECT_TRUE(stored.hasProtectedInput);
    EXPECT_EQ(Vault::read(references[0]), "sekret\r");
    std::ifstream file(TerminalShortcutStore::fileURL());
    const std::string json((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(json.find(references[0]), std::string::npos);
    EXPECT_EQ(json.find("sekret"), std::string::npos) << "never in the shortcuts file";

    // Played from what was loaded, where it was recorded: a new tab with the recording tab's
    // profile and folder, and the secret from the vault.
    ASSERT_TRUE(stored.executionContext);
    EXPECT_EQ(stored.executionContext->normalizedWorkingDirectory(), home_.root().string());
    profiles_->upsert(*tab->launchConfiguration.localProfile());
    std::optional<std::optional<TerminalWorkspace::UserShortcutPlaybackError>> outcome;
    workspace_->playShortcut(stored, {}, [&](auto e) { outcome = std::move(e); });
    ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));
    ASSERT_FALSE(*outcome) << localizedDescription(**outcome);
    const auto other = workspace_->selectedSession();
    ASSERT_NE(other, tab);
    ASSERT_EQ(workspace_->tabs().size(), 2u);
    showAtPrompt(*other, window_);
    EXPECT_TRUE(spinUntil([&] { return shows(*other, "got-sekret-42"); })) << screenText(viewOf(*other));
    EXPECT_TRUE(spinUntil([&] { return !other->isPlayingShortcut(); }));
    EXPECT_FALSE(other->pendingContextAction);
    EXPECT_FALSE(tab->isPlayingShortcut());
}

TEST_F(ShortcutRecording, AProgramsQueryAnsweredWhileRecordingLeavesOnlyWhatWasTyped)
{
    auto tab = openBashTab();
    workspace_->startShortcutRecording();
    // bash asks where the cursor is and prints the answer after a computed mark.
    const std::string line = "IFS= read -r -d R -n 32 -t 10 -p $'\\e[6n' pos; echo cpr-$((41+1))-${pos#*[}";
    typeLine(*tab, line);
    ASSERT_TRUE(spinUntil([&] { return std::regex_search(screen(*tab), std::regex("cpr-42-[0-9]+;[0-9]+")); }))
        << screen(*tab);
    const auto recorded = workspace_->stopShortcutRecording();
    ASSERT_TRUE(recorded);
    std::string typed;
    for (const auto& event : recorded->events) {
        EXPECT_FALSE(event.requiresEchoOff);
        typed += event.bytes;
    }
    EXPECT_EQ(typed, line + "\r") << "the terminal's answer is not the user's input";
    EXPECT_FALSE(recorded->hasProtectedInput);
}

} // namespace
