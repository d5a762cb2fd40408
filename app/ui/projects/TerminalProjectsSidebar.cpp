/*
 * Shows the workspace's projects and their tabs as a column of rows, and turns clicks and menu
 * choices into calls on the workspace. A header holds the section toggle and the import and create
 * buttons; what lies below it is discarded and built anew from the project layout and the session
 * registry. Workspace and preference signals schedule such a rebuild, while a session's signal
 * first leads to a check of whether its row is out of date. Fold states are kept in the sidebar
 * rather than in the rows, so they outlast a rebuild.
 */
#include "app/ui/projects/TerminalProjectsSidebar.h"

#include "app/model/L10n.h"
#include "app/ui/ClearLayout.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/projects/TerminalProjectImportView.h"
#include "app/ui/tablist/TabRowView.h"
#include "common/Log.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane::ui {

namespace {

QString text(std::string_view key) { return QString::fromStdString(L10n::string(key)); }
QString idText(const Uuid& id) { return QString::fromStdString(id.toString()); }

// Project names and terminal titles pass through here, so the text format is fixed to plain: a
// project called "<b>x</b>" shows those characters instead of bold text.
QLabel* label(const QString& content, const QFont& font, QWidget* parent, bool secondary = false)
{
    auto* l = new QLabel(content, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    if (secondary)
        l->setForegroundRole(QPalette::PlaceholderText); // follows the colour scheme
    return l;
}

QLabel* symbol(const char* name, double pointSize, QWidget* parent)
{
    auto* l = new QLabel(symbolGlyph(QString::fromLatin1(name)), parent);
    // The label's text is just a glyph, so the symbol's name is kept as a property from which it
    // can still be read.
    l->setProperty("symbolName", QString::fromLatin1(name));
    QFont font = l->font();
    font.setPointSizeF(pointSize);
    l->setFont(font);
    return l;
}

// A row that takes clicks over its whole rectangle, with an optional context menu.
class ClickableRow : public QFrame {
public:
    // Either function may be empty: without a click function a press goes on to QFrame, and
    // without a menu function no menu opens.
    ClickableRow(std::function<void()> clicked, std::function<void(QMenu&)> menu, QWidget* parent)
        : QFrame(parent), clicked_(std::move(clicked)), menu_(std::move(menu))
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Acts on the press, not the release, and on the left button alone, so a right click is
        // left to the context menu.
        if (event->button() == Qt::LeftButton && clicked_) {
            event->accept();
            // Copied: the click may rebuild the list and delete this row.
            auto clicked = clicked_;
            clicked();
            return;
        }
        QFrame::mousePressEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        if (!menu_)
            return;
        // Not the row's child: the list may rebuild, and delete the row, while the menu is open.
        QMenu menu(window());
        // The menu is filled at the moment it opens, so its entries reflect the layout of that
        // moment and not the one the row was built from.
        menu_(menu);
        menu.exec(event->globalPos());
    }

private:
    std::function<void()> clicked_;
    std::function<void(QMenu&)> menu_;
};

QToolButton* plainButton(QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

} // namespace

TerminalProjectsSidebar::TerminalProjectsSidebar(std::shared_ptr<TerminalWorkspace> workspace,
                                                 TerminalPreferences& preferences, bool compact, DetachAction onDetach,
                                                 QWidget* parent)
    : QWidget(parent), workspace_(std::move(workspace)), preferences_(preferences), compact_(compact),
      onDetach_(std::move(onDetach))
{
    setObjectName(QStringLiteral("projects-sidebar"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(4);
    // A placeholder, which rebuildHeader deletes and replaces further down in this constructor.
    // The content layout added after it stays in place for the sidebar's whole life.
    header_ = new QWidget(this);
    column_->addWidget(header_);
    content_ = new QVBoxLayout;
    content_->setSpacing(4);
    column_->addLayout(content_);
    // Both handlers just schedule, so rows are not torn down from inside the call that announced
    // the change.
    workspaceChanges_ = workspace_->objectWillChange.connect([this] { scheduleRebuild(); });
    preferenceChanges_ = preferences_.objectWillChange.connect([this] { scheduleRebuild(); });
    // The header has to exist first, because rebuild writes the text and tooltip of the section
    // toggle that rebuildHeader creates.
    rebuildHeader();
    rebuild();
}

TerminalProjectsSidebar::~TerminalProjectsSidebar()
{
    // The sheets belong to the sidebar; they close with it.
    delete editor_.data();
    // Both sheets have the window as their Qt parent, so destroying the sidebar would not take
    // them along without these deletes. Deleting a null pointer is harmless, so a sheet that was
    // never opened needs no check.
    delete import_.data();
}

void TerminalProjectsSidebar::setCompact(bool compact)
{
    // An unchanged value returns early and spares the header and the rows from being recreated. A
    // real change needs both rebuilds, since the header's arrangement and the tab rows each depend
    // on the flag.
    if (compact == compact_)
        return;
    compact_ = compact;
    rebuildHeader();
    rebuild();
}

void TerminalProjectsSidebar::scheduleRebuild() { rebuild_.schedule(); }

// A tab announces every change of its state, most of which no row shows: the rows are
// rebuilt only when one would show otherwise.
void TerminalProjectsSidebar::scheduleRowCheck(TabRowView* row)
{
    // A pending rebuild replaces the rows anyway, so there is nothing left to check.
    if (rebuild_.isPending())
        return;
    // A session may announce several changes before the check runs; its row is queued once. Rows
    // are held as QPointer, since a rebuild may delete them in the meantime.
    if (std::find(rowsToCheck_.begin(), rowsToCheck_.end(), row) == rowsToCheck_.end())
        rowsToCheck_.emplace_back(row);
    if (rowCheckScheduled_)
        return;
    // One timer serves the whole queue: if three rows report changes within one event, the first
    // starts the timer and the other two just join the list.
    rowCheckScheduled_ = true;
    // A zero delay runs the check once control is back in the event loop, when the announced
    // change has been made. With the sidebar as context object, the call is dropped if the sidebar
    // is destroyed first.
    QTimer::singleShot(0, this, [this] {
        rowCheckScheduled_ = false;
        // The queue is emptied before the rows are examined, so a change announced from here on
        // starts a new list and a new timer.
        const auto changed = std::exchange(rowsToCheck_, {});
        if (rebuild_.isPending())
            return;
        // A row deleted since it was queued counts as up to date. With one row deleted, one
        // current and one stale, the stale one is enough to rebuild the whole list.
        if (!std::all_of(changed.begin(), changed.end(),
                         [](const QPointer<TabRowView>& row) { return !row || row->showsCurrentState(); }))
            rebuild();
    });
}

void TerminalProjectsSidebar::rebuildNow() { rebuild(); }

// Skips rows that were deleted after the last rebuild, so callers get no null pointers.
std::vector<TabRowView*> TerminalProjectsSidebar::rows() const
{
    std::vector<TabRowView*> out;
    for (const auto& row : rows_)
        if (row)
            out.push_back(row);
    return out;
}

// Finds the tabs that belong in the hidden section, in layout order. One flagged terminal hides
// its whole tab: a tab with three panes of which one is flagged gives a single entry. Terminals
// without a session count as not hidden.
std::vector<TerminalHiddenTerminalEntry> TerminalProjectsSidebar::hiddenTerminalEntries() const
{
    std::vector<TerminalHiddenTerminalEntry> entries;
    const auto& sessions = workspace_->sessionRegistry.sessions();
    for (const auto& project : workspace_->projectLayout().projects)
        for (const auto& tab : project.tabs) {
            const auto terminals = tab.layout.terminalIDs();
            const bool hidden = std::any_of(terminals.begin(), terminals.end(), [&](const Uuid& id) {
                const auto it = sessions.find(id);
                return it != sessions.end() && it->second->runtimeRestoreHidden();
            });
            if (hidden)
                entries.push_back({tab.id, tab, project});
        }
    return entries;
}

void TerminalProjectsSidebar::rebuildHeader()
{
    // Deleting the header deletes its buttons too, so sectionToggle_ dangles until it is set again
    // below. For the same reason this must not be called from the click of a header button, which
    // would destroy the button while it is still signalling.
    delete header_;
    header_ = new QWidget(this);
    header_->setObjectName(QStringLiteral("projects-sidebar-header"));
    // Index 0 keeps the new header above the content layout, which is already in the column.
    column_->insertWidget(0, header_);

    // The toggle gets no text here; that depends on the fold state and is set by rebuild, which
    // therefore has to follow.
    sectionToggle_ = plainButton(header_);
    sectionToggle_->setObjectName(QStringLiteral("project-section-toggle"));
    sectionToggle_->setFont(captionFont(0.85, true));
    // Rebuilding at once is possible because the toggle sits in the header, which rebuild leaves
    // alone. Toggles inside the content must schedule instead.
    QObject::connect(sectionToggle_, &QToolButton::clicked, this, [this] {
        showsProjects_ = !showsProjects_;
        rebuild();
    });
    auto* group = new QHBoxLayout;
    group->setSpacing(4);
    // The button shows nothing but a glyph, so the help text serves both as tooltip and as the
    // name that assistive tools read out.
    const auto iconButton = [&](const char* symbolName, std::string_view helpKey, const char* name, auto action) {
        auto* b = plainButton(header_);
        b->setText(symbolGlyph(QString::fromLatin1(symbolName)));
        b->setProperty("symbolName", QString::fromLatin1(symbolName));
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(text(helpKey));
        b->setAccessibleName(text(helpKey));
        b->setFixedSize(24, 24);
        QObject::connect(b, &QToolButton::clicked, this, action);
        group->addWidget(b);
    };
    iconButton("square.and.arrow.down", "project.import.title", "project-import", [this] { presentImport(); });
    iconButton("plus", "project.create", "project-create",
               [this] { presentEditor(TerminalProjectEditorPresentation::create()); });

    // The compact form puts the toggle on its own line with the buttons right-aligned below it;
    // otherwise both share one line. In either branch the button group is added to a layout, which
    // then owns it.
    if (compact_) {
        auto* stack = new QVBoxLayout(header_);
        stack->setContentsMargins(0, 2, 0, 2);
        stack->setSpacing(4);
        stack->addWidget(sectionToggle_, 0, Qt::AlignLeft);
        auto* trailing = new QHBoxLayout;
        trailing->setSpacing(0);
        trailing->addStretch(1);
        trailing->addLayout(group);
        stack->addLayout(trailing);
    } else {
        auto* row = new QHBoxLayout(header_);
        row->setContentsMargins(0, 2, 0, 2);
        row->setSpacing(8);
        row->addWidget(sectionToggle_);
        row->addStretch(1);
        row->addLayout(group);
    }
}

// Discards the rows and creates them again from the current state. Anything that must survive,
// such as the fold states, has to be a member of the sidebar, and pointers to rows must not be
// kept across this call.
void TerminalProjectsSidebar::rebuild()
{
    rebuild_.done();
    // The connections belong to the rows about to go. Clearing them along with the rows keeps them
    // from piling up with every rebuild.
    tabConnections_.clear();
    rows_.clear();
    clearLayout(content_);

    sectionToggle_->setText(symbolGlyph(QString::fromLatin1(showsProjects_ ? "chevron.down" : "chevron.right"))
                            + QLatin1Char(' ') + text("project.section"));
    sectionToggle_->setToolTip(text(showsProjects_ ? "project.collapse" : "project.expand"));

    const auto& layout = workspace_->projectLayout();
    if (showsProjects_) {
        // Nothing but the automatic default project shows its tabs without a header.
        const bool onlyDefault = layout.projects.size() == 1 && !layout.projects[0].directory
                                 && layout.projects[0].name == L10n::string("project.default");
        // With two projects both get a header, the default one included. A single project also
        // gets one as soon as it has a directory or a name other than the default.
        for (const auto& project : layout.projects)
            content_->addWidget(projectBlock(project, !onlyDefault));
    }
    // Stands outside the condition above, so hidden terminals stay reachable while the project
    // section is folded.
    const auto entries = hiddenTerminalEntries();
    if (!entries.empty())
        addHiddenSection(entries);
    update();
}

QWidget* TerminalProjectsSidebar::projectBlock(const TerminalProject& project, bool showsHeader)
{
    auto* block = new QWidget(this);
    block->setObjectName(QStringLiteral("project-block-") + idText(project.id));
    auto* stack = new QVBoxLayout(block);
    stack->setContentsMargins(0, 0, 0, 4);
    stack->setSpacing(4);
    // The agent summary is worked out just for the header, so a block without one skips that work.
    if (showsHeader) {
        std::unordered_map<Uuid, TerminalAgentSnapshot> agents;
        for (const auto& [id, session] : workspace_->sessionRegistry.sessions())
            if (const auto& status = session->agentStatus())
                agents.emplace(id, *status);
        const auto activity = TerminalProjectActivity::summarize(
            project, agents, workspace_->sessionRegistry.attention()->activeItems());
        stack->addWidget(projectHeader(project, activity));
    }
    // Checked after the header was added: a collapsed project keeps its header, which is what the
    // user clicks to open it again.
    if (collapsedProjects_.contains(project.id))
        return block;
    const auto& sessions = workspace_->sessionRegistry.sessions();
    for (const auto& tab : project.tabs) {
        const auto session = sessions.find(tab.focusedTerminalID);
        // The row is built from the session of the focused terminal, so a tab whose focused
        // terminal has none gets no row.
        if (session == sessions.end())
            continue;
        const auto terminals = tab.layout.terminalIDs();
        // This must stay the same test as in hiddenTerminalEntries. If the two differed, a tab
        // could appear both here and in the hidden section, or in neither.
        const bool hidden = std::any_of(terminals.begin(), terminals.end(), [&](const Uuid& id) {
            const auto it = sessions.find(id);
            return it != sessions.end() && it->second->runtimeRestoreHidden();
        });
        if (!hidden)
            stack->addWidget(tabRow(project, tab, session->second));
    }
    return block;
}

QWidget* TerminalProjectsSidebar::projectHeader(const TerminalProject& project, const TerminalProjectActivity& activity)
{
    // The handlers keep the id and not the project, whose reference may be invalid by the time of
    // a click; they look the project up again.
    const Uuid projectID = project.id;
    auto* header = new ClickableRow([this, projectID] { clickProjectHeader(projectID); },
                                    [this, projectID](QMenu& menu) { buildProjectMenu(menu, projectID); }, this);
    header->setObjectName(QStringLiteral("project-") + idText(projectID));
    header->setToolTip(QString::fromStdString(
        L10n::format("project.status", {activity.working, activity.needsAnswer, activity.pending})));
    header->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(5);
    const QFont font = captionFont(0.85, true);
    row->addWidget(symbol(collapsedProjects_.contains(projectID) ? "chevron.right" : "chevron.down", 8, header));
    const bool selected = workspace_->projectLayout().selectedProjectID == projectID;
    auto* folder = symbol(selected ? "folder.fill" : "folder", font.pointSizeF(), header);
    row->addWidget(folder);
    auto* name = label(QString::fromStdString(project.name), font, header);
    // Ignoring the name's own width lets a long name be cut off instead of forcing the sidebar
    // wider.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(name, 1);
    // One status icon at most, with waiting for an answer ahead of working: two working agents and
    // one with a question show the question mark. The tooltip still gives all the numbers.
    if (activity.needsAnswer > 0) {
        auto* status = symbol("questionmark.circle.fill", font.pointSizeF(), header);
        status->setStyleSheet(QStringLiteral("color: orange;"));
        row->addWidget(status);
    } else if (activity.working > 0) {
        auto* status = symbol("circle.dotted", font.pointSizeF(), header);
        status->setStyleSheet(QStringLiteral("color: #3478f6;"));
        row->addWidget(status);
    }
    // Independent of the icon, so the count may stand beside it or alone; a count of zero is left
    // out.
    if (activity.pending > 0) {
        QFont digits = font;
        digits.setFamily(QStringLiteral("monospace"));
        digits.setStyleHint(QFont::Monospace);
        auto* pending = label(QString::number(activity.pending), digits, header);
        pending->setObjectName(QStringLiteral("project-pending-") + idText(projectID));
        row->addWidget(pending);
    }
    return header;
}

QWidget* TerminalProjectsSidebar::tabRow(const TerminalProject& project, const TerminalProjectTab& tab,
                                         const std::shared_ptr<TerminalSession>& session)
{
    (void)project;
    // The handlers hold weak pointers, so a row does not keep a closed session or the workspace
    // alive. Once either is gone, the actions that need it do nothing.
    std::weak_ptr<TerminalWorkspace> weak = workspace_;
    std::weak_ptr<TerminalSession> weakSession = session;
    // Two ids are in play: this one names the tab in the project layout and is used for closing
    // and the menu, while terminalID names the session of the focused pane and is used to find the
    // shortcut.
    const Uuid layoutTabID = tab.id;
    const Uuid terminalID = session->id;
    const auto select = [weak, weakSession] {
        auto w = weak.lock();
        auto s = weakSession.lock();
        if (!w || !s)
            return;
        // Selecting alone does not bring up a terminal that lives in a detached panel, so for such
        // a session the panel is asked for as well, provided a handler is set.
        w->select(s);
        const auto& locations = w->sessionRegistry.locations();
        const auto location = locations.find(s->id);
        if (location != locations.end() && location->second == TerminalSessionLocation::detached
            && w->showDetachedPanel)
            w->showDetachedPanel(s->id);
    };
    const auto close = [weak, layoutTabID] {
        if (auto w = weak.lock())
            (void)w->closeProjectTab(layoutTabID, false);
    };
    const auto detach = [this, weakSession] {
        if (auto s = weakSession.lock(); s && onDetach_)
            onDetach_(s);
    };
    const auto menu = [this, layoutTabID](QMenu& m) { buildTabMenu(m, layoutTabID); };

    // The container gets the same click and menu handlers as the row inside it, so the pane count
    // line below the row responds too.
    auto* container = new ClickableRow(select, menu, this);
    container->setObjectName(QStringLiteral("project-tab-") + idText(layoutTabID));
    auto* stack = new QVBoxLayout(container);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(2);

    const auto* selected = workspace_->projectLayout().selectedTab();
    const auto& tabs = workspace_->tabs();
    std::optional<int> shortcut;
    // The number comes from the position among the workspace's tabs, not within the project. Index
    // 0 gives 1 and index 8 gives 9; from the tenth tab on there is no shortcut.
    const auto position = std::find_if(tabs.begin(), tabs.end(), [&](const auto& t) { return t->id == terminalID; });
    if (position != tabs.end() && position - tabs.begin() < 9)
        shortcut = static_cast<int>(position - tabs.begin()) + 1;
    const bool badges = preferences_.notificationsEnabled() && preferences_.showInactiveTabNotificationBadges();
    auto* row = new TabRowView(session, selected && selected->id == layoutTabID, badges, shortcut, preferences_.skin(),
                               {.select = select, .close = close, .detach = detach, .contextMenu = menu}, compact_,
                               container);
    stack->addWidget(row);
    rows_.emplace_back(row);
    // Leads to a row check and not straight to a rebuild, because sessions announce changes often.
    // The guard turns null if the row is deleted while the connection still exists.
    tabConnections_.push_back(
        session->objectWillChange.connect([this, guard = QPointer<TabRowView>(row)] { scheduleRowCheck(guard); }));

    const auto panes = static_cast<std::int64_t>(tab.layout.terminalIDs().size());
    // A single pane needs no count; a tab split into three gets a line with the number 3.
    if (panes >= 2) {
        auto* count = label(QString::fromStdString(L10n::format("project.pane_count", {panes})),
                            captionFont(0.75, false), container, true);
        count->setContentsMargins(18, 0, 0, 0);
        stack->addWidget(count);
    }
    return container;
}

void TerminalProjectsSidebar::addHiddenSection(const std::vector<TerminalHiddenTerminalEntry>& entries)
{
    auto* toggle = new ClickableRow(
        [this] {
            showsHiddenTerminals_ = !showsHiddenTerminals_;
            // Scheduled rather than run at once, since this toggle is itself part of the content
            // that a rebuild deletes.
            scheduleRebuild();
        },
        {}, this);
    toggle->setObjectName(QStringLiteral("project-hidden-terminals-toggle"));
    auto* toggleRow = new QHBoxLayout(toggle);
    toggleRow->setContentsMargins(0, 0, 0, 0);
    toggleRow->setSpacing(5);
    toggleRow->addWidget(symbol(showsHiddenTerminals_ ? "chevron.down" : "chevron.right", 8, toggle));
    toggleRow->addWidget(label(
        QString::fromStdString(L10n::format("project.hidden_terminals", {static_cast<std::int64_t>(entries.size())})),
        captionFont(0.85, true), toggle, true));
    toggleRow->addStretch(1);
    content_->addWidget(toggle);
    // The toggle with its count stays visible when the section is folded; the summary and the
    // entries are left out.
    if (!showsHiddenTerminals_)
        return;

    auto* summary = label(text("project.hidden_terminals.summary"), captionFont(0.75, false), this, true);
    summary->setWordWrap(true);
    summary->setContentsMargins(14, 0, 0, 2);
    content_->addWidget(summary);
    const auto& sessions = workspace_->sessionRegistry.sessions();
    for (const auto& entry : entries) {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("project-hidden-") + idText(entry.id));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(14, 0, 0, 0);
        line->setSpacing(6);
        auto* icon = symbol("terminal.fill", captionFont(0.85, false).pointSizeF(), row);
        line->addWidget(icon);
        // An entry can be hidden because of another pane while its focused terminal has no
        // session; the title is then empty, but the show button still works.
        const auto session = sessions.find(entry.layoutTab.focusedTerminalID);
        auto* title = label(session == sessions.end() ? QString()
                                                      : QString::fromStdString(session->second->displayTitle()),
                            captionFont(0.85, false), row);
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(title, 1);
        line->addWidget(label(QString::fromStdString(entry.project.name), captionFont(0.75, false), row, true));
        line->addStretch(0);
        auto* show = plainButton(row);
        show->setText(text("project.show_terminal"));
        show->setObjectName(QStringLiteral("project-show-hidden-") + idText(entry.id));
        // The entry is captured by value, because the list it comes from is local to the rebuild
        // and gone before any click.
        QObject::connect(show, &QToolButton::clicked, this, [this, entry] { showHiddenTerminal(entry); });
        line->addWidget(show);
        content_->addWidget(row);
    }
}

// A collapsed project opens, the selected one collapses, and any other is just selected. Clicking
// an open, unselected project therefore selects it first, and a second click folds it.
void TerminalProjectsSidebar::clickProjectHeader(const Uuid& projectID)
{
    if (collapsedProjects_.contains(projectID))
        collapsedProjects_.erase(projectID);
    else if (workspace_->projectLayout().selectedProjectID == projectID)
        collapsedProjects_.insert(projectID);
    // Has to come after the fold decision, which compares with the selection before the click.
    // Done earlier, the clicked project would always count as selected and would fold on the first
    // click.
    workspace_->selectProject(projectID);
    const auto& projects = workspace_->projectLayout().projects;
    const auto project = std::find_if(projects.begin(), projects.end(),
                                      [&](const auto& p) { return p.id == projectID; });
    // A project without tabs gets one in its own directory. The project is looked up after the
    // selection, so the check sees the layout as it is then.
    if (project != projects.end() && project->tabs.empty())
        (void)workspace_->openNewTab(project->directory, std::nullopt);
    // The fold state is the sidebar's own, so the workspace does not announce its change; the
    // rebuild is requested here.
    scheduleRebuild();
}

void TerminalProjectsSidebar::presentEditor(TerminalProjectEditorPresentation presentation)
{
    if (editor_) {
        // Asking again for what is already being edited leaves the open sheet and its input
        // untouched. A different request replaces the sheet.
        if (editorPresentation_ == presentation)
            return;
        delete editor_.data();
    }
    editorPresentation_ = presentation;
    editor_ = new TerminalProjectEditor(workspace_, presentation.projectID(), window());
    editor_->setAttribute(Qt::WA_DeleteOnClose);
    // The comparison keeps a sheet that has since been replaced from clearing the presentation of
    // its successor.
    QObject::connect(editor_, &QDialog::finished, this, [this, shown = editor_.data()] {
        if (editor_ == shown)
            editorPresentation_.reset();
    });
    // Returns at once and blocks just the window, so the outcome arrives through the finished
    // signal above.
    editor_->open();
}

void TerminalProjectsSidebar::presentImport()
{
    // A second click while the sheet is open does nothing, which keeps its scan results and
    // selection.
    if (import_)
        return;
    showsImport_ = true;
    import_ = new TerminalProjectImportView(workspace_, window());
    import_->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(import_, &QDialog::finished, this, [this] { showsImport_ = false; });
    import_->open();
}

void TerminalProjectsSidebar::showHiddenTerminal(const TerminalHiddenTerminalEntry& entry)
{
    const auto& sessions = workspace_->sessionRegistry.sessions();
    // The flag is cleared on every terminal of the tab that has a session, not just the focused
    // one: a single flag left set would keep the whole tab in the hidden section.
    for (const auto& id : entry.layoutTab.layout.terminalIDs())
        if (const auto it = sessions.find(id); it != sessions.end())
            it->second->runtimeRestoreHidden.set(false);
    if (const auto it = sessions.find(entry.layoutTab.focusedTerminalID); it != sessions.end())
        workspace_->select(it->second);
    scheduleRebuild();
}

void TerminalProjectsSidebar::buildProjectMenu(QMenu& menu, const Uuid& projectID)
{
    const auto& projects = workspace_->projectLayout().projects;
    const auto project = std::find_if(projects.begin(), projects.end(),
                                      [&](const auto& p) { return p.id == projectID; });
    // If the project has gone since the row was built, the menu stays empty.
    if (project == projects.end())
        return;
    std::weak_ptr<TerminalWorkspace> weak = workspace_;
    // The project is selected before the tab is opened, because openNewTab is given a directory
    // and no project. The directory is the one the project had when the menu was opened.
    QObject::connect(menu.addAction(text("project.new_tab")), &QAction::triggered, this,
                     [weak, projectID, directory = project->directory] {
                         if (auto w = weak.lock()) {
                             w->selectProject(projectID);
                             (void)w->openNewTab(directory, std::nullopt);
                         }
                     });
    QObject::connect(menu.addAction(text("project.rename")), &QAction::triggered, this,
                     [this, projectID] { presentEditor(TerminalProjectEditorPresentation::rename(projectID)); });
    menu.addSeparator();
    auto* remove = menu.addAction(text("project.delete.action"));
    remove->setProperty("destructive", true);
    QObject::connect(remove, &QAction::triggered, this, [weak, projectID] {
        if (auto w = weak.lock())
            (void)w->deleteProject(projectID, false);
    });
}

void TerminalProjectsSidebar::buildTabMenu(QMenu& menu, const Uuid& layoutTabID)
{
    // Looks up the focused terminal when the menu opens, since focus may have moved since the row
    // was built. Splitting, moving and detaching act on that terminal; closing acts on the whole
    // tab.
    std::optional<Uuid> focused;
    for (const auto& project : workspace_->projectLayout().projects)
        for (const auto& tab : project.tabs)
            if (tab.id == layoutTabID)
                focused = tab.focusedTerminalID;
    const auto& sessions = workspace_->sessionRegistry.sessions();
    const auto found = focused ? sessions.find(*focused) : sessions.end();
    // Covers both cases: a tab no longer in the layout, and a focused terminal without a session.
    if (found == sessions.end())
        return;
    const auto session = found->second;
    const Uuid terminalID = session->id;
    std::weak_ptr<TerminalWorkspace> weak = workspace_;
    std::weak_ptr<TerminalSession> weakSession = session;

    auto* right = menu.addAction(text("project.split_right"));
    // Splitting stays listed but greyed out for attach-only sessions, so the menu keeps its shape.
    right->setEnabled(!session->runtimeAttachOnly);
    QObject::connect(right, &QAction::triggered, this,
                     [this, terminalID] { split(terminalID, TerminalSplitAxis::horizontal); });
    auto* down = menu.addAction(text("project.split_down"));
    down->setEnabled(!session->runtimeAttachOnly);
    QObject::connect(down, &QAction::triggered, this,
                     [this, terminalID] { split(terminalID, TerminalSplitAxis::vertical); });
    auto* moveMenu = menu.addMenu(text("project.move_terminal"));
    // Lists every project, including the one the terminal is in now.
    for (const auto& p : workspace_->projectLayout().projects)
        QObject::connect(moveMenu->addAction(QString::fromStdString(p.name)), &QAction::triggered, this,
                         [this, terminalID, projectID = p.id] { move(terminalID, projectID); });
    QObject::connect(menu.addAction(text("project.detach_terminal")), &QAction::triggered, this, [this, weakSession] {
        if (auto s = weakSession.lock(); s && onDetach_)
            onDetach_(s);
    });
    auto* close = menu.addAction(text("project.close_tab.action"));
    close->setProperty("destructive", true);
    QObject::connect(close, &QAction::triggered, this, [weak, layoutTabID] {
        if (auto w = weak.lock())
            (void)w->closeProjectTab(layoutTabID, false);
    });
}

void TerminalProjectsSidebar::split(const Uuid& terminalID, TerminalSplitAxis axis)
{
    // Called from a menu action, and an exception must not pass through Qt's event handling. A
    // failure is written to the log and the user sees no message.
    try {
        (void)workspace_->splitProjectTerminal(terminalID, axis);
    } catch (const std::exception&) {
        systemLog("Corvane project terminal split failed");
    }
}

void TerminalProjectsSidebar::move(const Uuid& terminalID, const Uuid& projectID)
{
    // Caught for the same reason as in split; the target project may, for instance, disappear
    // while the menu is open.
    try {
        workspace_->moveProjectTerminal(terminalID, projectID);
    } catch (const std::exception&) {
        systemLog("Corvane project terminal move failed");
    }
}

} // namespace corvane::ui
