/*
 * Builds the panel's widgets and redraws them from the model whenever something they show changes.
 * The header, divider and scroll area are made once; the sections inside the scrolled column are
 * thrown away and made anew by rebuild. Signals from the workspace, tabs, scanner, statistics and
 * preferences go through scheduleRebuild, which merges them into one redraw on the next pass of
 * the event loop. The two text fields outlive the sections: clearDynamic takes them out before the
 * old sections are deleted, and addTools and addPorts put them back. Scanning and the statistics
 * timer start at the first show.
 */
#include "app/ui/tasks/TaskPortPanelView.h"

#include "app/features/diagnostics/CommandBlockDiagnostics.h"
#include "app/features/stats/CommandAchievements.h"
#include "app/model/L10n.h"
#include "app/ui/SkinStyle.h"
#include "app/ui/host/TerminalHostController.h"
#include "app/ui/tasks/TaskPanelRows.h"
#include "app/ui/tasks/TaskPanelStyle.h"

#include "Vorlith/view/QtMainQueue.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QProgressBar>
#include <QScrollArea>
#include <QStandardPaths>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace corvane::ui {

using taskpanel::label;
using taskpanel::TextStyle;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
QString text(std::string_view key) { return qs(L10n::string(key)); }
constexpr double secondary = 0.62;

// One queue shared by the panels that make their own scanner. Being a function static, it is
// created at first use and outlives the views.
vorlith::QtMainQueue& panelQueue()
{
    static vorlith::QtMainQueue queue;
    return queue;
}

// A card of the panel's style around a column.
class StatusCard : public TaskPanelCard {
public:
    explicit StatusCard(const TerminalVisualSkin& skin) : TaskPanelCard(skin, 8) {}
};

// The key doubles as the object name, so a lookup can tell which empty text is shown. It is
// converted with its explicit length because a string_view need not end in a null.
QLabel* emptyText(std::string_view key, QWidget* parent)
{
    auto* l = label(text(key), TextStyle::caption2, parent, QFont::Normal, false, secondary);
    l->setObjectName(QString::fromUtf8(key.data(), static_cast<int>(key.size())));
    l->setWordWrap(true);
    l->setContentsMargins(0, 4, 0, 4);
    return l;
}

// Fills two columns row by row: tile 0 goes to row 0, column 0, and tile 3 to row 1, column 1. An
// odd last tile leaves the right cell empty.
QWidget* statGrid(const std::vector<std::pair<std::string, std::int64_t>>& tiles, const TerminalVisualSkin& skin,
                  QWidget* parent)
{
    auto* grid = new QWidget(parent);
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(8);
    layout->setVerticalSpacing(8);
    for (std::size_t i = 0; i < tiles.size(); ++i)
        layout->addWidget(new StatTile(tiles[i].first, QString::number(tiles[i].second), skin, grid),
                          static_cast<int>(i / 2), static_cast<int>(i % 2));
    // Equal stretch keeps both columns the same share of the width, whatever the length of their
    // texts.
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
    return grid;
}

// The value of lines acts as a switch, not a limit: 1 gives a single unwrapped line, anything
// above 1 gives wrapped text that can be selected with the mouse, as for diagnostics worth
// copying.
QWidget* symbolRow(const QString& symbol, const QString& message, QWidget* parent, int lines = 1)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = label(symbolGlyph(symbol), TextStyle::caption2, row, QFont::Normal, false, secondary);
    icon->setProperty("symbolName", symbol);
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* body = label(message, TextStyle::caption2, row, QFont::Normal, false, secondary);
    body->setWordWrap(lines > 1);
    if (lines > 1)
        body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(body, 1);
    return row;
}

