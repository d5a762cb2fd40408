/*
 * Drives the profile editor sheet, the profiles list and the collapsible sidebar section as a user
 * would: widgets are found by object name, then clicked, filled in or triggered. Results are read
 * back from the widgets and from the store, the preferences or the callbacks behind them. The
 * tests share one QApplication, while each has its own temporary home and defaults file. List rows
 * are replaced when the store changes, so a test fetches them again before it looks at the new
 * state.
 */
#include "app/model/L10n.h"
#include "app/ui/profiles/TerminalProfileEditorSheet.h"
#include "app/ui/profiles/TerminalProfilesSection.h"
#include "app/ui/sidebar/SidebarSection.h"
#include "common/tests/TemporaryHome.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

using namespace corvane;
using namespace corvane::ui;

namespace {

// One application for the program, on the offscreen platform.
QApplication& application()
{
    // QApplication keeps references to argc and argv for its whole life, so they are static like
    // the application itself.
    static int argc = 1;
    static char name[] = "app-ui-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // Qt picks its platform while the application is constructed, so the variable has to be
        // set first; no display is needed then.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

class ViewsTest : public ::testing::Test {
protected:
    // Widgets cannot be created before a QApplication exists, and this runs ahead of every test
    // body.
    void SetUp() override { application(); }
    void TearDown() override
    {
        // Widgets released with deleteLater wait for an event loop that the tests hardly run, so
        // their deletion is forced here and does not spill into the next test.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The active custom skin is shared by the whole process; clearing it keeps one test's skin
        // out of the next.
        CustomTerminalSkinStore::setActive(std::nullopt);
    }

    // Searches at any depth below the parent. A missing child is reported with EXPECT, as the
    // ASSERT macros cannot be used in a function that returns a value; the caller then gets null.
    template <class T>
    static T* child(QWidget* parent, const QString& name)
    {
        auto* found = parent->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    // The live rows (rows being replaced are deleted later).
    static std::vector<QWidget*> rows(QWidget* section)
    {
        // A row waiting for deletion is still a child of the section and would be counted, so
        // pending deletions run first. Row pointers from an earlier call may dangle after this.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::vector<QWidget*> out;
        for (auto* row : section->findChildren<QWidget*>(QStringLiteral("profileRow")))
            out.push_back(row);
        return out;
    }

    // Finds an action by its object name, which is the text key, so the lookup does not depend on
    // the displayed language.
    static QAction* menuItem(QWidget* row, const char* key)
    {
        for (auto* action : row->findChild<QToolButton*>(QStringLiteral("menu"))->menu()->actions())
            if (action->objectName() == QString::fromUtf8(key))
                return action;
        ADD_FAILURE() << key;
        return nullptr;
    }

    // The home must be declared before the defaults, whose initializer asks it for a file.
    // Destruction runs in reverse, so the defaults go while the home still exists.
    corvane::testing::TemporaryHome home;
    UserDefaults defaults{home.defaultsFile()};
};

} // namespace

TEST_F(ViewsTest, editorSheetFieldsFollowTheProfileAndSaveHandsOnANormalizedProfile)
{
    TerminalProfile profile;
    profile.id = Uuid::random();
    profile.name = "Work";
    profile.shell = ProfileShellKind::custom;
    profile.customShellPath = "/opt/bin/nu";
    profile.environment = {{"B", "2"}, {"A", "1"}};
    profile.isFavorite = true;
    std::optional<TerminalProfile> saved;
    int cancelled = 0;
    TerminalProfileEditorSheet sheet(
        profile, [&] { ++cancelled; }, [&](const TerminalProfile& p) { saved = p; });
    sheet.show();

    EXPECT_EQ(sheet.size(), QSize(520, 560));
    EXPECT_EQ(child<QLabel>(&sheet, "title")->text().toStdString(), L10n::string("profile.editor.title"));
    EXPECT_EQ(child<QLineEdit>(&sheet, "name")->text(), "Work");
    // The variables are kept in a map sorted by key, so A comes first although B was given first.
    EXPECT_EQ(child<QPlainTextEdit>(&sheet, "environment")->toPlainText(), "A=1\nB=2");
    EXPECT_TRUE(child<QToolButton>(&sheet, "shell.custom")->isChecked());
    // isVisibleTo asks about the widget's own state relative to the sheet, so it holds whether or
    // not the sheet is on screen.
    EXPECT_TRUE(child<QWidget>(&sheet, "customShellPathGroup")->isVisibleTo(&sheet));
    EXPECT_FALSE(child<QWidget>(&sheet, "customPromptGroup")->isVisibleTo(&sheet));
    EXPECT_EQ(child<QComboBox>(&sheet, "promptStyle")->count(), 6);
    EXPECT_EQ(child<QLineEdit>(&sheet, "workingDirectory")->placeholderText(), "~/Projects");

    // Switching the shell hides the path but keeps its text.
    child<QToolButton>(&sheet, "shell.zsh")->click();
    EXPECT_FALSE(child<QWidget>(&sheet, "customShellPathGroup")->isVisibleTo(&sheet));
    // Index 5 is the last of the six styles, the custom one; choosing it reveals the prompt field.
    child<QComboBox>(&sheet, "promptStyle")->setCurrentIndex(5);
    EXPECT_TRUE(child<QWidget>(&sheet, "customPromptGroup")->isVisibleTo(&sheet));

    auto* save = child<QPushButton>(&sheet, "save");
    EXPECT_TRUE(save->isDefault());
    // A name of nothing but whitespace counts as empty, and the button follows the text at once.
    child<QLineEdit>(&sheet, "name")->setText(" \t ");
    EXPECT_FALSE(save->isEnabled());
    child<QLineEdit>(&sheet, "name")->setText("  Renamed ");
    EXPECT_TRUE(save->isEnabled());
    // Only the part after the equals sign becomes the value, with its leading space kept; a line
    // without an equals sign is dropped.
    child<QPlainTextEdit>(&sheet, "environment")->setPlainText("KEY= value\nbroken");
    // Commands are trimmed and blank lines skipped, so these three lines give ls and make. The
    // prompt below loses its trailing space in the same way.
    child<QPlainTextEdit>(&sheet, "startup")->setPlainText("ls\n\n  make  ");
    child<QPlainTextEdit>(&sheet, "customPrompt")->setPlainText("$ ");
    save->click();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->name, "Renamed");
    EXPECT_EQ(saved->shell, ProfileShellKind::zsh);
    // The path typed for the custom shell is saved even though zsh is now chosen, so switching
    // back later does not lose it.
    EXPECT_EQ(saved->customShellPath, "/opt/bin/nu");
    EXPECT_EQ(saved->promptStyle, PromptStyle::custom);
    EXPECT_EQ(saved->customPrompt, "$");
    EXPECT_EQ(saved->environment, (std::map<std::string, std::string>{{"KEY", " value"}}));
    EXPECT_EQ(saved->startupCommands, (std::vector<std::string>{"ls", "make"}));
    // The profile went in as a favorite, but the one built by the sheet does not carry that mark.
    EXPECT_FALSE(saved->isFavorite);
    EXPECT_EQ(saved->sortIndex, 0);

    // Saving must not have run the cancel callback, so the count is exactly one after this click.
    child<QPushButton>(&sheet, "cancel")->click();
    EXPECT_EQ(cancelled, 1);
}

TEST_F(ViewsTest, editorSheetOfTheDefaultProfileLocksTheDefaultToggle)
{
    // Empty callbacks will do, as neither save nor cancel is pressed here.
    TerminalProfileEditorSheet sheet(TerminalProfile::builtInDefault(), {}, {});
    auto* toggle = child<QCheckBox>(&sheet, "makeDefault");
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_FALSE(toggle->isEnabled());
    EXPECT_EQ(toggle->toolTip().toStdString(), L10n::string("profile.make_default.help"));
    // The locked toggle still counts as checked, so a profile made from this sheet stays the
    // default.
    EXPECT_TRUE(sheet.model().makeProfile().isDefault);
}

TEST_F(ViewsTest, profilesSectionListsTheStoreAndRunsItsActions)
{
    TerminalProfileStore store(defaults);
    TerminalPreferences preferences(defaults);
    std::vector<std::string> opened;
    TerminalProfilesSection view(
        {[&](const TerminalProfile& p) { opened.push_back(p.displayName()); }, [&] { return &preferences; }}, store,
        TerminalVisualSkin::midnight);
    view.resize(260, 400);
    view.show();

    // Collapsed until expanded, through the preferences.
    EXPECT_FALSE(view.section()->isExpanded());
    EXPECT_FALSE(view.section()->content()->isVisibleTo(&view));
    child<QToolButton>(&view, "header")->click();
    EXPECT_TRUE(preferences.isSidebarSectionExpanded(SidebarSectionKind::profiles));
    EXPECT_TRUE(view.section()->content()->isVisibleTo(&view));

    auto list = rows(&view);
    // A fresh store already holds one profile, the default. It carries the star and can be edited
    // and opened, but not deleted or made default again.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(child<QLabel>(list[0], "icon")->property("symbolName").toString(), "star.fill");
    EXPECT_FALSE(menuItem(list[0], "profile.set_default")->isEnabled());
    EXPECT_FALSE(menuItem(list[0], "profile.delete")->isEnabled());
    EXPECT_TRUE(menuItem(list[0], "profile.edit")->isEnabled());
    EXPECT_TRUE(menuItem(list[0], "profile.open")->isEnabled());

    // Add, then cancel: nothing stored.
    child<QPushButton>(&view, "addProfile")->click();
    ASSERT_NE(view.editorSheet(), nullptr);
    child<QPushButton>(view.editorSheet(), "cancel")->click();
    EXPECT_EQ(view.editorSheet(), nullptr);
    EXPECT_EQ(store.profiles().size(), 1u);

    // Add, then save: one more profile, listed.
    child<QPushButton>(&view, "addProfile")->click();
    ASSERT_NE(view.editorSheet(), nullptr);
    child<QLineEdit>(view.editorSheet(), "name")->setText("Servers");
    child<QPushButton>(view.editorSheet(), "save")->click();
    EXPECT_EQ(view.editorSheet(), nullptr);
    ASSERT_EQ(store.profiles().size(), 2u);
    list = rows(&view);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(child<QLabel>(list[1], "name")->text(), "Servers");
    EXPECT_EQ(child<QLabel>(list[1], "icon")->property("symbolName").toString(), "terminal");
    auto* subtitle = child<QLabel>(list[1], "subtitle");
    EXPECT_EQ(subtitle->text().toStdString(), "Login Shell · System");
    // At a sidebar narrower than the text it wraps, whole, and the row makes room for it.
    view.resize(150, 400);
    // The new width reaches the labels through layout events, which must run before anything is
    // measured.
    QApplication::processEvents();
    // Measures the wrapped text at the label's real width. The height of 1000 only leaves ample
    // room, so the result is the height the text needs; more than one line spacing proves that it
    // wraps at this width.
    const QRect needed = subtitle->fontMetrics().boundingRect(QRect(0, 0, subtitle->contentsRect().width(), 1000),
                                                              Qt::TextWordWrap, subtitle->text());
    EXPECT_GT(needed.height(), subtitle->fontMetrics().lineSpacing()) << "the text needs two lines here";
    EXPECT_GE(subtitle->contentsRect().height(), needed.height());
    // geometry() is in the coordinates of the label's parent, so this comparison relies on the
    // label sitting directly in the open button.
    EXPECT_TRUE(child<QPushButton>(list[1], "open")->rect().contains(subtitle->geometry()))
        << "the row holds the whole subtitle";
    view.resize(260, 400);

    // A click on the row opens a tab with its profile.
    child<QPushButton>(list[1], "open")->click();
    EXPECT_EQ(opened, std::vector<std::string>{"Servers"});

    // Make it the default: it moves to the top with the star.
    menuItem(list[1], "profile.set_default")->trigger();
    // The new order comes with new rows, so the list is read again; the former default is now the
    // second row and can be deleted.
    list = rows(&view);
    EXPECT_EQ(child<QLabel>(list[0], "name")->text(), "Servers");
    EXPECT_EQ(child<QLabel>(list[0], "icon")->property("symbolName").toString(), "star.fill");

    // Edit opens the sheet for that profile; delete needs no confirmation.
    menuItem(list[1], "profile.edit")->trigger();
    ASSERT_NE(view.editorSheet(), nullptr);
    // Rows and stored profiles share one order, so the second row must open the second profile.
    EXPECT_EQ(view.editorSheet()->model().id, store.profiles()[1].id);
    view.editorSheet()->reject();
    EXPECT_EQ(view.editorSheet(), nullptr);
    menuItem(list[1], "profile.delete")->trigger();
    EXPECT_EQ(store.profiles().size(), 1u);
    EXPECT_EQ(rows(&view).size(), 1u);
}

TEST_F(ViewsTest, blankNamesAreListedAsUntitled)
{
    TerminalProfileStore store(defaults);
    TerminalProfile blank;
    blank.id = Uuid::random();
    store.upsert(blank);
    // The list is built even with no open callback and no preferences, and its rows can be read
    // without expanding the section.
    TerminalProfilesSection view({{}, [] { return nullptr; }}, store, TerminalVisualSkin::seaSalt);
    const auto list = rows(&view);
    // The blank profile comes second, after the default that the store already holds.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(child<QLabel>(list[1], "name")->text().toStdString(), L10n::string("profile.untitled"));
}

TEST_F(ViewsTest, sidebarSectionHidesThroughThePreferences)
{
    TerminalPreferences preferences(defaults);
    auto* content = new QLabel(QStringLiteral("content"));
    SidebarSection section(QStringLiteral("Paths"), QStringLiteral("folder"), TerminalVisualSkin::midnight, false,
                           SidebarSectionKind::quickPaths, &preferences, content);
    EXPECT_TRUE(section.isExpanded()) << "quick paths start expanded";
    // The change is made in the preferences, not on the section, which has to notice it and fold
    // its content.
    preferences.setSidebarSectionExpanded(SidebarSectionKind::quickPaths, false);
    EXPECT_FALSE(content->isVisibleTo(&section));
    child<QToolButton>(&section, "hideSection")->click();
    EXPECT_FALSE(preferences.isSidebarSectionVisible(SidebarSectionKind::quickPaths));

    auto* local = new QLabel;
    // Without a section kind and preferences there is nowhere to record a hidden section, so no
    // hide button is made; folding still works through the section itself.
    SidebarSection plain(QStringLiteral("Local"), QStringLiteral("folder"), TerminalVisualSkin::midnight, true,
                         std::nullopt, nullptr, local);
    EXPECT_EQ(plain.findChild<QToolButton*>(QStringLiteral("hideSection")), nullptr);
    plain.setExpanded(false);
    EXPECT_FALSE(local->isVisibleTo(&plain));
}
