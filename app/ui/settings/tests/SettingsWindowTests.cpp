/*
 * Checks the settings screens at three levels: the search functions on their own, a view driven
 * through its widgets, and the one real window with its session. The view tests open a tab, change
 * the search field, a button or a preference, and then look at the widgets. Steps inside a test
 * build on each other, since the selection, the key draft and the window carry over.
 */
#include "app/model/L10n.h"
#include "app/ui/settings/SettingsCatalog.h"
#include "app/ui/settings/SettingsWindowOpener.h"
#include "app/ui/settings/tests/SettingsFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;

namespace {

// Registered while statics are initialised, so it is in place before the tests run. GoogleTest
// owns the environment and deletes it; nothing here may do so.
const auto* environment = ::testing::AddGlobalTestEnvironment(new SettingsHomeEnvironment);

// isVisibleTo asks whether a button would show if the view did, so this also works on a view that
// is not shown. The result keeps the order of allSettingsTabs.
std::vector<SettingsTab> visibleTabsOf(const SettingsView& view)
{
    std::vector<SettingsTab> out;
    for (auto tab : allSettingsTabs)
        if (view.tabButton(tab)->isVisibleTo(const_cast<SettingsView*>(&view)))
            out.push_back(tab);
    return out;
}

// A key press as the platform delivers it: to the native window first.
void press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // sendEvent delivers before it returns, so the event can live on the stack. The window must
    // have been opened already: windowHandle() is null until a native window exists.
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(window->windowHandle(), &event);
}

} // namespace

TEST(SettingsCatalog, searchMatchesGroupAndTabTitlesOnly)
{
    offscreenApplication();
    using T = SettingsTab;
    const std::vector<SettingsTab> all(allSettingsTabs.begin(), allSettingsTabs.end());
    struct Case {
        const char* query;
        std::vector<SettingsTab> visible;
    };
    // Blanks around the query and letter case do not count, and a hit on a group title brings in
    // the whole group: "appear" yields five tabs, typography and glass among them.
    const Case cases[] = {
        {"", all},
        {"   ", all},
        {"appear", {T::appearance, T::appIcon, T::typography, T::glass, T::floatingPanel}}, // a group title
        {"  GLASS ", {T::glass}},
        {"automation", {T::tools}},
        {"zzz", {}},
        {"keyboard", {}}, // symbol names do not count
    };
    for (const auto& c : cases) {
        if (std::string_view(c.query) == "ic")
            continue; // checked below against the localized titles
        EXPECT_EQ(visibleTabs(c.query), c.visible) << '"' << c.query << '"';
    }
    // Every tab or group title containing "ic", letter case ignored.
    std::vector<SettingsTab> expected;
    // The expectation is built from the loaded titles, so it does not depend on their language.
    // Walking group by group fixes the order, and the single condition adds a tab once even when
    // both titles match.
    for (auto group : allSettingsGroups) {
        const bool groupMatches =
            QString::fromStdString(L10n::string(titleKey(group))).contains("ic", Qt::CaseInsensitive);
        for (auto tab : groupTabs(group))
            if (groupMatches || QString::fromStdString(L10n::string(titleKey(tab))).contains("IC", Qt::CaseInsensitive))
                expected.push_back(tab);
    }
    EXPECT_EQ(visibleTabs("ic"), expected);

    // A selection that is still visible stays. A hidden one moves, provided there is a match to
    // move to.
    EXPECT_EQ(reselectForQuery(T::glass, "glass"), T::glass);
    EXPECT_EQ(reselectForQuery(T::appearance, "tools"), T::tools) << "the hidden selection moves to the first match";
    EXPECT_EQ(reselectForQuery(T::appearance, "zzz"), T::appearance) << "nothing matches: nothing moves";
    EXPECT_EQ(reselectForQuery(T::ai, ""), T::ai);
}

