/*
 * Shows the number of open attention items on a tool button and lists them in a popup. A workspace
 * change schedules one refresh of the button, which reads the store and also rebuilds the list if
 * it is visible. The popover is created when first presented, reused afterwards and deleted with
 * the button. A click on a row goes to the popover's open(), which hides the list if the tab still
 * exists and hands the item to the workspace. Rows are fixed once built, so a change in an item
 * appears through a rebuild.
 */
#include "app/ui/agents/TerminalAttentionEntry.h"

#include "app/model/L10n.h"
#include "app/ui/SkinStyle.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace corvane::ui {

namespace {

QString text(std::string_view key) { return QString::fromStdString(L10n::string(key)); }

QFont scaledFont(double scale, bool bold = false)
{
    QFont font;
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(bold);
    return font;
}

QString entryText(std::size_t count)
{
    return QString::fromStdString(L10n::format("attention.entry", {static_cast<std::int64_t>(count)}));
}

QLabel* line(const QString& content, const QFont& font, QWidget* parent, bool secondary = false)
{
    auto* label = new QLabel(content, parent);
    label->setFont(font);
    // Titles are shown literally; with automatic detection, markup in one would be rendered.
    label->setTextFormat(Qt::PlainText);
    if (secondary)
        label->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
    return label;
}

// One open item; a click opens it.
class AttentionRow : public QFrame {
public:
    // The row keeps its own copy of the item but a reference to the popover, which must outlive
    // it. The workspace is read during construction and not kept.
    AttentionRow(const TerminalAttentionItem& item, const TerminalWorkspace& workspace,
                 TerminalAttentionPopover& popover)
        : item_(item), popover_(popover)
    {
        setObjectName(QStringLiteral("attention-item-") + QString::fromStdString(item.id.toString()));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(8, 8, 8, 8);
        column->setSpacing(4);
        const QString kind = text("attention.kind." + std::string(toString(item.kind)));
        // Bold stands for unread, and showsUnread() reads the state back from this font.
        kind_ = line(kind, scaledFont(0.95, !item.readAt), this);
        column->addWidget(kind_);
        const auto& sessions = workspace.sessionRegistry.sessions();
        const auto found = sessions.find(item.tabID);
        // An item can outlast its tab; a session missing from the registry gets the closed text
        // instead of a title.
        QString title = found != sessions.end() ? QString::fromStdString(found->second->displayTitle())
                                                : text("attention.closed");
        auto* tab = line(title, scaledFont(0.85), this);
        // The title's width is ignored by the layout, so a long one is clipped instead of widening
        // the row. The tooltip has it in full.
        tab->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        tab->setToolTip(title);
        column->addWidget(tab);
        column->addWidget(
            line(QString::fromStdString(relativeDateText(item.createdAt, Date::now())), scaledFont(0.75), this, true));
        // The count appears from the second occurrence on.
        if (item.terminal && item.terminal->occurrences >= 2)
            column->addWidget(
                line(QString::fromStdString(L10n::format("attention.occurrences", {item.terminal->occurrences})),
                     scaledFont(0.75), this, true));
        if (item.isStale)
            column->addWidget(line(text("attention.stale"), scaledFont(0.75), this, true));
        // A read item that still needs an answer says so, since it has lost its bold heading.
        if (item.readAt && requiresAnswer(item.kind))
            column->addWidget(line(text("attention.read_pending"), scaledFont(0.75), this, true));
        setAccessibleName(kind + QStringLiteral(", ") + title);
    }

    [[nodiscard]] bool showsUnread() const { return kind_->font().bold(); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(rect()), 6, 6);
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.06);
        painter.fillPath(rounded, fill);
        // The frame is painted after the background, so the fill does not cover it.
        QFrame::paintEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Releasing outside the row cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            // Opening can lead to a rebuild that deletes this row. Both values are therefore taken
            // into locals, and the handler returns without touching a member again.
            const auto item = item_;
            auto& popover = popover_;
            popover.open(item);
            return;
        }
        QFrame::mouseReleaseEvent(event);
    }

private:
    TerminalAttentionItem item_;
    TerminalAttentionPopover& popover_;
    QLabel* kind_ = nullptr;
};

} // namespace

std::string relativeDateText(Date then, Date now)
{
    // A time in the future counts as zero and reads as now.
    const double seconds = std::max(0.0, now.secondsSince(then));
    // Units are rounded down: 59.9 seconds give 59, 90 seconds 1 minute, 7199 seconds 1 hour and
    // 200000 seconds 2 days.
    const auto count = [](double value) { return static_cast<std::int64_t>(std::floor(value)); };
    if (seconds < 5)
        return L10n::string("relative_time.now");
    if (seconds < 60)
        return L10n::format("relative_time.seconds", {count(seconds)});
    if (seconds < 3600)
        return L10n::format("relative_time.minutes", {count(seconds / 60)});
    if (seconds < 86400)
        return L10n::format("relative_time.hours", {count(seconds / 3600)});
    return L10n::format("relative_time.days", {count(seconds / 86400)});
}

int TerminalAttentionEntry::listHeight(std::size_t count)
{
    // An empty list keeps the height of one row, and a long one stops at the maximum and scrolls.
    return std::min(static_cast<int>(std::max<std::size_t>(count, 1)) * rowHeight, maximumListHeight);
}

