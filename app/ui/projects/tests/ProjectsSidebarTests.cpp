// The projects sidebar over real workspaces (whose host controllers only record), on the
// offscreen platform.

#include "app/model/L10n.h"
#include "app/ui/projects/TerminalProjectEditor.h"
#include "app/ui/projects/TerminalProjectImportView.h"
#include "app/ui/projects/TerminalProjectsSidebar.h"
#include "app/ui/tablist/SidebarView.h"
#include "app/ui/tablist/TabRowView.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/tests/WindowWorkspaceTest.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;

namespace {

// The tests find widgets by object names that contain a project's or layout tab's id. The sidebar
// rebuilds itself later, not during a change, so they settle before looking and then look again,
// because a widget found earlier may be gone.
class ProjectsSidebar : public WindowWorkspaceTest {
protected:
    // The detach action only records the session's id, so a test can see what was handed over
    // without a panel opening. It captures the fixture, which outlives the views because they are
    // locals of the test bodies.
    std::unique_ptr<TerminalProjectsSidebar> sidebar(const std::shared_ptr<TerminalWorkspace>& w, bool compact = false)
    {
        auto view = std::make_unique<TerminalProjectsSidebar>(
            w, preferences, compact, [this](const std::shared_ptr<TerminalSession>& s) { detached.push_back(s->id); });
        view->resize(300, 600);
        settle();
        return view;
    }
    // Searches the whole tree below root and returns null when no widget has the name and type, so
    // the tests also use it to check that something is absent.
    template <class T = QWidget>
    static T* find(const QWidget& root, const QString& name)
    {
        return root.findChild<T*>(name);
    }
    static QString id(const Uuid& value) { return QString::fromStdString(value.toString()); }
    // Sends only the press, so what is clicked this way must act on the press and not on a
    // release. The event is handled before this returns, but the rebuild it causes needs a settle.
    // A failed ASSERT leaves only this helper, not the test.
    static void click(QWidget* widget)
    {
        ASSERT_TRUE(widget);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
    }
    // The window's whole sidebar as a picture, when CORVANE_SCREENSHOT_DIR names a folder.
    void photograph(const std::shared_ptr<TerminalWorkspace>& w, const char* name,
                    const std::function<void(TerminalProjectsSidebar&)>& prepare = {})
    {
        const char* folder = std::getenv("CORVANE_SCREENSHOT_DIR");
        // Without the variable nothing is built and prepare is not called, so tests may not depend
        // on its effects.
        if (!folder)
            return;
        // This is a second sidebar over the same workspace, with view state of its own. What a
        // test expanded in its first view starts collapsed here, which is what prepare is for.
        SidebarView sidebarView(w, *profiles, preferences, {});
        sidebarView.resize(300, 520);
        settle();
        if (prepare)
            prepare(*sidebarView.projects());
        // Lets the rebuild that prepare caused finish before the picture is taken.
        settle();
        sidebarView.grab().save(QString::fromLatin1(folder) + "/" + name + ".png");
    }
    // Finds an entry by its translated text, since that is what the menu shows. It looks at the
    // top level only: the entries of a submenu are reached through the action's menu(). Returns
    // null when nothing matches.
    static QAction* action(QMenu& menu, std::string_view key)
    {
        for (auto* a : menu.actions())
            if (a->text().toStdString() == L10n::string(key))
                return a;
        return nullptr;
    }

    std::vector<Uuid> detached;
};

// The terminal must be in the layout, because the place found is used unchecked. It is a pair of
// indexes: the project, then the tab within it. Any pane of a split tab leads to the same layout
// tab.
const TerminalProjectTab& tabOf(const TerminalWorkspace& w, const Uuid& terminal)
{
    const auto at = w.projectLayout().locateTerminal(terminal);
    return w.projectLayout().projects[at->first].tabs[at->second];
}

} // namespace

