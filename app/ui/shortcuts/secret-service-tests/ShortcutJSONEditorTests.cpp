// The JSON editor sheet over the real protected-input vault, whose key is in a private Secret
// Service. Offscreen widgets.
#include "app/features/shortcuts/TerminalShortcutProtectedVault.h"
#include "app/features/shortcuts/TerminalShortcutStore.h"
#include "app/model/L10n.h"
#include "app/ui/shortcuts/TerminalShortcutJSONEditorSheet.h"
#include "app/ui/tests/OffscreenApplication.h"
#include "common/tests/TemporaryHome.h"

#include <QCheckBox>
#include <QDialog>
#include <QVBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::ui;
using corvane::testing::drainEvents;
using corvane::testing::offscreenApplication;

namespace {

namespace Vault = TerminalShortcutProtectedVault;

// Builds a shortcut with a fresh id and fixed times. Normalizing comes last so that it works on
// the finished list of events.
TerminalShortcut shortcut(std::string title, std::vector<TerminalShortcutEvent> events)
{
    TerminalShortcut s;
    s.id = Uuid::random();
    s.title = std::move(title);
    s.createdAt = Date::fromUnixSeconds(1'700'000'000);
    s.updatedAt = s.createdAt;
    s.events = std::move(events);
    return s.normalized();
}

TerminalShortcutEvent typed(std::string bytes)
{
    return {Uuid::random(), 0, std::move(bytes), false, std::nullopt, {}};
}
// A protected event carries no bytes, only the reference under which its secret is kept. The
// default reference is a filler, for a test to replace once the shortcut's and event's ids are
// known.
TerminalShortcutEvent hidden(std::optional<std::string> reference = std::nullopt)
{
    return {Uuid::random(), 0, {}, true, reference.value_or("terminal-shortcut/placeholder"), {}};
}

QString str(const char* key) { return QString::fromStdString(L10n::string(key)); }

// Opens sheets whose callbacks write into the fixture: `cancels` counts presses of Cancel, and
// `saved` collects the texts that were accepted. The members, with the temporary home among them,
// are ready before the constructor's body touches the vault.
class JSONEditorSheet : public ::testing::Test {
protected:
    JSONEditorSheet()
    {
        Vault::forgetKey();
        // Points the store at the same vault that the tests read back through `Vault::read`, so
        // they check what was really stored and not just what the sheet reports.
        TerminalShortcutStore::secrets() = TerminalShortcutStore::vaultSecrets();
    }
    std::unique_ptr<TerminalShortcutJSONEditorSheet> open(const std::string& text)
    {
        return std::make_unique<TerminalShortcutJSONEditorSheet>(
            text, [this] { ++cancels; },
            [this](const std::string& t) {
                // Decoding is done only for its exception. Text that is not a list of shortcuts
                // throws here, before `push_back`, so `saved` stays empty for it.
                if (refuse)
                    (void)TerminalShortcutStore::decodeShortcuts(t);
                saved.push_back(t);
            });
    }
    static QString notice(TerminalShortcutJSONEditorSheet& sheet)
    {
        auto* label = sheet.passwordPanel()->findChild<QLabel*>("notice");
        return label ? label->text() : QString();
    }
    static QString status(TerminalShortcutJSONEditorSheet& sheet)
    {
        // A rebuild only schedules the old widgets for deletion. Draining first keeps the lookup
        // by name from finding a label that is on its way out.
        drainEvents();
        auto* label = sheet.passwordPanel()->findChild<QLabel*>("password-message");
        return label ? label->text() : QString();
    }

    QApplication& app = offscreenApplication();
    corvane::testing::TemporaryHome home;
    int cancels = 0;
    bool refuse = true;
    std::vector<std::string> saved;
};

// One plain event and no protected one puts the panel in its notice branch, where no picker,
// secret field or store button is created.
TEST_F(JSONEditorSheet, ShortcutsWithoutProtectedEventsShowOnlyTheNotice)
{
    auto sheet = open(TerminalShortcutStore::exportJSON({shortcut("Build", {typed("make\r")})}));
    EXPECT_EQ(notice(*sheet), str("shortcut.password.empty"));
    EXPECT_FALSE(sheet->passwordPanel()->findChild<QComboBox*>());
    EXPECT_FALSE(sheet->passwordPanel()->findChild<QLineEdit*>());
    EXPECT_FALSE(sheet->passwordPanel()->findChild<QPushButton*>("store-secret"));
    EXPECT_EQ(sheet->editor()->width(), 720);
    EXPECT_TRUE(sheet->saveButton()->isDefault());
    sheet->cancelButton()->click();
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(saved.empty());

    // In a dialog of its own size, the panels lie below the editor and the buttons below them.
    QDialog dialog;
    auto* column = new QVBoxLayout(&dialog);
    column->setContentsMargins(0, 0, 0, 0);
    // `addWidget` makes the sheet a child of the dialog, which then deletes it. The unique_ptr has
    // to let go, or the sheet would be deleted twice.
    auto* shown = sheet.release();
    column->addWidget(shown);
    dialog.show();
    drainEvents();
    // Compares the upper widget's bottom edge with the lower one's top edge, both in the dialog's
    // coordinates. An editor at y = 50 that is 320 high ends at 370, so the panel must start at
    // 370 or further down; touching edges pass.
    const auto below = [&](QWidget* upper, QWidget* lower) {
        return upper->mapTo(&dialog, QPoint(0, upper->height())).y() <= lower->mapTo(&dialog, QPoint(0, 0)).y();
    };
    EXPECT_TRUE(below(shown->editor(), shown->passwordPanel()));
    EXPECT_TRUE(below(shown->passwordPanel(), shown->saveButton()));
    // Both panels have the object name `panel`. The help panel is created first, so it is the
    // first match.
    auto* help = shown->findChildren<QFrame*>("panel").front();
    EXPECT_TRUE(below(shown->editor(), help));
    EXPECT_TRUE(below(help, shown->saveButton()));
}

// Takes one shortcut with two protected events through storing, switching and clearing, and checks
// the vault after each change as well as the status line.
TEST_F(JSONEditorSheet, SecretsAreStoredAndClearedForTheChosenEvent)
{
    auto login = shortcut("Login", {typed("ssh db\r"), hidden(), hidden("vault/foreign")});
    // The default reference is made from the shortcut's and the event's ids, so it can be set only
    // after both exist. The other event keeps a reference of its own, which gives the picker both
    // kinds of label to show.
    login.events[1].protectedBytesReference = TerminalShortcut::defaultProtectedReference(login.id, login.events[1].id);
    const auto own = *login.events[1].protectedBytesReference;
    auto sheet = open(TerminalShortcutStore::exportJSON({login}));
    auto* picker = sheet->passwordPanel()->findChild<QComboBox*>("picker");
    ASSERT_TRUE(picker);
    ASSERT_EQ(picker->count(), 2);
    // The 2 fits the event's place in the whole list, where it has index 1, and not its place
    // among the protected events, where it comes first.
    EXPECT_EQ(picker->itemText(0).toStdString(),
              L10n::format("shortcut.password.item",
                           {std::string("Login"), L10n::format("shortcut.password.default_name", {std::int64_t{2}})}));
    EXPECT_EQ(picker->itemText(1).toStdString(),
              L10n::format("shortcut.password.item", {std::string("Login"), std::string("vault/foreign")}));
    EXPECT_EQ(status(*sheet), str("shortcut.password.not_stored"));

    auto* store = sheet->passwordPanel()->findChild<QPushButton*>("store-secret");
    // The field is still empty here. The attempt must report that and leave nothing in the vault.
    store->click();
    EXPECT_EQ(status(*sheet), str("shortcut.password.empty_value"));
    EXPECT_FALSE(Vault::read(own));

    sheet->passwordPanel()->findChild<QLineEdit*>("secret")->setText(QStringLiteral("hunter2"));
    store->click();
    // The append-return box starts ticked, so seven typed characters are stored as eight, ending
    // in a carriage return.
    EXPECT_EQ(Vault::read(own), "hunter2\r");
    EXPECT_TRUE(sheet->passwordPanel()->findChild<QLineEdit*>("secret")->text().isEmpty());
    EXPECT_EQ(status(*sheet).toStdString(),
              L10n::format("shortcut.password.saved", {picker->itemText(0).toStdString()}));
    EXPECT_EQ(sheet->editor()->toPlainText().indexOf(QStringLiteral("hunter2")), -1) << "never in the text";

    // The status must now describe the second event, so the message about the first one's saved
    // secret may not linger.
    picker->setCurrentIndex(1);
    EXPECT_EQ(status(*sheet), str("shortcut.password.not_stored"));
    // Unticked, the box leaves the secret as typed: `pw` is stored with no carriage return.
    sheet->passwordPanel()->findChild<QCheckBox*>("append-return")->setChecked(false);
    sheet->passwordPanel()->findChild<QLineEdit*>("secret")->setText(QStringLiteral("pw"));
    store->click();
    EXPECT_EQ(Vault::read("vault/foreign"), "pw");
    sheet->passwordPanel()->findChild<QPushButton*>("clear-secret")->click();
    // Clearing removes the entry, so reading it gives no value at all rather than an empty string.
    EXPECT_FALSE(Vault::read("vault/foreign"));
    EXPECT_EQ(status(*sheet).toStdString(),
              L10n::format("shortcut.password.cleared", {picker->itemText(1).toStdString()}));
}

// Follows the chosen event while the text is broken, repaired and changed, then tries to save a
// refused text and a good one.
TEST_F(JSONEditorSheet, TextThatDoesNotDecodeChangesOnlyThePanelAndAFailedSaveStaysOpen)
{
    auto login = shortcut("Login", {hidden("a/1"), hidden("a/2")});
    const auto text = QString::fromStdString(TerminalShortcutStore::exportJSON({login}));
    auto sheet = open(text.toStdString());
    // Chooses the second event, because falling back to the first would otherwise look the same as
    // keeping the choice.
    sheet->passwordPanel()->findChild<QComboBox*>("picker")->setCurrentIndex(1);
    const auto chosen = sheet->state().selectedPasswordID();

    // A stray word after complete JSON is enough to stop it from decoding.
    sheet->editor()->setPlainText(text + QStringLiteral(" nope"));
    drainEvents();
    EXPECT_EQ(notice(*sheet), str("shortcut.password.invalid_json"));
    sheet->editor()->setPlainText(text);
    drainEvents();
    auto* picker = sheet->passwordPanel()->findChild<QComboBox*>("picker");
    ASSERT_TRUE(picker);
    // The state held on to the id while the text did not decode, and the rebuilt picker took its
    // index from it.
    EXPECT_EQ(sheet->state().selectedPasswordID(), chosen);
    EXPECT_EQ(picker->currentIndex(), 1) << "the choice came back";

    // A changed reference is another input: the choice moves to the first one.
    sheet->editor()->setPlainText(QString(text).replace(QStringLiteral("a/2"), QStringLiteral("b/2")));
    drainEvents();
    EXPECT_NE(sheet->state().selectedPasswordID(), chosen);
    EXPECT_EQ(sheet->state().selectedProtectedInput()->account, "a/1");

    // This is valid JSON but not a list, so it passes the parser and is refused when the shortcuts
    // are decoded.
    sheet->editor()->setPlainText(QStringLiteral("{\"not\": \"a list\"}"));
    sheet->saveButton()->click();
    auto* error = sheet->findChild<QLabel*>("error");
    EXPECT_FALSE(error->text().isEmpty());
    EXPECT_TRUE(saved.empty());
    // The same sheet must still work after the refusal, and the text must arrive exactly as it was
    // typed, without being formatted again.
    sheet->editor()->setPlainText(text);
    sheet->saveButton()->click();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], text.toStdString());
}

} // namespace