// A web browser the desktop's opener can reach: $BROWSER, the desktop's handler of http
// addresses, or Debian's x-www-browser (every graphical browser package provides it).
bool webBrowserAvailable()
{
    // The cheap checks come first, because the query below starts a process and blocks the calling
    // thread until it answers.
    if (!qEnvironmentVariableIsEmpty("BROWSER")
        || !QStandardPaths::findExecutable(QStringLiteral("x-www-browser")).isEmpty())
        return true;
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (query.isEmpty())
        return false;
    QProcess process;
    process.start(query, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/http")});
    // waitForFinished is false both when the program could not start and when three seconds pass.
    // A zero exit code with blank output still means that no handler is set, so the trimmed output
    // is tested as well.
    return process.waitForFinished(3000) && process.exitCode() == 0
           && !process.readAllStandardOutput().trimmed().isEmpty();
}

// Fills in only the hooks the caller left empty, so a caller can replace one and keep the standard
// behaviour of the others.
TaskPortPanelModel::Hooks defaultHooks(TaskPortPanelModel::Hooks hooks)
{
    if (!hooks.sendInput)
        hooks.sendInput = [](TerminalSession& tab, const std::string& bytes) {
            // Input is sent only through a TerminalHostController; the cast gives null for another
            // controller type, and then nothing is sent.
            if (auto* controller = dynamic_cast<TerminalHostController*>(&tab.controller()))
                controller->sendInput(bytes);
        };
    if (!hooks.openURL)
        hooks.openURL = [](const std::string& url) {
            // The browser check runs before openUrl, so that without a browser the hook returns
            // false and the model reports a failed open.
            return webBrowserAvailable() && QDesktopServices::openUrl(QUrl(qs(url)));
        };
    if (!hooks.copyText)
        hooks.copyText = [](const std::string& value) {
            auto* clipboard = QApplication::clipboard();
            clipboard->clear();
            clipboard->setText(qs(value));
        };
    return hooks;
}

} // namespace

// Order matters here: the model is needed by the connections, and both fields must exist before
// the first rebuild, which moves them into the sections.
TaskPortPanelView::TaskPortPanelView(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), workspace_(std::move(dependencies.workspace)), preferences_(dependencies.preferences),
      close_fn_(std::move(dependencies.close))
{
    setObjectName(QStringLiteral("task-port-panel"));
    setFixedWidth(panelWidth);
    setAutoFillBackground(false);
    // A scanner or a statistics store passed in is used as it is, and may be shared with others;
    // otherwise the panel makes its own.
    auto scanner = dependencies.scanner ? dependencies.scanner : LocalServiceScanner::make(panelQueue());
    auto stats = dependencies.dailyStats ? dependencies.dailyStats : std::make_shared<PersistentCommandStatsStore>();
    model_ = std::make_unique<TaskPortPanelModel>(workspace_, std::move(scanner), std::move(stats),
                                                  defaultHooks(std::move(dependencies.hooks)));

    setStyleSheet(taskpanel::styleSheet(primaryTextColor(preferences_.skin().isDarkColorScheme()))
                  + QStringLiteral(" QLineEdit { background: %1; border: 1px solid %2; border-radius: 5px; "
                                   "padding: 3px 6px; }")
                        .arg(cssColor(preferences_.skin().controlFill()), cssColor(preferences_.skin().hairline())));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    const auto skin = preferences_.skin();
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("task-panel-header"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 10, 12, 10);
    headerRow->setSpacing(8);
    auto* symbol = label(symbolGlyph(QStringLiteral("server.rack")), TextStyle::headline, header);
    symbol->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(skin.accent())));
    headerRow->addWidget(symbol);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    titles->addWidget(label(text("task_panel.title"), TextStyle::headline, header));
    titles->addWidget(label(text("task_panel.subtitle"), TextStyle::caption2, header, QFont::Normal, false, secondary));
    headerRow->addLayout(titles);
    headerRow->addStretch(1);
    refresh_ = taskpanel::symbolButton(QStringLiteral("arrow.clockwise"), text("task_panel.refresh"), QSize(28, 28),
                                       header);
    refresh_->setObjectName(QStringLiteral("task-panel-refresh"));
    close_ = taskpanel::symbolButton(QStringLiteral("xmark"), text("action.close"), QSize(28, 28), header);
    close_->setObjectName(QStringLiteral("task-panel-close"));
    headerRow->addWidget(refresh_);
    headerRow->addWidget(close_);
    outer->addWidget(header);
    // The click starts only the scan. The redraw, and with it the disabled state of this button,
    // follows from the scanner's changed signal.
    QObject::connect(refresh_, &QToolButton::clicked, this, [this] { model_->scanner().refresh(); });
    QObject::connect(close_, &QToolButton::clicked, this, [this] {
        if (close_fn_)
            close_fn_();
    });

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(skin.hairline())));
    auto* dividerOpacity = new QGraphicsOpacityEffect(divider);
    dividerOpacity->setOpacity(0.45);
    // The divider takes ownership of the effect, so it needs no separate cleanup.
    divider->setGraphicsEffect(dividerOpacity);
    outer->addWidget(divider);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("task-panel-content"));
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(12, 12, 12, 12);
    column_->setSpacing(12);
    // The column's layout is already set on the widget at this point, as QScrollArea requires for
    // the content to be visible. The scroll area owns the widget from here on.
    scroll->setWidget(content_);
    scroll->viewport()->setAutoFillBackground(false);
    // Must come after setWidget, which turns the automatic background on. Left on, it would cover
    // the gradient drawn by paintEvent.
    content_->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);

    // The fields keep their text and focus across redraws.
    pidField_ = new QLineEdit;
    pidField_->setObjectName(QStringLiteral("task-panel-pid"));
    pidField_->setPlaceholderText(text("task_panel.pid_placeholder"));
    pidField_->setFont(taskpanel::font(TextStyle::caption, QFont::Normal, true));
    // No redraw follows, since nothing on screen depends on this text; the model reads it when a
    // process id button is clicked.
    QObject::connect(pidField_, &QLineEdit::textChanged, this,
                     [this](const QString& value) { model_->processPIDText = value.toStdString(); });
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("task-panel-port-search"));
    search_->setPlaceholderText(text("task_panel.port_search_placeholder"));
    search_->setToolTip(text("task_panel.port_search_help"));
    search_->setFont(taskpanel::font(TextStyle::caption));
    // Rebuilding directly inside the field's own signal is possible because rebuild detaches this
    // field instead of deleting it. The widgets in the sections have no such protection and must
    // use scheduleRebuild.
    QObject::connect(search_, &QLineEdit::textChanged, this, [this](const QString& value) {
        model_->portSearchText = value.toStdString();
        rebuild();
    });

    // These callbacks only schedule, so no section is torn down while the sender is still in the
    // middle of its notification.
    workspaceChanges_ = workspace_->objectWillChange.connect([this] { scheduleRebuild(); });
    scannerChanges_ = model_->scanner().changed.connect([this] { scheduleRebuild(); });
    statsChanges_ = model_->dailyStats().changed.connect([this] { scheduleRebuild(); });
    preferenceChanges_ = preferences_.objectWillChange.connect([this] { scheduleRebuild(); });
    // Only set up here; showEvent starts it, so a panel that was never shown records nothing.
    statsTimer_.setInterval(2000);
    statsTimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&statsTimer_, &QTimer::timeout, this, [this] { model_->tick(); });
    rebuild();
}