// Walks through the rule for the header: it is left out only while there is a single project that
// bears the default name. Each change is followed by a settle, since the list is rebuilt
// afterwards.
TEST_F(ProjectsSidebar, theDefaultProjectShowsOnlyItsTabsUntilItIsNoLongerTheOnlyDefault)
{
    auto w = workspace();
    auto a = w->openNewTab();
    auto b = w->openNewTab();
    auto view = sidebar(w);
    const Uuid project = w->projectLayout().projects[0].id;
    EXPECT_FALSE(find(*view, QStringLiteral("project-") + id(project)));
    ASSERT_EQ(view->rows().size(), 2u);
    EXPECT_FALSE(view->rows()[0]->isSelected());
    EXPECT_TRUE(view->rows()[1]->isSelected()) << "the selected layout tab";
    // Numbers start at 1, so the row at index 0 has shortcut 1.
    EXPECT_EQ(view->rows()[0]->presentation().shortcutText, "Ctrl+Shift+1");
    EXPECT_TRUE(find(*view, QStringLiteral("project-tab-") + id(tabOf(*w, a->id).id)));
    // Only the id is put in upper case on the right, so this holds only if ids are already written
    // that way. Code that looks widgets up by name depends on it.
    EXPECT_EQ(QStringLiteral("project-tab-") + id(tabOf(*w, a->id).id),
              QStringLiteral("project-tab-") + id(tabOf(*w, a->id).id).toUpper());

    w->renameProject(project, "api");
    settle();
    EXPECT_TRUE(find(*view, QStringLiteral("project-") + id(project))) << "renamed: the header shows";
    // The current name decides, not whether the project was ever renamed: giving back the default
    // name hides the header again.
    w->renameProject(project, L10n::string("project.default"));
    settle();
    EXPECT_FALSE(find(*view, QStringLiteral("project-") + id(project)));
    (void)w->createProject("second", std::nullopt);
    settle();
    // The first project still has its default name here, so it is the number of projects that
    // brings the header back.
    EXPECT_TRUE(find(*view, QStringLiteral("project-") + id(project))) << "a second project: both headers show";
    (void)b;
}

// The same click has three effects depending on the state: it selects a project that is not
// selected, toggles the collapse of one that is, and opens a terminal in one that has no tabs.
TEST_F(ProjectsSidebar, clickingAHeaderSelectsThenCollapsesAndExpands)
{
    auto w = workspace();
    auto a = w->openNewTab();
    const Uuid first = w->projectLayout().projects[0].id;
    // The project made last is the selected one, so the first click on the other header has
    // something to select.
    const Uuid second = w->createProject("second", std::nullopt);
    auto view = sidebar(w);
    // Looks the header up on each use, since a rebuild may have replaced the widget.
    const auto header = [&](const Uuid& p) { return find(*view, QStringLiteral("project-") + id(p)); };

    click(header(first));
    settle();
    EXPECT_EQ(w->projectLayout().selectedProjectID, first);
    EXPECT_FALSE(view->collapsedProjects().contains(first)) << "selecting does not collapse";
    EXPECT_TRUE(find(*view, QStringLiteral("project-tab-") + id(tabOf(*w, a->id).id)));
    click(header(first));
    settle();
    EXPECT_TRUE(view->collapsedProjects().contains(first));
    // The row is missing from the tree, not merely invisible, so findChild tells the two states
    // apart.
    EXPECT_FALSE(find(*view, QStringLiteral("project-tab-") + id(tabOf(*w, a->id).id)));
    click(header(first));
    settle();
    EXPECT_FALSE(view->collapsedProjects().contains(first));
    EXPECT_EQ(w->projectLayout().selectedProjectID, first);
    // The folder symbol is the second label of the header. A label added before it would shift the
    // index. The filled symbol marks the selected project.
    EXPECT_EQ(header(first)->findChildren<QLabel*>()[1]->property("symbolName"), "folder.fill");
    EXPECT_EQ(header(second)->findChildren<QLabel*>()[1]->property("symbolName"), "folder");

    // A project without tabs gets its first tab in its folder.
    const auto folder = dir("repo");
    // The project is added to a copy of the layout, which is then set as a whole. Creating it
    // through the workspace would open a tab, and this case needs a project without one.
    auto layout = w->projectLayout();
    const Uuid empty = layout.createProject("empty", folder, std::nullopt);
    // Keeps the empty project unselected, so one click has to both select it and open its tab.
    layout.selectedProjectID = first;
    w->projectLayout.set(layout);
    settle();
    const auto before = w->tabs().size();
    click(header(empty));
    settle();
    ASSERT_EQ(w->tabs().size(), before + 1);
    EXPECT_EQ(w->tabs().back()->launchConfiguration.startDirectory(), folder);
    // The new project is the third, after the first one and "second". The id is checked before its
    // tabs are read.
    const auto& made = w->projectLayout().projects[2];
    ASSERT_EQ(made.id, empty);
    ASSERT_EQ(made.tabs.size(), 1u);
    EXPECT_TRUE(find(*view, QStringLiteral("project-tab-") + id(made.tabs[0].id)));
}

