/*
 * Lists folders that a background scan found or the user picked, and imports the ticked ones as
 * projects. The scan runs on a thread of its own and hands its result back through Qt's event
 * queue, so the candidates and the selection are touched on the main thread alone. Handlers change
 * those fields and request a refresh, which throws the rows away and builds them again from the
 * fields. The directory string identifies a candidate throughout: in the selection, in the row's
 * object name and in the comparison with the workspace's projects.
 */
#include "app/ui/projects/TerminalProjectImportView.h"

#include "app/model/EnumCases.h"
#include "app/model/L10n.h"
#include "app/model/LocalizedCompare.h"
#include "app/ui/SkinStyle.h"
#include "runtime-core/text/UnicodeText.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace corvane::ui {

namespace {

QString text(std::string_view key) { return QString::fromStdString(L10n::string(key)); }

// Secondary text in the palette's fainter ink, which follows the colour scheme.
void makeSecondary(QWidget* label) { label->setForegroundRole(QPalette::PlaceholderText); }

// The platform's open panel: folders only, several at once.
std::optional<std::vector<std::string>> chooseWithDialog(QWidget* parent)
{
    // Cancelling gives none, which the caller can tell apart from a list of folders.
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // Only Qt's own dialog lets several folders be picked.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The views exist as child widgets just in Qt's own dialog, so the option above has to be set
    // before they are looked up. Both the list and the detail view need the mode, since the user
    // can switch between them.
    for (auto* view : dialog.findChildren<QListView*>())
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (auto* view : dialog.findChildren<QTreeView*>())
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    std::vector<std::string> folders;
    for (const auto& file : dialog.selectedFiles())
        folders.push_back(file.toStdString());
    return folders;
}

// Scans still running, process-wide. Never destroyed: a scan may end during the exit.
struct RunningScans {
    // Guards count, which is raised on the thread that starts a scan and lowered on whichever
    // thread destroys its RunningScan.
    std::mutex lock;
    std::condition_variable ended;
    int count = 0;
};

RunningScans& runningScans()
{
    // A local static is initialised once even when several threads get here together, so they
    // share one object.
    static auto* scans = new RunningScans;
    return *scans;
}

// Counts one scan, from its start until its thread lets go of it (also when no thread starts).
class RunningScan {
public:
    // Runs in the thread that starts the scan, before the new thread exists, so a waitForScans()
    // right after startScan() already sees the scan counted.
    RunningScan()
    {
        std::lock_guard guard(runningScans().lock);
        ++runningScans().count;
    }
    ~RunningScan()
    {
        auto& scans = runningScans();
        std::lock_guard guard(scans.lock);
        --scans.count;
        // A waiter wakes, takes the lock once the guard here releases it, and checks the count
        // again.
        scans.ended.notify_all();
    }
    // A copy would lower the count twice for one increase. The scan's closure therefore holds the
    // object through a unique_ptr, which can be moved into the thread.
    RunningScan(const RunningScan&) = delete;
    RunningScan& operator=(const RunningScan&) = delete;
};

// A candidate's row: the toggle, and its three lines, taking clicks over the whole row.
class CandidateRow : public QFrame {
public:
    CandidateRow(QCheckBox* toggle, QWidget* parent) : QFrame(parent), toggle_(toggle) {}

protected:
    // Labels leave mouse presses to their parent, so a click on the name or the path arrives here,
    // while the check box handles its own clicks and is not toggled twice. A disabled toggle, as
    // on a folder already added, leaves the press to the base class.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && toggle_->isEnabled()) {
            toggle_->click();
            event->accept();
            return;
        }
        QFrame::mousePressEvent(event);
    }

private:
    // Owned by Qt's parent chain: refresh() makes the toggle a child of this row, so both go
    // together.
    QCheckBox* toggle_;
};

} // namespace