// Clearing the flag tells a redraw that is still queued to do nothing. A field that has a parent
// is deleted with it by Qt, so only a detached one is deleted by hand. That is the normal state of
// the process id field when no tab is selected, because addTools then returns before adopting it.
TaskPortPanelView::~TaskPortPanelView()
{
    *alive_ = false;
    // The persistent fields may be out of the layout at this moment.
    if (!pidField_->parent())
        delete pidField_;
    if (!search_->parent())
        delete search_;
}

// Qt sends this event each time the panel is shown again, but the scan and the start of the timer
// belong to the first time only.
void TaskPortPanelView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (appeared_)
        return;
    appeared_ = true;
    model_->appear();
    statsTimer_.start();
    // Redraws at once so that the state left by appear is visible without waiting for a signal.
    rebuild();
}

// Spreads the skin's colours evenly from top to bottom: three stops land at 0, 0.5 and 1. A single
// stop is placed at 0, since the general formula would divide zero by zero. Without stops nothing
// is painted.
void TaskPortPanelView::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    const auto stops = preferences_.skin().sidebarGradient();
    if (stops.empty())
        return;
    QLinearGradient gradient(0, 0, 0, height());
    for (std::size_t i = 0; i < stops.size(); ++i)
        gradient.setColorAt(stops.size() == 1 ? 0.0 : static_cast<double>(i) / static_cast<double>(stops.size() - 1),
                            qColor(stops[i]));
    painter.fillRect(rect(), gradient);
}

// Merges a burst of changes: five signals before the event loop runs again cause one redraw. It
// also lets a button inside a section ask for a redraw from its own click, because the deletion
// happens after the click handler has returned.
void TaskPortPanelView::scheduleRebuild()
{
    if (rebuildScheduled_)
        return;
    rebuildScheduled_ = true;
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(0, this, [this, alive] {
        if (!alive.lock() || !*alive.lock())
            return;
        // Cleared before the redraw, so that a change raised while rebuilding can queue another
        // one instead of being lost.
        rebuildScheduled_ = false;
        rebuild();
    });
}