TEST_F(SettingsTest, sidebarFollowsTheSearchAndKeepsOrMovesTheSelection)
{
    auto& v = open(SettingsTab::glass);
    EXPECT_EQ(visibleTabsOf(v).size(), 11u);
    EXPECT_FALSE(v.clearSearchButton()->isVisibleTo(&v));
    EXPECT_FALSE(v.noResultsLabel()->isVisibleTo(&v));
    EXPECT_TRUE(v.tabButton(SettingsTab::glass)->property("selected").toBool());

    v.searchField()->setText("Glass");
    EXPECT_EQ(visibleTabsOf(v), std::vector{SettingsTab::glass});
    EXPECT_EQ(v.selectedTab(), SettingsTab::glass);
    EXPECT_TRUE(v.clearSearchButton()->isVisibleTo(&v));

    v.searchField()->setText("notif");
    EXPECT_EQ(v.selectedTab(), SettingsTab::notifications) << "the hidden selection moved to the first match";
    EXPECT_TRUE(find<QWidget>("notificationsEnabled")) << "the detail pane shows its section";

    v.searchField()->setText("nothing like this");
    EXPECT_TRUE(visibleTabsOf(v).empty());
    EXPECT_TRUE(v.noResultsLabel()->isVisibleTo(&v));
    EXPECT_EQ(v.selectedTab(), SettingsTab::notifications) << "no match keeps the selection and its section";
    for (auto group : allSettingsGroups)
        EXPECT_FALSE(v.groupLabel(group)->isVisibleTo(&v));

    // Clearing restores the tabs but not the selection from before the search: it stays on
    // notifications, not on glass.
    v.clearSearchButton()->click();
    EXPECT_EQ(v.searchField()->text(), QString());
    EXPECT_EQ(visibleTabsOf(v).size(), 11u);
    EXPECT_FALSE(v.clearSearchButton()->isVisibleTo(&v));
    EXPECT_EQ(v.selectedTab(), SettingsTab::notifications);

    // The filter goes by the trimmed text, the clear button by the raw text.
    v.searchField()->setText("   ");
    EXPECT_EQ(visibleTabsOf(v).size(), 11u) << "blanks match everything";
    EXPECT_TRUE(v.clearSearchButton()->isVisibleTo(&v)) << "but the clear button shows";

    v.tabButton(SettingsTab::tools)->click();
    EXPECT_EQ(v.selectedTab(), SettingsTab::tools);
    EXPECT_TRUE(find<QWidget>("toolAccessCard"));
}

TEST_F(SettingsTest, everyTabBuildsItsSection)
{
    // Each name belongs to a widget expected in that tab's section. A tab added later is not
    // covered until it gets a row here.
    const std::pair<SettingsTab, const char*> probes[] = {
        {SettingsTab::appearance, "skinFilter"},
        {SettingsTab::appIcon, "appIconTile"},
        {SettingsTab::typography, "fontSizeRow"},
        {SettingsTab::glass, "glassMaterial"},
        {SettingsTab::floatingPanel, "floatingPanelOpacity"},
        {SettingsTab::behavior, "blacklistManager"},
        {SettingsTab::sidebar, "sidebarSectionRow"},
        {SettingsTab::profiles, "profileRow"},
        {SettingsTab::notifications, "cooldown"},
        {SettingsTab::ai, "aiProviderSection"},
        {SettingsTab::tools, "openArchives"},
    };
    for (const auto& [tab, probe] : probes) {
        open(tab);
        EXPECT_TRUE(find<QWidget>(QString::fromLatin1(probe))) << probe;
    }
}

TEST_F(SettingsTest, escapeSavesThePendingKeyThenCloses)
{
    SettingsWindowOpener::open(*preferences);
    SettingsWindowOpener::open(*preferences);
    auto* window = SettingsWindowOpener::window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->size(), QSize(980, 680));
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "not resizable";
    EXPECT_EQ(window->windowTitle(), QString::fromStdString(L10n::string("settings.title")));
    auto* session = SettingsWindowOpener::session();
    ASSERT_TRUE(session);
    // A marker text: any status written by the first Escape would replace it.
    session->setAIStatusMessage("earlier");

    // A blank draft: closes, the status stays.
    session->setAIAPIKeyDraft("   ");
    // True means that the key was taken. Blanks count as no pending key, so there is nothing to
    // save and the window closes.
    EXPECT_TRUE(window->handleEscapeKey(Qt::NoModifier));
    ASSERT_TRUE(waitFor([&] { return !window->isVisible(); }));
    EXPECT_EQ(session->aiStatusMessage(), "earlier");

    // A draft the keyring refuses: stays open with the failure, the draft kept.
    SettingsWindowOpener::open(*preferences);
    // Closing only hides the window, which is why the window and session pointers taken above are
    // still usable.
    EXPECT_EQ(SettingsWindowOpener::window(), window) << "one window per process";
    session->setAIAPIKeyDraft("sk-test");
    // The key is taken even when saving fails. Draining the events lets a pending close happen
    // before visibility is checked.
    EXPECT_TRUE(window->handleEscapeKey(Qt::NoModifier));
    drainEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(session->aiStatusMessage(), L10n::string("settings.ai.api_key.save_failed"));
    EXPECT_EQ(session->aiAPIKeyDraft(), "sk-test");

    // Escape with a modifier is not the window's.
    for (auto modifier : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier})
        EXPECT_FALSE(window->handleEscapeKey(modifier));

    // Ctrl+W closes without saving.
    press(window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(waitFor([&] { return !window->isVisible(); }));
    EXPECT_EQ(session->aiAPIKeyDraft(), "sk-test");
    // Without this the next Escape would try to save "sk-test" again, fail as before and keep the
    // window open.
    session->setAIAPIKeyDraft({});
    // The real Escape key reaches the window.
    SettingsWindowOpener::open(*preferences);
    press(window, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(waitFor([&] { return !window->isVisible(); }));
}

TEST_F(SettingsTest, sharedRowsCopyAndShowTheirValues)
{
    offscreenApplication();
    SettingsCodeBlock block("corvane tabs");
    block.copy();
    EXPECT_TRUE(block.copied());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "corvane tabs");
    EXPECT_TRUE(block.copyButton()->text().contains(QString::fromStdString(L10n::string("action.copied"))));
    // A second copy while the confirmation is up must not leave it stuck: the flag and the button
    // text both have to fall back.
    block.copy();
    EXPECT_TRUE(waitFor([&] { return !block.copied(); })) << "the confirmation ends after the last copy";
    EXPECT_FALSE(block.copyButton()->text().contains(QString::fromStdString(L10n::string("action.copied"))));

    std::unique_ptr<QWidget> row(codeRow("Path", "/a/b"));
    auto* value = row->findChild<QLabel*>("codeValue");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->text(), "/a/b");
    EXPECT_TRUE(value->textInteractionFlags() & Qt::TextSelectableByMouse);

    SettingsPage page;
    std::string stored = "abc";
    QLineEdit* field = nullptr;
    // The row reads and writes `stored` through references, so the string is declared first and
    // outlives it. The last argument hands back the line edit inside the row.
    std::unique_ptr<QWidget> text(textFieldRow(
        page, "Title", [&] { return stored; }, [&](const std::string& t) { stored = t; }, QString(), {}, &field));
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->placeholderText().isEmpty());
    field->setText("abcd");
    // setText emits textChanged but not textEdited, which Qt keeps for user edits, so the signal
    // is raised by hand to stand for typing.
    Q_EMIT field->textEdited(field->text());
    EXPECT_EQ(stored, "abcd");
    stored = "changed elsewhere";
    page.refresh();
    EXPECT_EQ(field->text(), "changed elsewhere");
}