TerminalAttentionEntry::TerminalAttentionEntry(std::shared_ptr<TerminalAttentionStore> store,
                                               std::shared_ptr<TerminalWorkspace> workspace, bool compact,
                                               QWidget* parent)
    : QToolButton(parent), store_(std::move(store)), workspace_(std::move(workspace)), compact_(compact)
{
    setObjectName(QStringLiteral("agent-attention-entry"));
    setAutoRaise(true);
    setProperty("symbolName", QStringLiteral("tray.full"));
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    // A click leaves the keyboard with the terminal; Tab still reaches the entry.
    setFocusPolicy(Qt::TabFocus);
    QObject::connect(this, &QToolButton::clicked, this, [this] { setPresented(!isPresented()); });
    // Attention events announce a change of the workspace; the store is read on the next turn.
    workspaceChanges_ = workspace_->objectWillChange.connect([this] { scheduleRefresh(); });
    refresh();
}

TerminalAttentionEntry::~TerminalAttentionEntry()
{
    // Deleted here, while the button's members still exist, rather than by the parent's later
    // cleanup of its children.
    if (popover_)
        delete popover_.data();
}

bool TerminalAttentionEntry::isPresented() const { return popover_ && popover_->isVisible(); }

void TerminalAttentionEntry::setPresented(bool presented)
{
    if (!presented) {
        // Hiding keeps the popover for the next time; if none was created yet, there is nothing to
        // do.
        if (popover_)
            popover_->hide();
        return;
    }
    if (!popover_)
        popover_ = new TerminalAttentionPopover(store_, workspace_, this);
    // refresh() of the button skips a hidden popover, so its rows may be out of date and are
    // rebuilt before it is measured and shown.
    popover_->refresh();
    popover_->adjustSize();
    // A popup is a window of its own and is placed in screen coordinates, here at the button's
    // lower left corner.
    popover_->move(mapToGlobal(QPoint(0, height())));
    popover_->show();
}

void TerminalAttentionEntry::scheduleRefresh()
{
    // Several changes in one turn of the event loop share a single refresh.
    if (refreshScheduled_)
        return;
    refreshScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before refreshing, so a change raised during the refresh can schedule another.
        refreshScheduled_ = false;
        refresh();
    });
}

void TerminalAttentionEntry::refresh()
{
    const auto count = store_->activeItems().size();
    const QString label = entryText(count);
    const QString icon = symbolGlyph(QStringLiteral("tray.full"));
    // The compact button shows the icon alone; the count remains in its tooltip and accessible
    // name.
    setText(compact_ ? icon : icon + QStringLiteral(" ") + label);
    setAccessibleName(label);
    setToolTip(label);
    if (isPresented()) {
        popover_->refresh();
        // The list's height depends on the number of items, so an open popover is resized too.
        popover_->adjustSize();
    }
}

TerminalAttentionPopover::TerminalAttentionPopover(std::shared_ptr<TerminalAttentionStore> store,
                                                   std::shared_ptr<TerminalWorkspace> workspace, QWidget* parent)
    : QFrame(parent, Qt::Popup), store_(std::move(store)), workspace_(std::move(workspace))
{
    setObjectName(QStringLiteral("attention-popover"));
    // A click on the inbox button while the list is open only closes it.
    setAttribute(Qt::WA_NoMouseReplay);
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(TerminalAttentionEntry::popoverWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(line(text("attention.title"), scaledFont(1.1, true), this));
    empty_ = line(text("attention.empty"), scaledFont(1.0), this, true);
    column->addWidget(empty_);
    list_ = new QScrollArea(this);
    list_->setObjectName(QStringLiteral("attention-list"));
    // The content takes the viewport's width, which goes with the horizontal scroll bar being off.
    list_->setWidgetResizable(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(list_);
    rows_ = new QVBoxLayout(content);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(12);
    // This stretch must remain the last entry: it keeps the rows at the top, and refresh() relies
    // on it when clearing them.
    rows_->addStretch(1);
    list_->setWidget(content);
    column->addWidget(list_);
    refresh();
}

void TerminalAttentionPopover::refresh()
{
    const auto items = store_->activeItems();
    empty_->setVisible(items.empty());
    list_->setFixedHeight(TerminalAttentionEntry::listHeight(items.size()));
    // Stops at the stretch: with three rows the count is 4 and three entries go. takeAt() hands
    // over the layout entry but does not delete its widget, so both are deleted.
    while (rows_->count() > 1) {
        auto* entry = rows_->takeAt(0);
        delete entry->widget();
        delete entry;
    }
    int index = 0;
    for (const auto& item : items)
        rows_->insertWidget(index++, new AttentionRow(item, *workspace_, *this));
}

QWidget* TerminalAttentionPopover::row(const Uuid& itemID) const
{
    // Finds the row by the object name AttentionRow gives itself; null if the item is not listed.
    return findChild<QWidget*>(QStringLiteral("attention-item-") + QString::fromStdString(itemID.toString()));
}

// For a tab that is already closed the list stays open. The version of the item as it was listed
// goes along with its id, and the result of the call is ignored.
void TerminalAttentionPopover::open(const TerminalAttentionItem& item)
{
    // The row is rebuilt by what opening changes: nothing of it is touched afterwards.
    const TerminalAttentionItem opened = item;
    // A tab that can be opened closes the list first: closing hands the keyboard back to the
    // terminal that had it, which would select that tab again over the one opened.
    if (workspace_->sessionRegistry.sessions().contains(opened.tabID))
        hide();
    (void)workspace_->openAttention(opened.tabID, opened.id, opened.version);
}

} // namespace corvane::ui