// Runs at every rebuild, because tabs come and go: a tab opened since the last redraw gets its
// listeners here. The workspace signal that announces a changed set of tabs leads to that rebuild.
void TaskPortPanelView::observeTabs()
{
    tabChanges_.clear();
    for (const auto& tab : workspace_->tabs()) {
        tabChanges_.push_back(tab->objectWillChange.connect([this] { scheduleRebuild(); }));
        tabChanges_.push_back(tab->commands().commandBlocksChanged.connect([this] { scheduleRebuild(); }));
    }
}

// Returns a row without a parent; the caller must put it in a layout at once, which hands it to
// the section. The count is monospaced so that its digits keep their width as it changes.
QWidget* TaskPortPanelView::sectionHeader(std::string_view titleKey, std::int64_t count)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("header-") + QString::fromUtf8(titleKey.data(), int(titleKey.size())));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(label(text(titleKey), TextStyle::caption, row, QFont::DemiBold));
    auto* number = label(QString::number(count), TextStyle::caption2, row, QFont::Normal, true, secondary);
    number->setObjectName(QStringLiteral("count"));
    layout->addWidget(number);
    layout->addStretch(1);
    return row;
}

// Deletes the sections immediately, so it must not run from a signal of a widget inside them. Both
// fields end up without a parent and hidden until a section adopts them again.
void TaskPortPanelView::clearDynamic()
{
    // The persistent fields leave the old sections before those go.
    for (auto* field : {static_cast<QWidget*>(pidField_), static_cast<QWidget*>(search_)})
        if (field->parent())
            field->setParent(nullptr);
    while (auto* item = column_->takeAt(0)) {
        // A stretch has no widget, and deleting the null pointer does nothing. takeAt gives up
        // ownership, so the layout item has to be deleted too.
        delete item->widget();
        delete item;
    }
}

// Remakes all sections from the model's present state; the order of the add calls is their order
// on screen. Focus is noted first because detaching a field drops it, and given back once the
// fields are in place. Otherwise typing in the search field would stop after one character, as
// each change lands here.
void TaskPortPanelView::rebuild()
{
    const bool pidFocus = pidField_->hasFocus();
    const bool searchFocus = search_->hasFocus();
    observeTabs();
    clearDynamic();
    addStatusCard();
    addStatistics();
    addToday();
    addRunning();
    addTools();
    addPorts();
    column_->addStretch(1);
    // Blocks a second scan request while one is under way; the redraw after the scan enables the
    // button again.
    refresh_->setEnabled(!model_->scanner().isScanning());
    if (pidFocus)
        pidField_->setFocus();
    if (searchFocus)
        search_->setFocus();
    update();
}

// Adds no card while there is nothing to tell: no scan running or finished, no error and no
// message. While scanning, the busy line takes the place of the last update time, but an error and
// a message can appear below either of them.
void TaskPortPanelView::addStatusCard()
{
    const auto& scanner = model_->scanner();
    if (!scanner.isScanning() && scanner.errorMessage().empty() && model_->message.empty() && !scanner.updatedAt())
        return;
    auto* card = new StatusCard(preferences_.skin());
    card->setObjectName(QStringLiteral("task-panel-status"));
    auto* lines = new QVBoxLayout(card);
    lines->setContentsMargins(card->contentsMargins());
    lines->setSpacing(5);
    if (scanner.isScanning()) {
        auto* row = new QWidget(card);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        auto* busy = new QProgressBar(row);
        // An empty range makes Qt draw a moving busy bar instead of a percentage.
        busy->setRange(0, 0);
        busy->setFixedSize(40, 6);
        busy->setTextVisible(false);
        layout->addWidget(busy);
        auto* scanning = label(text("task_panel.scanning"), TextStyle::caption2, row, QFont::Normal, false, secondary);
        scanning->setObjectName(QStringLiteral("scanning"));
        layout->addWidget(scanning, 1);
        lines->addWidget(row);
    } else if (scanner.updatedAt()) {
        auto* updated = label(
            qs(L10n::format("task_panel.updated", {taskPanelClockText(*scanner.updatedAt()).toStdString()})),
            TextStyle::caption2, card, QFont::Normal, false, secondary);
        updated->setObjectName(QStringLiteral("updated"));
        lines->addWidget(updated);
    }
    if (!scanner.errorMessage().empty()) {
        auto* error = label(qs(scanner.errorMessage()), TextStyle::caption2, card);
        error->setObjectName(QStringLiteral("error"));
        error->setWordWrap(true);
        error->setStyleSheet(QStringLiteral("color: rgba(255, 59, 48, 0.88);"));
        lines->addWidget(error);
    }
    if (!model_->message.empty()) {
        auto* message = label(qs(model_->message), TextStyle::caption2, card, QFont::Normal, false, secondary);
        message->setObjectName(QStringLiteral("message"));
        message->setWordWrap(true);
        lines->addWidget(message);
    }
    column_->addWidget(card);
}