// Ten layout tabs hold eleven terminals once the first is split. That is enough to go past the
// nine numbered shortcuts and to tell rows from terminals.
TEST_F(ProjectsSidebar, rowsShowPaneCountsShortcutsAndTheActivityOfTheirProject)
{
    auto w = workspace();
    std::vector<std::shared_ptr<TerminalSession>> tabs;
    for (int i = 0; i < 10; ++i)
        tabs.push_back(w->openNewTab());
    // The name must differ from the default, or this single project would have no header for the
    // checks further down.
    w->renameProject(w->projectLayout().projects[0].id, "many");
    auto split = w->splitProjectTerminal(tabs[0]->id, TerminalSplitAxis::vertical);
    TerminalAttentionItem waiting;
    waiting.id = Uuid::random();
    // The item belongs to the pane that loses the focus in the split. It must still count for the
    // project, although the row shows the other pane.
    waiting.tabID = tabs[0]->id;
    waiting.kind = TerminalAttentionKind::approval;
    w->sessionRegistry.attention()->setItems({waiting});
    auto view = sidebar(w);

    auto* first = find(*view, QStringLiteral("project-tab-") + id(tabOf(*w, tabs[0]->id).id));
    ASSERT_TRUE(first);
    const auto labels = first->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
        return l->text().toStdString() == L10n::format("project.pane_count", {std::int64_t{2}});
    })) << "two panes are counted";
    auto* single = find(*view, QStringLiteral("project-tab-") + id(tabOf(*w, tabs[1]->id).id));
    ASSERT_TRUE(single);
    const auto singleLabels = single->findChildren<QLabel*>();
    // A row with a single pane shows no count at all. The check looks for the ending of the
    // English text.
    EXPECT_FALSE(std::any_of(singleLabels.begin(), singleLabels.end(),
                             [](QLabel* l) { return l->text().endsWith(QStringLiteral("panes")); }));

    // The tenth tab has no number; a split tab's row shows its focused pane, here the new
    // one, which is the eleventh tab.
    std::map<Uuid, std::string> shortcuts;
    // Keyed by the terminal each row shows. Ten entries for eleven terminals prove one row per
    // layout tab, and tabs[0] is the one left out, because the new pane stands for its tab.
    for (auto* row : view->rows())
        shortcuts[row->tab()->id] = row->presentation().shortcutText;
    EXPECT_EQ(shortcuts.size(), 10u);
    EXPECT_EQ(shortcuts.at(tabs[8]->id), "Ctrl+Shift+9");
    EXPECT_EQ(shortcuts.at(tabs[9]->id), "");
    EXPECT_EQ(shortcuts.at(split->id), "");
    EXPECT_FALSE(shortcuts.contains(tabs[0]->id));

    auto* header = find(*view, QStringLiteral("project-") + id(w->projectLayout().projects[0].id));
    EXPECT_EQ(header->toolTip().toStdString(),
              L10n::format("project.status", {std::int64_t{0}, std::int64_t{1}, std::int64_t{1}}));
    EXPECT_TRUE(
        find(header ? *header : *view, QStringLiteral("project-pending-") + id(w->projectLayout().projects[0].id)));
    photograph(w, "projects-sidebar-activity");
}