TerminalProjectImportView::TerminalProjectImportView(std::shared_ptr<TerminalWorkspace> workspace, QWidget* parent)
    : QDialog(parent), workspace_(std::move(workspace)), chooser_(chooseWithDialog)
{
    setObjectName(QStringLiteral("project-import-sheet"));
    setWindowTitle(text("project.import.title"));
    setFixedSize(sheetWidth, sheetHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    auto* heading = new QLabel(windowTitle(), this);
    heading->setFont(scaledFont(heading->font(), 1.1, QFont::DemiBold));
    column->addWidget(heading);
    auto* description = new QLabel(text("project.import.description"), this);
    description->setWordWrap(true);
    description->setFont(scaledFont(font(), 0.85));
    makeSecondary(description);
    column->addWidget(description);

    auto* filters = new QHBoxLayout;
    auto* sourceTitle = new QLabel(text("project.import.source"), this);
    filters->addWidget(sourceTitle);
    source_ = new QComboBox(this);
    source_->setObjectName(QStringLiteral("project-import-source"));
    source_->setFixedWidth(180);
    source_->setAccessibleName(text("project.import.source"));
    // Has to stay the first entry, because chooseFolders() returns to it by index 0.
    source_->addItem(text("project.import.all_sources"), QString());
    // The entry shows the localized title but carries the raw name, which sourceFilter() parses
    // back, so filtering does not depend on the language.
    for (const auto source : allCasesOf<TerminalProjectImportSource>())
        source_->addItem(QString::fromStdString(title(source)),
                         QString::fromLatin1(toString(source).data(), static_cast<int>(toString(source).size())));
    // Connected after the entries are in, because adding the first one already changes the current
    // index.
    QObject::connect(source_, &QComboBox::currentIndexChanged, this, [this] { scheduleRefresh(); });
    filters->addWidget(source_);
    query_ = new QLineEdit(this);
    query_->setObjectName(QStringLiteral("project-import-search"));
    query_->setPlaceholderText(text("project.import.search"));
    QObject::connect(query_, &QLineEdit::textChanged, this, [this] { scheduleRefresh(); });
    filters->addWidget(query_, 1);
    column->addLayout(filters);

    progress_ = new QWidget(this);
    progress_->setMinimumHeight(250);
    auto* progressColumn = new QVBoxLayout(progress_);
    progressColumn->addStretch(1);
    auto* bar = new QProgressBar(progress_);
    // An empty range makes the bar a moving busy indicator, as the scan reports no progress.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    progressColumn->addWidget(bar);
    auto* scanningLabel = new QLabel(text("project.import.scanning"), progress_);
    scanningLabel->setAlignment(Qt::AlignCenter);
    progressColumn->addWidget(scanningLabel);
    progressColumn->addStretch(1);
    column->addWidget(progress_, 1);

    listHeader_ = new QWidget(this);
    auto* headerRow = new QHBoxLayout(listHeader_);
    headerRow->setContentsMargins(0, 0, 0, 0);
    found_ = new QLabel(listHeader_);
    found_->setFont(scaledFont(font(), 0.85));
    makeSecondary(found_);
    headerRow->addWidget(found_);
    headerRow->addStretch(1);
    selectVisible_ = new QPushButton(text("project.import.select_visible"), listHeader_);
    // Push buttons in a dialog are auto-default, so Enter would press this one when it has the
    // focus. Turning that off here and on the other side buttons leaves Enter to the confirm
    // button.
    selectVisible_->setAutoDefault(false);
    QObject::connect(selectVisible_, &QPushButton::clicked, this, [this] { selectVisible(); });
    headerRow->addWidget(selectVisible_);
    clear_ = new QPushButton(text("project.import.clear_selection"), listHeader_);
    clear_->setAutoDefault(false);
    QObject::connect(clear_, &QPushButton::clicked, this, [this] { clearSelection(); });
    headerRow->addWidget(clear_);
    column->addWidget(listHeader_);

    auto* scroll = new QScrollArea(this);
    scroll_ = scroll;
    scroll->setObjectName(QStringLiteral("project-import-list"));
    scroll->setWidgetResizable(true);
    scroll->setMinimumHeight(250);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because setWidget() below takes ownership.
    list_ = new QWidget;
    rows_ = new QVBoxLayout(list_);
    rows_->setContentsMargins(6, 6, 6, 6);
    rows_->setSpacing(6);
    scroll->setWidget(list_);
    column->addWidget(scroll, 1);

    // Takes the member pointer by reference and fills it in. The lines start hidden; refresh()
    // decides when they show and with what text.
    const auto captionLine = [&](QLabel*& line, bool red) {
        line = new QLabel(this);
        line->setWordWrap(true);
        line->setFont(scaledFont(font(), 0.85));
        if (red)
            line->setStyleSheet(QStringLiteral("color: red;"));
        else
            makeSecondary(line);
        line->hide();
        column->addWidget(line);
    };
    captionLine(skippedLine_, false);
    captionLine(truncatedLine_, false);
    captionLine(errorLine_, true);
    errorLine_->setObjectName(QStringLiteral("project-import-error"));

    auto* footer = new QHBoxLayout;
    choose_ = new QPushButton(text("project.import.choose_folder"), this);
    choose_->setAutoDefault(false);
    QObject::connect(choose_, &QPushButton::clicked, this, [this] { chooseFolders(); });
    footer->addWidget(choose_);
    footer->addStretch(1);
    cancel_ = new QPushButton(text("action.cancel"), this);
    cancel_->setAutoDefault(false);
    QObject::connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    footer->addWidget(cancel_);
    // Has no text yet, since refresh() writes the number of chosen folders into it.
    confirm_ = new QPushButton(this);
    confirm_->setObjectName(QStringLiteral("project-import-confirm"));
    confirm_->setDefault(true);
    QObject::connect(confirm_, &QPushButton::clicked, this, [this] { confirmImport(); });
    footer->addWidget(confirm_);
    column->addLayout(footer);

    // A project added or removed elsewhere changes which rows are marked as already added and how
    // many folders would be imported.
    workspaceChanges_ = workspace_->objectWillChange.connect([this] { scheduleRefresh(); });
    refresh();
    // The result arrives as a queued call, so applyScan() cannot run before the constructor has
    // returned to the event loop.
    startScan();
}

// A scan result still waiting in the event queue finds the flag down and is dropped.
TerminalProjectImportView::~TerminalProjectImportView() { *alive_ = false; }

void TerminalProjectImportView::startScan()
{
    // The scan reads files: never on the main thread. It runs to its end even when the sheet
    // closes first; its result is then dropped. It is counted until its thread lets go of the
    // application object, which the exit waits for.
    std::thread([running = std::make_unique<RunningScan>(), alive = alive_,
                 sheet = QPointer<TerminalProjectImportView>(this)] {
        auto result = TerminalProjectImportScanner().scan();
        // Posted to the application object and not to the sheet, which may be gone while the
        // thread still runs. The sheet pointer is followed only inside the queued call, on the
        // main thread, where the sheet is also destroyed.
        QMetaObject::invokeMethod(
            qApp,
            [alive, sheet, result = std::move(result)] {
                if (*alive && sheet)
                    sheet->applyScan(result);
            },
            Qt::QueuedConnection);
    }).detach();
}

// Blocks the caller until the count is zero, and returns at once when no scan runs. With two
// scans, the first to end lowers the count to 1 and the wait goes on; the second brings it to 0.
// Results posted by then may still be queued, as this does not process events.
void TerminalProjectImportView::waitForScans()
{
    auto& scans = runningScans();
    std::unique_lock guard(scans.lock);
    scans.ended.wait(guard, [&] { return scans.count == 0; });
}

void TerminalProjectImportView::applyScan(const TerminalProjectImportResult& result)
{
    // Replaces the whole list, folders picked by hand included; refresh() keeps the folder button
    // disabled during a scan so that none can be picked before this. The selection is left as it
    // is.
    candidates_ = result.candidates;
    skipped_ = result.skippedRecords;
    truncated_ = result.truncated;
    scanning_ = false;
    refresh();
}

// Project folders are kept as typed, for example with a tilde, so they are normalized here before
// they can be compared with a candidate's directory. Projects without a folder, or with one that
// cannot be normalized, add nothing to the set.
std::set<std::string> TerminalProjectImportView::existingDirectories() const
{
    std::set<std::string> out;
    for (const auto& project : workspace_->projectLayout().projects)
        if (project.directory)
            if (auto folder = TerminalProjectImportScanner::normalizedDirectory(*project.directory))
                out.insert(std::move(*folder));
    return out;
}

// Builds the full set for a single answer; the loops below take existingDirectories() once and
// look up in that instead.
bool TerminalProjectImportView::isAlreadyAdded(const TerminalProjectImportCandidate& candidate) const
{
    return existingDirectories().contains(candidate.directory);
}

std::optional<TerminalProjectImportSource> TerminalProjectImportView::sourceFilter() const
{
    return fromString<TerminalProjectImportSource>(source_->currentData().toString().toStdString());
}

// A candidate has to pass both filters, and the query may match either its name or its directory.
// A folder picked by hand has no sources, so choosing any one source hides it. The order of
// candidates_ is kept.
std::vector<TerminalProjectImportCandidate> TerminalProjectImportView::visibleCandidates() const
{
    const auto source = sourceFilter();
    const std::string query = query_->text().toStdString();
    std::vector<TerminalProjectImportCandidate> out;
    for (const auto& c : candidates_) {
        if (source && !c.sources.contains(*source))
            continue;
        if (!query.empty() && !localizedCaseInsensitiveContains(c.name, query)
            && !localizedCaseInsensitiveContains(c.directory, query))
            continue;
        out.push_back(c);
    }
    return out;
}

// Goes through all candidates, not just the visible ones, so a ticked folder hidden by the search
// is still imported. Folders that became projects since they were ticked drop out: with three
// ticked and one added meanwhile, two remain.
std::vector<TerminalProjectImportCandidate> TerminalProjectImportView::selectedCandidates() const
{
    const auto existing = existingDirectories();
    std::vector<TerminalProjectImportCandidate> out;
    for (const auto& c : candidates_)
        if (selected_.contains(c.directory) && !existing.contains(c.directory))
            out.push_back(c);
    return out;
}

// Rows exist just for the candidates visible at the last refresh, so a folder that is filtered out
// or unknown gives null.
QCheckBox* TerminalProjectImportView::candidateToggle(const std::string& directory) const
{
    return list_->findChild<QCheckBox*>(QStringLiteral("project-import-candidate-")
                                        + QString::fromStdString(directory));
}

// Adds to the selection without replacing it: with two folders ticked, a search that shows three
// others and then this call leave five selected, if none of those is a project yet.
void TerminalProjectImportView::selectVisible()
{
    const auto existing = existingDirectories();
    for (const auto& c : visibleCandidates())
        if (!existing.contains(c.directory))
            selected_.insert(c.directory);
    scheduleRefresh();
}

// Also unticks folders that the current filter hides.
void TerminalProjectImportView::clearSelection()
{
    selected_.clear();
    scheduleRefresh();
}

void TerminalProjectImportView::setSelected(const std::string& directory, bool on)
{
    if (on)
        selected_.insert(directory);
    else
        selected_.erase(directory);
    scheduleRefresh();
}

void TerminalProjectImportView::chooseFolders()
{
    // A missing chooser counts as a cancelled dialog.
    const auto chosen = chooser_ ? chooser_(this) : std::nullopt;
    if (!chosen)
        return;
    // Both filters are reset so that the picked folders show up; a source filter would hide them,
    // as they carry no source.
    source_->setCurrentIndex(0);
    query_->clear();
    const auto existing = existingDirectories();
    for (const auto& folder : *chosen) {
        const auto directory = TerminalProjectImportScanner::normalizedDirectory(folder);
        if (!directory)
            continue;
        // Checked against the list as it grows, so two picks that normalize to the same directory
        // give one row, as does a pick the scan had already found.
        const bool listed = std::any_of(candidates_.begin(), candidates_.end(),
                                        [&](const auto& c) { return c.directory == *directory; });
        if (!listed)
            candidates_.push_back({*directory, std::string(text::lastPathComponent(folder)), {}});
        // A folder that is already a project still gets its row but is not ticked.
        if (!existing.contains(*directory))
            selected_.insert(*directory);
    }
    scheduleRefresh();
}

void TerminalProjectImportView::confirmImport()
{
    try {
        // The call returns how many projects were added. Zero keeps the sheet open with a message,
        // so the user can change the selection.
        if (workspace_->importProjects(selectedCandidates()) < 1) {
            error_ = L10n::string("project.import.none_added");
            refresh();
            return;
        }
    } catch (const std::exception&) {
        error_ = L10n::string("project.invalid_layout");
        // Called directly, which is fine from the confirm button's handler because that button is
        // not among the widgets refresh() deletes.
        refresh();
        return;
    }
    accept();
}

// Handlers come through here and do not call refresh() themselves: it deletes the rows, and the
// toggle whose signal is being delivered may sit in one of them.
void TerminalProjectImportView::scheduleRefresh() { refresh_.schedule(); }

void TerminalProjectImportView::refresh()
{
    refresh_.done();
    // These three are copies taken once, so the rows, the button states and the counts below agree
    // with one another.
    const auto existing = existingDirectories();
    const auto visible = visibleCandidates();
    const auto chosen = selectedCandidates();

    progress_->setVisible(scanning_);
    listHeader_->setVisible(!scanning_);
    scroll_->setVisible(!scanning_);
    found_->setText(
        QString::fromStdString(L10n::format("project.import.found", {static_cast<std::int64_t>(visible.size())})));
    selectVisible_->setEnabled(
        std::any_of(visible.begin(), visible.end(), [&](const auto& c) { return !existing.contains(c.directory); }));
    // Follows the raw selection, so it stays enabled when the ticked folders are all filtered out.
    clear_->setEnabled(!selected_.empty());

    // takeAt() hands over the item but deletes nothing, so the widget and the item are freed
    // separately. The closing stretch has no widget, and deleting null does nothing. Deleting at
    // once, not later, keeps candidateToggle() from finding an old row under the same object name.
    while (auto* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (visible.empty()) {
        auto* empty = new QLabel(text("project.import.empty"), list_);
        makeSecondary(empty);
        rows_->addWidget(empty);
    }
    for (const auto& c : visible) {
        const bool added = existing.contains(c.directory);
        // The row's constructor needs the toggle, so it is made without a parent first and given
        // to the row two lines down.
        auto* toggle = new QCheckBox;
        auto* row = new CandidateRow(toggle, list_);
        toggle->setParent(row);
        toggle->setObjectName(QStringLiteral("project-import-candidate-") + QString::fromStdString(c.directory));
        toggle->setChecked(selected_.contains(c.directory));
        toggle->setEnabled(!added);
        toggle->setAccessibleName(QString::fromStdString(c.name));
        row->setToolTip(QString::fromStdString(c.directory));
        // Connected after setChecked(), so building a row does not write back into the selection.
        // The directory is captured by value because c ends with this refresh.
        QObject::connect(toggle, &QCheckBox::toggled, this,
                         [this, directory = c.directory](bool on) { setSelected(directory, on); });
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(4, 2, 4, 2);
        line->addWidget(toggle, 0, Qt::AlignTop);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(3);
        auto* first = new QHBoxLayout;
        auto* name = new QLabel(QString::fromStdString(c.name), row);
        // Without this a folder name that looks like markup, such as <b>x</b>, would be rendered
        // as rich text.
        name->setTextFormat(Qt::PlainText);
        // Keeps a long name from widening the row; the list has no horizontal scroll bar to reach
        // the rest.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        first->addWidget(name, 1);
        if (added) {
            auto* note = new QLabel(text("project.import.already_added"), row);
            makeSecondary(note);
            first->addWidget(note);
        }
        lines->addLayout(first);
        auto* directory = new QLabel(row);
        directory->setTextFormat(Qt::PlainText);
        directory->setFont(scaledFont(font(), 0.85));
        makeSecondary(directory);
        directory->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The new row has not been laid out and has no width to measure yet, so a fixed allowance
        // for the toggle and margins is taken off the sheet's width. The smaller font must be set
        // before this, as the text is measured with it. Cutting in the middle keeps both ends of
        // the path, and the tooltip has all of it.
        const int width = sheetWidth - 120;
        directory->setText(
            directory->fontMetrics().elidedText(QString::fromStdString(c.directory), Qt::ElideMiddle, width));
        lines->addWidget(directory);
        // Sorted by raw name, so the order of the tools is the same in every language. The result
        // of fromString() is used unchecked because the name has just come from toString().
        std::vector<std::string> sources;
        for (const auto source : c.sources)
            sources.emplace_back(toString(source));
        std::sort(sources.begin(), sources.end());
        QStringList titles;
        for (const auto& raw : sources)
            titles << QString::fromStdString(title(*fromString<TerminalProjectImportSource>(raw)));
        auto* tools = new QLabel(titles.join(QStringLiteral(" \u00B7 ")), row);
        tools->setFont(scaledFont(font(), 0.75));
        makeSecondary(tools);
        lines->addWidget(tools);
        line->addLayout(lines, 1);
        rows_->addWidget(row);
    }
    // Takes up the spare height so that a few rows stay at the top. The clearing loop removed the
    // previous one.
    rows_->addStretch(1);

    // A skipped count of 0 hides the line. The text is set even while hidden.
    skippedLine_->setVisible(!scanning_ && skipped_ >= 1);
    skippedLine_->setText(QString::fromStdString(L10n::format("project.import.skipped", {skipped_})));
    truncatedLine_->setVisible(!scanning_ && truncated_);
    truncatedLine_->setText(text("project.import.truncated"));
    errorLine_->setVisible(error_.has_value());
    errorLine_->setText(QString::fromStdString(error_.value_or("")));
    choose_->setEnabled(!scanning_);
    // Shows what would really be imported, so ticked folders that are projects by now are not
    // counted.
    confirm_->setText(
        QString::fromStdString(L10n::format("project.import.confirm", {static_cast<std::int64_t>(chosen.size())})));
    confirm_->setEnabled(!scanning_ && !chosen.empty());
}

} // namespace corvane::ui