// Counts all scanned ports, not the filtered ones, so typing in the search field leaves these
// numbers alone. With no commands and three ports the header says 0, yet the tiles are shown; the
// empty text needs both counts at zero.
void TaskPortPanelView::addStatistics()
{
    const auto skin = preferences_.skin();
    const auto stats = SessionCommandStats::make(model_->allCommandBlocks(),
                                                 static_cast<std::int64_t>(model_->scanner().ports().size()));
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("task-panel-stats"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(sectionHeader("stats.title", stats.commandCount));
    if (stats.commandCount > 0 || stats.portCount > 0) {
        layout->addWidget(statGrid({{"stats.commands", stats.commandCount},
                                    {"stats.failures", stats.failureCount},
                                    {"stats.running", stats.runningCount},
                                    {"stats.ports", stats.portCount}},
                                   skin, section));
        // The lines below are optional: each appears only if the statistics hold a value for it.
        if (stats.longestDurationMilliseconds)
            layout->addWidget(symbolRow(
                QStringLiteral("timer"),
                qs(L10n::format("stats.longest_duration", {formatCommandDuration(*stats.longestDurationMilliseconds)})),
                section));
        if (stats.recentFailureDiagnostic)
            layout->addWidget(symbolRow(QStringLiteral("exclamationmark.triangle.fill"),
                                        qs(L10n::format("stats.recent_failure", {*stats.recentFailureDiagnostic})),
                                        section, 3));
        if (stats.repeatedFailureDiagnostic)
            layout->addWidget(
                symbolRow(QStringLiteral("repeat"),
                          qs(L10n::format("stats.repeated_failure", {stats.repeatedFailureDiagnostic->count,
                                                                     stats.repeatedFailureDiagnostic->diagnostic})),
                          section, 3));
        if (const auto badges = commandAchievements(stats); !badges.empty())
            layout->addWidget(new FlowBadgeRow(badges, skin, section));
    } else {
        layout->addWidget(emptyText("stats.empty", section));
    }
    column_->addWidget(section);
}

// Today's numbers come from the statistics store, not from the open tabs as above. The header and
// the choice between tiles and empty text both follow the command count alone.
void TaskPortPanelView::addToday()
{
    const auto& today = model_->dailyStats().today();
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("task-panel-today"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(sectionHeader("stats.today_title", today.commandCount));
    if (today.commandCount > 0) {
        layout->addWidget(statGrid({{"stats.commands", today.commandCount}, {"stats.failures", today.failureCount}},
                                   preferences_.skin(), section));
        if (today.longestDurationMilliseconds)
            layout->addWidget(symbolRow(
                QStringLiteral("timer"),
                qs(L10n::format("stats.longest_duration", {formatCommandDuration(*today.longestDurationMilliseconds)})),
                section));
    } else {
        layout->addWidget(emptyText("stats.today_empty", section));
    }
    column_->addWidget(section);
}

// Lists the blocks without an end time across all tabs, not just the selected one. A finished
// command drops out at the redraw its tab's signal asks for.
void TaskPortPanelView::addRunning()
{
    const auto entries = model_->runningCommandEntries();
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("task-panel-running"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(sectionHeader("task_panel.running_commands", static_cast<std::int64_t>(entries.size())));
    for (const auto& entry : entries)
        layout->addWidget(new RunningCommandRow(*entry.tab, entry.block, preferences_.skin(), section));
    if (entries.empty())
        layout->addWidget(emptyText("task_panel.no_running_commands", section));
    column_->addWidget(section);
}

// The tools act on the selected tab, so without one the section holds just a header with 0 and an
// explanation. The process id field then stays detached but keeps its text for the next tab.
void TaskPortPanelView::addTools()
{
    const auto target = workspace_->selectedSession();
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("task-panel-tools"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(sectionHeader("task_panel.session_tools", target ? 1 : 0));
    if (!target) {
        layout->addWidget(emptyText("task_panel.no_session_tools_target", section));
        column_->addWidget(section);
        return;
    }
    auto* targetLine = label(qs(L10n::format("task_panel.session_tools_target", {target->displayTitle()})),
                             TextStyle::caption2, section, QFont::Normal, false, secondary);
    targetLine->setObjectName(QStringLiteral("target"));
    layout->addWidget(targetLine);

    const QSize frame(26, 24);
    auto button = [&](const char* symbol, std::string_view help, const char* name, std::function<void()> action) {
        auto* b = taskpanel::symbolButton(QString::fromLatin1(symbol), text(help), frame, section);
        b->setObjectName(QString::fromLatin1(name));
        // The click handler copies the action, since the parameter is gone by the time of a click,
        // and uses the section as context so the connection ends with it. The redraw has to be
        // asked for here because the model's message, shown in the status card, sends no signal.
        QObject::connect(b, &QToolButton::clicked, section, [this, action] {
            action();
            scheduleRebuild();
        });
        return b;
    };
    auto* fixed = new QHBoxLayout;
    fixed->setSpacing(8);
    fixed->addWidget(
        button("network", "task_panel.stage_port_scan", "stage-port-scan", [this] { model_->stagePortScan(); }));
    fixed->addWidget(button("list.bullet.rectangle", "task_panel.stage_process_list", "stage-process-list",
                            [this] { model_->stageProcessList(); }));
    fixed->addStretch(1);
    layout->addLayout(fixed);

    using A = TaskPortPanelModel::PIDAction;
    auto* pidRow = new QHBoxLayout;
    pidRow->setSpacing(8);
    // Adopted before it is shown: a field without a parent would open as a window of its own.
    pidField_->setParent(section);
    pidRow->addWidget(pidField_, 1);
    pidRow->addWidget(button("info.circle", "task_panel.stage_pid_details", "stage-pid-details",
                             [this] { model_->stagePIDCommand(A::details); }));
    pidRow->addWidget(button("xmark.circle", "task_panel.stage_pid_term", "stage-pid-term",
                             [this] { model_->stagePIDCommand(A::terminate); }));
    pidRow->addWidget(button("xmark.octagon", "task_panel.stage_pid_kill", "stage-pid-kill",
                             [this] { model_->stagePIDCommand(A::kill); }));
    layout->addLayout(pidRow);
    // Changing the parent hides a widget, so it must be shown again explicitly.
    pidField_->show();
    column_->addWidget(section);
}

// The header counts the ports that match the search, so five scanned ports and a search matching
// none give 0 and the no-match text. With nothing scanned at all the other text is used. During a
// scan neither text appears, because the list may still fill; ports already known stay listed.
void TaskPortPanelView::addPorts()
{
    const auto& scanner = model_->scanner();
    const auto ports = model_->filteredPorts();
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("task-panel-ports"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(sectionHeader("task_panel.local_ports", static_cast<std::int64_t>(ports.size())));
    // The search field is placed in each case, even with an empty list, so that a search matching
    // nothing can still be changed.
    search_->setParent(section);
    layout->addWidget(search_);
    search_->show();
    if (scanner.ports().empty() && !scanner.isScanning()) {
        layout->addWidget(emptyText("task_panel.no_ports", section));
    } else if (ports.empty() && !scanner.isScanning()) {
        layout->addWidget(emptyText("task_panel.no_matching_ports", section));
    } else {
        for (const auto& port : ports) {
            // The callbacks keep their own copy of the port, because the list they come from is
            // local to this method. They ask for a later redraw rather than rebuilding directly,
            // which would delete the row whose callback is running.
            layout->addWidget(new ListeningPortRow(port, preferences_.skin(),
                                                   {.openLocalURL =
                                                        [this, port] {
                                                            model_->openLocalURL(port);
                                                            scheduleRebuild();
                                                        },
                                                    .copyEndpoint =
                                                        [this, port] {
                                                            model_->copyEndpoint(port);
                                                            scheduleRebuild();
                                                        },
                                                    .stageKill =
                                                        [this, port] {
                                                            model_->stageKill(port);
                                                            scheduleRebuild();
                                                        }},
                                                   section));
        }
    }
    column_->addWidget(section);
}

} // namespace corvane::ui