// Follows a hidden terminal from its row to the hidden section and back. Three panes share one
// layout tab, so the test also shows that hiding and showing work on whole layout tabs.
TEST_F(ProjectsSidebar, hiddenTerminalsAreListedApartUntilShown)
{
    auto w = workspace();
    auto a = w->openNewTab();
    auto b = w->splitProjectTerminal(a->id, TerminalSplitAxis::horizontal);
    auto c = w->splitProjectTerminal(b->id, TerminalSplitAxis::vertical);
    auto other = w->openNewTab();
    auto view = sidebar(w);
    EXPECT_FALSE(find(*view, QStringLiteral("project-hidden-terminals-toggle")));

    // Hiding one pane of three is enough to take the whole layout tab out of the list, and it
    // gives one entry, not three.
    b->runtimeRestoreHidden.set(true);
    // The flag sits on the session, so the test announces the change on the workspace itself to
    // have the sidebar rebuilt.
    w->objectWillChange.notify();
    settle();
    const auto entries = view->hiddenTerminalEntries();
    ASSERT_EQ(entries.size(), 1u);
    const Uuid layoutTab = tabOf(*w, a->id).id;
    // The entry carries the id of the layout tab, not that of the hidden pane.
    EXPECT_EQ(entries[0].id, layoutTab);
    EXPECT_FALSE(find(*view, QStringLiteral("project-tab-") + id(layoutTab))) << "no row while hidden";
    // The section starts collapsed, and its show buttons exist only once it is expanded.
    click(find(*view, QStringLiteral("project-hidden-terminals-toggle")));
    settle();
    auto* show = find<QToolButton>(*view, QStringLiteral("project-show-hidden-") + id(layoutTab));
    ASSERT_TRUE(show);
    show->click();
    settle();
    // Showing the entry clears the flag on the panes of its tab and then leaves the focused one
    // selected.
    EXPECT_FALSE(a->runtimeRestoreHidden() || b->runtimeRestoreHidden() || c->runtimeRestoreHidden());
    EXPECT_EQ(w->selectedID(), tabOf(*w, a->id).focusedTerminalID);
    EXPECT_TRUE(find(*view, QStringLiteral("project-tab-") + id(layoutTab)));
    EXPECT_FALSE(find(*view, QStringLiteral("project-hidden-terminals-toggle"))) << "the section goes";

    // It comes back as it was left: expanded.
    other->runtimeRestoreHidden.set(true);
    w->objectWillChange.notify();
    settle();
    EXPECT_TRUE(find(*view, QStringLiteral("project-show-hidden-") + id(tabOf(*w, other->id).id)));
    // The photographed sidebar is a new one, so its hidden section is collapsed again and has to
    // be opened first.
    photograph(w, "projects-sidebar-hidden", [](TerminalProjectsSidebar& shown) {
        click(shown.findChild<QWidget*>(QStringLiteral("project-hidden-terminals-toggle")));
    });
}