TEST_F(SettingsTest, theWindowTakesAChosenSkinsColoursAtOnceAndItsSidebarTheFullHeight)
{
    auto& view = open(SettingsTab::tools);
    // The view has to be really shown, as visibleRegion() at the end is empty for a hidden widget.
    view.show();
    drainEvents();
    // Renders the view afresh on each call and reads one pixel near the bottom left corner: for a
    // view 680 high, the point (4, 676).
    auto backdrop = [&] { return view.grab().toImage().pixelColor(4, view.height() - 4); };
    auto panel = [](const char* raw) {
        const auto fill = TerminalVisualSkin::fromRawValue(raw)->panelFill();
        return QColor::fromRgbF(static_cast<float>(fill.red), static_cast<float>(fill.green),
                                static_cast<float>(fill.blue));
    };
    for (const char* raw : {"seaSalt", "midnight", "sakura"}) {
        preferences->skin.set(*TerminalVisualSkin::fromRawValue(raw));
        drainEvents();
        const QColor shown = backdrop();
        const QColor wanted = panel(raw);
        // Adds up the differences of the three channels. Being 2 off in each gives 6 and passes;
        // 3, 2 and 2 give 7 and fail.
        EXPECT_LE(std::abs(shown.red() - wanted.red()) + std::abs(shown.green() - wanted.green())
                      + std::abs(shown.blue() - wanted.blue()),
                  6)
            << raw << ": " << shown.name().toStdString() << " instead of " << wanted.name().toStdString();
    }

    // Every tab row fits: the last group's row lies inside the window.
    auto* last = view.tabButton(SettingsTab::tools);
    const int bottom = last->mapTo(&view, QPoint(0, last->height())).y();
    EXPECT_LE(bottom, view.height() - 16);
    // The position alone would miss a row cut off by a parent widget; the visible region shrinks
    // when that happens.
    EXPECT_TRUE(last->visibleRegion().boundingRect().height() == last->height());
}

TEST_F(SettingsTest, duplicatingTheSkinScrollsItsNewEditorIntoView)
{
    auto& view = open(SettingsTab::appearance);
    view.show();
    drainEvents();
    auto* detail = view.findChild<QScrollArea*>("settingsDetail");
    ASSERT_TRUE(detail);
    find<QPushButton>("duplicateCurrentSkin")->click();
    // The editor's bottom edge comes to the bottom of the visible area.
    auto editorBottomShown = [&] {
        auto* editor = view.page()->findChild<QWidget*>("custom-skin-editor");
        if (!editor || !editor->isVisible())
            return false;
        // In viewport coordinates 0 is the top of what is shown. With a viewport 600 high, 900 is
        // still below it, 600 just fits and -20 is scrolled past.
        const int bottom = editor->mapTo(detail->viewport(), QPoint(0, editor->height())).y();
        // Below the gallery of 40 skins, so only a scroll shows it.
        return detail->verticalScrollBar()->value() > 0 && bottom > 0 && bottom <= detail->viewport()->height();
    };
    EXPECT_TRUE(waitFor(editorBottomShown, 5000));
}