TEST_F(ProjectsSidebar, aRowSelectsItsTabAndBringsADetachedPanelForward)
{
    auto w = workspace();
    auto a = w->openNewTab();
    auto b = w->openNewTab();
    std::vector<Uuid> shown;
    // Records the request in place of raising a real panel.
    w->showDetachedPanel = [&](const Uuid& tab) { shown.push_back(tab); };
    auto view = sidebar(w);
    // The tab opened last is selected, so clicking the first row makes a visible change.
    click(view->rows()[0]);
    EXPECT_EQ(w->selectedID(), a->id);

    (void)w->detachTab(b);
    settle();
    // The row is found by its terminal and not by a place in the list, as the rows may have been
    // rebuilt after the detach.
    TabRowView* detachedRow = nullptr;
    for (auto* row : view->rows())
        if (row->tab()->id == b->id)
            detachedRow = row;
    ASSERT_TRUE(detachedRow) << "a detached terminal keeps its row";
    EXPECT_EQ(detachedRow->presentation().shortcutText, "") << "and has no number";
    click(detachedRow);
    // Exactly one request: the earlier click on an attached row did not ask for a panel.
    EXPECT_EQ(shown, std::vector<Uuid>{b->id});
}

// The menus are filled directly and never opened, so no popup blocks the test. Their actions run
// at once on the workspace, which is why the checks on it need no settle.
TEST_F(ProjectsSidebar, theMenusActThroughTheWorkspace)
{
    auto w = workspace();
    auto a = w->openNewTab();
    auto attached = w->openNewTab();
    // Set before the menu is built, because the entries are enabled or disabled at that moment.
    attached->runtimeAttachOnly = true;
    const Uuid second = w->createProject("second", std::nullopt);
    auto view = sidebar(w);

    QMenu locked;
    view->buildTabMenu(locked, tabOf(*w, attached->id).id);
    EXPECT_FALSE(action(locked, "project.split_right")->isEnabled());
    EXPECT_FALSE(action(locked, "project.split_down")->isEnabled());
    auto* moves = action(locked, "project.move_terminal")->menu();
    ASSERT_TRUE(moves);
    ASSERT_EQ(moves->actions().size(), 2) << "every project, its own included";
    // The submenu follows the order of the projects, so index 1 is "second" here and in the move
    // further down.
    EXPECT_EQ(moves->actions()[1]->text(), QStringLiteral("second"));

    QMenu menu;
    const Uuid layoutTab = tabOf(*w, a->id).id;
    view->buildTabMenu(menu, layoutTab);
    // Entries name their actions; the close question belongs to the confirmation alone.
    ASSERT_TRUE(action(menu, "project.close_tab.action"));
    for (const auto* entry : menu.actions())
        EXPECT_FALSE(entry->text().endsWith(QLatin1Char('?'))) << entry->text().toStdString();
    action(menu, "project.split_right")->trigger();
    EXPECT_EQ(tabOf(*w, a->id).layout.terminalIDs().size(), 2u);
    // This menu was built before the split, so it still acts on the pane that had the focus then,
    // although the new pane has it now.
    action(menu, "project.detach_terminal")->trigger();
    EXPECT_EQ(detached, std::vector<Uuid>{a->id});
    // The menus act on the tab's focused pane, now the new one.
    const Uuid pane = tabOf(*w, a->id).focusedTerminalID;
    ASSERT_NE(pane, a->id);
    // A new menu is needed to reach the new pane, since the first one keeps its target.
    QMenu again;
    view->buildTabMenu(again, layoutTab);
    action(again, "project.move_terminal")->menu()->actions()[1]->trigger();
    // The first index is the project: 1 means the pane is now in "second", the project that is
    // deleted next.
    EXPECT_EQ(w->projectLayout().locateTerminal(pane)->first, 1u);

    // Idle sessions close without a question; the project goes with them.
    QMenu project;
    view->buildProjectMenu(project, second);
    action(project, "project.delete.action")->trigger();
    EXPECT_EQ(w->projectLayout().projects.size(), 1u);
    // The moved pane is closed along with its new project, while the terminal it was split from
    // stays in the other one.
    EXPECT_FALSE(w->sessionRegistry.sessions().contains(pane));
    EXPECT_TRUE(w->sessionRegistry.sessions().contains(a->id));
}

TEST_F(ProjectsSidebar, theButtonsOpenTheSheetsAndTheSectionToggleHidesTheList)
{
    auto w = workspace();
    (void)w->openNewTab();
    QWidget window;
    auto view = sidebar(w);
    view->setParent(&window);
    find<QToolButton>(*view, QStringLiteral("project-create"))->click();
    // The sheet does not block: the click returns while it is open, so the test can inspect it and
    // close it.
    ASSERT_TRUE(view->editor());
    EXPECT_FALSE(view->editor()->isRenaming());
    EXPECT_EQ(view->editorPresentation(), TerminalProjectEditorPresentation::create());
    view->editor()->reject();
    settle();
    // The sheet and the record of what it was opened for are kept apart, so closing one has to
    // clear the other.
    EXPECT_FALSE(view->editorPresentation()) << "closing the sheet clears it";

    view->presentEditor(TerminalProjectEditorPresentation::rename(w->projectLayout().projects[0].id));
    ASSERT_TRUE(view->editor());
    EXPECT_TRUE(view->editor()->isRenaming());
    view->editor()->reject();
    find<QToolButton>(*view, QStringLiteral("project-import"))->click();
    EXPECT_TRUE(view->importView());
    view->importView()->reject();
    settle();

    find<QToolButton>(*view, QStringLiteral("project-section-toggle"))->click();
    settle();
    // Hiding the section removes the rows themselves, so rows() is empty and not a list of
    // invisible widgets. The second click builds the row again.
    EXPECT_TRUE(view->rows().empty());
    find<QToolButton>(*view, QStringLiteral("project-section-toggle"))->click();
    settle();
    EXPECT_EQ(view->rows().size(), 1u);
    // Takes the view out of the window, so that the unique_ptr is its only owner when both go out
    // of scope.
    view->setParent(nullptr);
}

// Guards against colours that are fixed when a label is made: the palette is set twice on the
// window, after the list exists, and the labels have to follow each time.
TEST_F(ProjectsSidebar, theListsTextsTakeTheColourSchemeOfTheSkinAroundIt)
{
    auto w = workspace();
    (void)w->openNewTab();
    QWidget window;
    // The window owns this sidebar as its child, so a plain pointer is enough.
    auto* view = new SidebarView(w, *profiles, preferences, {}, &window);
    view->resize(300, 520);
    settle();
    // Given after the list was made, as the window gives it; and changed again.
    for (const TerminalVisualSkin skin :
         {TerminalVisualSkin(TerminalVisualSkin::midnight), TerminalVisualSkin(TerminalVisualSkin::seaSalt)}) {
        window.setPalette(skinPalette(skin));
        settle();
        // The expected ink is worked out from the skin's own scheme, so the test holds no colour
        // values of its own.
        const QColor ink = primaryTextColor(skin.isDarkColorScheme());
        int titles = 0;
        int hints = 0;
        for (auto* row : view->rows())
            for (auto* label : row->findChildren<QLabel*>()) {
                if (label->text().toStdString() == row->presentation().title) {
                    ++titles;
                    EXPECT_EQ(label->palette().color(QPalette::WindowText), ink);
                }
                // The shortcut hint is secondary: the scheme's fainter ink, changed with it.
                if (label->text().toStdString() == row->presentation().shortcutText) {
                    ++hints;
                    // The hint may draw with another role than the title, so the colour is read
                    // from the role it really uses.
                    const QColor drawn = label->palette().color(label->foregroundRole());
                    // rgb leaves out the transparency, so the two checks together say: the same
                    // colour, only fainter.
                    EXPECT_EQ(drawn.rgb(), ink.rgb());
                    EXPECT_LT(drawn.alphaF(), ink.alphaF());
                }
            }
        // Labels are recognised by their text. Without these counts, a row whose texts no longer
        // matched would pass with no colour checked.
        EXPECT_EQ(titles, 1);
        EXPECT_EQ(hints, 1);
        // Disabled entries (menus, buttons) stand apart from the enabled ones.
        EXPECT_LT(window.palette().color(QPalette::Disabled, QPalette::WindowText).alphaF(), ink.alphaF());
    }
}
