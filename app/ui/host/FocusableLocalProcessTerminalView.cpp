/*
 * Extends the engine's terminal view with what a tab needs around it: mouse gestures, drag and
 * drop, a start-up cover and delayed size reports. Mouse events pass through the overrides here,
 * which note the selection at the press, let the engine handle the event, and compare the
 * selection at the release to decide about copying and links. Two timers drive the delayed work,
 * one for grid sizes that have settled and one for scrolling during a drag. Work posted to the
 * main queue holds the view through a QPointer, since the view may be gone when it runs.
 */
#include "app/ui/host/FocusableLocalProcessTerminalView.h"

#include "Vorlith/view/TerminalViewMouse.h"
#include "Vorlith/view/TerminalViewPasteboard.h"
#include "app/features/shell/TerminalShellArgumentEscaper.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QTimer>
#include <QUrl>
#include <utility>

namespace corvane::ui {

FocusableLocalProcessTerminalView::FocusableLocalProcessTerminalView(std::optional<vorlith::TerminalOptions> options)
    : vorlith::TerminalView(nullptr, std::nullopt, std::move(options))
{
    setAcceptDrops(true);
    // The menu opens from the right press itself, and only when the program has not taken it.
    setContextMenuPolicy(Qt::PreventContextMenu);
    resizeTimer_ = new QTimer(this);
    resizeTimer_->setSingleShot(true);
    resizeTimer_->setInterval(stableResizeMilliseconds);
    connect(resizeTimer_, &QTimer::timeout, this, [this] {
        // The grid is read again when the timer fires and must match the size that was scheduled.
        // If 80x24 was scheduled but the grid is now 100x30, nothing is reported.
        const auto grid = dimensions();
        if (grid.cols != pendingColumns_ || grid.rows != pendingRows_)
            return; // a newer size is on its way
        // A grid without columns or rows, as a collapsed view may have, is not passed on.
        if (onStableTerminalResize && grid.cols > 0 && grid.rows > 0)
            onStableTerminalResize(grid.cols, grid.rows);
    });
    autoscrollTimer_ = new QTimer(this);
    autoscrollTimer_->setInterval(selectionAutoscrollMilliseconds);
    connect(autoscrollTimer_, &QTimer::timeout, this, [this] { autoscrollTick(); });

    cover_ = new QWidget(this);
    cover_->setObjectName(QStringLiteral("startup-cover"));
    cover_->setAutoFillBackground(true);
    // Clicks go through the cover to the terminal beneath it.
    cover_->setAttribute(Qt::WA_TransparentForMouseEvents);
    coverOpacity_ = new QGraphicsOpacityEffect(cover_);
    coverOpacity_->setOpacity(1);
    cover_->setGraphicsEffect(coverOpacity_);
    cover_->hide();

    // Buffer switches are seen on the feeding thread, which is the main thread here.
    setBufferActivationObserver(
        [guard = QPointer<FocusableLocalProcessTerminalView>(this), main = mainQueue()](bool alternate) {
            // On the main thread the switch is handled before the observer returns, so it takes
            // effect in step with the feed. From another thread it is posted, and the guard is
            // looked at only once the main queue runs it.
            if (main->isCurrent()) {
                if (guard)
                    guard->bufferActivated(alternate);
                return;
            }
            main->post([guard, alternate] {
                if (guard)
                    guard->bufferActivated(alternate);
            });
        });
    installIMEReturnMonitor();
}

FocusableLocalProcessTerminalView::~FocusableLocalProcessTerminalView()
{
    // Removed first, so that no buffer switch reports to a view that is being taken down.
    setBufferActivationObserver({});
    stopSelectionAutoscroll();
    // Actions still waiting for the backlog to shrink all run now, whatever their threshold,
    // because their callers rely on being called. The list is moved out first, so the loop does
    // not walk a member that an action could change.
    for (auto& [bytes, action] : std::exchange(backlogWaiters_, {}))
        action();
}

void FocusableLocalProcessTerminalView::scheduleStableResize(std::int64_t columns, std::int64_t rows)
{
    pendingColumns_ = columns;
    pendingRows_ = rows;
    // Starting a running timer restarts it, so each new size puts the report off by the full
    // interval. Sizes arriving at 0 ms and 100 ms lead to one report, at about 280 ms.
    resizeTimer_->start();
}

void FocusableLocalProcessTerminalView::reapplyFrameSize()
{
    // Must come before dimensions(), which otherwise still gives the old grid.
    processSizeChange(QSizeF(size()));
    const auto grid = dimensions();
    scheduleStableResize(grid.cols, grid.rows);
}

void FocusableLocalProcessTerminalView::feedHistorical(std::string_view bytes)
{
    // The terminal answers nothing of it and starts no clipboard request from it, however late
    // such work would end. Bells and other notices reach the view in later turns of its main
    // queue; the flag holds until everything the feed queued has run.
    ++replayingFeeds_;
    feedReplayed(bytes);
    // Posted after the feed, so it runs behind whatever the feed itself queued. A counter is used
    // because feeds can overlap: two in one turn raise it to 2, and the replay state ends only
    // with the second decrement.
    mainQueue()->post([guard = QPointer<FocusableLocalProcessTerminalView>(this)] {
        if (guard)
            --guard->replayingFeeds_;
    });
}

void FocusableLocalProcessTerminalView::showStartupCover(const QColor& color)
{
    setStartupCoverColor(color);
    // A running fade has to stop before the opacity is set back, or its next step would overwrite
    // the 1.
    if (auto* running = cover_->findChild<QPropertyAnimation*>())
        running->stop();
    coverOpacity_->setOpacity(1);
    cover_->setGeometry(rect());
    cover_->show();
    cover_->raise();
}

void FocusableLocalProcessTerminalView::setStartupCoverColor(const QColor& color)
{
    QPalette palette = cover_->palette();
    // A translucent colour would let the terminal show through, so the alpha is forced to full.
    QColor opaque = color;
    opaque.setAlphaF(1);
    palette.setColor(QPalette::Window, opaque);
    cover_->setPalette(palette);
}

void FocusableLocalProcessTerminalView::hideStartupCover()
{
    if (cover_->isHidden())
        return;
    auto* fade = new QPropertyAnimation(coverOpacity_, "opacity", cover_);
    fade->setDuration(coverFadeMilliseconds);
    fade->setStartValue(coverOpacity_->opacity());
    fade->setEndValue(0.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    QPointer<QWidget> cover = cover_;
    QPointer<QGraphicsOpacityEffect> opacity = coverOpacity_;
    // Runs 20 ms after the 120 ms fade is due to end. showStartupCover stops the fade and restores
    // the opacity to 1, and that value is how this check tells a cover shown again from one that
    // faded out.
    QTimer::singleShot(coverHideCheckMilliseconds, this, [cover, opacity] {
        // Shown again meanwhile: it stays.
        if (cover && opacity && opacity->opacity() <= 0.0)
            cover->hide();
    });
}

// isHidden() looks at the cover's own state, so the cover counts as shown even while the whole tab
// is off screen.
bool FocusableLocalProcessTerminalView::isStartupCoverShown() const { return !cover_->isHidden(); }

void FocusableLocalProcessTerminalView::focusTerminalIfAllowed()
{
    if (!suppressesAutomaticFocus && window())
        setFocus(Qt::OtherFocusReason);
}

std::optional<std::string> FocusableLocalProcessTerminalView::droppedPathsText(const std::vector<std::string>& paths)
{
    std::string text;
    for (const auto& path : paths) {
        // Quoted whole, so the shell sees the exact name; a name with a line break is left out.
        if (path.empty() || TerminalShellArgumentEscaper::containsLineBreak(path))
            continue;
        text += TerminalShellArgumentEscaper::singleQuoted(path) + " ";
    }
    // Each usable path adds a quoted word and a space, so two paths give two words with a space
    // after the last one too. Empty text means that every path was left out or that none was
    // given.
    if (text.empty())
        return std::nullopt;
    return text;
}

void FocusableLocalProcessTerminalView::resizeEvent(QResizeEvent* event)
{
    vorlith::TerminalView::resizeEvent(event);
    // No layout manages the cover, so it has to follow the view's size by hand.
    cover_->setGeometry(rect());
    notifyReadyForProcessStart();
}

void FocusableLocalProcessTerminalView::showEvent(QShowEvent* event)
{
    vorlith::TerminalView::showEvent(event);
    notifyReadyForProcessStart();
}

void FocusableLocalProcessTerminalView::mousePressEvent(QMouseEvent* event)
{
    stopSelectionAutoscroll();
    // These buttons skip the engine's own press handler and the selection tracking; auxiliaryPress
    // does all that is needed for them.
    if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        auxiliaryPress(event);
        return;
    }
    if (onNeedsFocus)
        onNeedsFocus();
    pressWasDoubleClick_ = false;
    // Must precede the engine's handler, which may change the selection that is recorded here.
    beginSelectionTracking(event);
    vorlith::TerminalView::mousePressEvent(event);
}

void FocusableLocalProcessTerminalView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt turns the second of two quick presses into this event.
    if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        auxiliaryPress(event);
        return;
    }
    // Stays set until the next ordinary press, so that the release ending a double click is not
    // taken for a Ctrl-click on a word.
    pressWasDoubleClick_ = true;
    beginSelectionTracking(event);
    vorlith::TerminalView::mouseDoubleClickEvent(event);
}

void FocusableLocalProcessTerminalView::beginSelectionTracking(QMouseEvent* event)
{
    // Only the left button tracks a selection; other buttons that get here switch tracking off.
    trackingSelection_ = event->button() == Qt::LeftButton;
    selectionAtPress_ = selectionActive() ? getSelection() : std::nullopt;
}

void FocusableLocalProcessTerminalView::auxiliaryPress(QMouseEvent* event)
{
    if (window())
        setFocus(Qt::MouseFocusReason);
    if (onNeedsFocus)
        onNeedsFocus();
    // The program running in the terminal has the first claim on the press. Only when it is not
    // reported there does the middle button paste or the right button open the menu.
    if (mouse().press(event))
        return; // reported to the program
    if (event->button() == Qt::MiddleButton) {
        pasteboard().pasteFromSelection();
        return;
    }
    QMenu* menu = makeContextMenu();
    // popup() returns while the menu is still open, so the menu has to delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPosition().toPoint());
}

void FocusableLocalProcessTerminalView::mouseMoveEvent(QMouseEvent* event)
{
    vorlith::TerminalView::mouseMoveEvent(event);
    if (!trackingSelection_ || !(event->buttons() & Qt::LeftButton))
        return;
    // The rule measures from the bottom edge.
    autoscroll_ = TerminalSelectionAutoscroll::forLocation(height() - event->position().y(), height());
    // Qt counts y from the top, so the value is turned over for the rule: in a view 400 high, a
    // pointer at y = -10 is passed as 410 and one at y = 410 as -10. No result means the pointer
    // is where no scrolling is wanted.
    if (!autoscroll_) {
        stopSelectionAutoscroll();
        return;
    }
    // Qt's event lives only as long as this handler, so the timer works from a copy.
    lastDrag_.reset(event->clone());
    // Restarting an active timer would begin its interval afresh, and a pointer in constant motion
    // could hold off the scrolling.
    if (!autoscrollTimer_->isActive())
        autoscrollTimer_->start();
}

void FocusableLocalProcessTerminalView::autoscrollTick()
{
    if (!autoscroll_ || !lastDrag_ || !window() || !selectionActive()) {
        stopSelectionAutoscroll();
        return;
    }
    if (autoscroll_->direction == TerminalSelectionAutoscroll::Direction::up)
        scrollUp(autoscroll_->lines);
    else
        scrollDown(autoscroll_->lines);
    // The selection follows the pointer into the newly shown lines.
    std::unique_ptr<QMouseEvent> replay(lastDrag_->clone());
    // Calls the engine's handler directly. The override in this class would work out the scrolling
    // again and replace lastDrag_ with the replayed event.
    vorlith::TerminalView::mouseMoveEvent(replay.get());
}

void FocusableLocalProcessTerminalView::stopSelectionAutoscroll()
{
    if (autoscrollTimer_)
        autoscrollTimer_->stop();
    autoscroll_.reset();
    lastDrag_.reset();
}

void FocusableLocalProcessTerminalView::mouseReleaseEvent(QMouseEvent* event)
{
    lastMouseUpLocation_ = event->position();
    // Cleared before the engine sees the release, so that the check after it speaks of this click
    // alone.
    didRequestOpenLinkDuringMouseUp_ = false;
    const bool commandClick = event->button() == Qt::LeftButton && event->modifiers().testFlag(Qt::ControlModifier)
                              && !pressWasDoubleClick_;
    const auto selectionBefore = selectionAtPress_;
    vorlith::TerminalView::mouseReleaseEvent(event);
    stopSelectionAutoscroll();
    // Read after the engine's handler, which may finish or drop the selection.
    const auto selectionAfter = selectionActive() ? getSelection() : std::nullopt;
    // Ctrl-click on a word the engine did not take as a link, with no selection made.
    if (commandClick && !didRequestOpenLinkDuringMouseUp_ && selectionAfter == selectionBefore)
        openCommandClickedWord(event->position());
    if (trackingSelection_) {
        const auto selection = selectionAfter;
        // The comparison is by text: selecting "foo" where "foo" was already selected at the press
        // does not count as a change.
        const bool changed = selection && selection != selectionAtPress_;
        if (const auto text = TerminalCopyOnSelectPolicy::textToCopy(shouldCopyOnSelect && shouldCopyOnSelect(),
                                                                     changed, selection)) {
            QGuiApplication::clipboard()->clear();
            QGuiApplication::clipboard()->setText(QString::fromStdString(*text));
        }
        // Every finished selection is the primary selection, for a middle click anywhere.
        if (selection && !selection->empty() && QGuiApplication::clipboard()->supportsSelection())
            QGuiApplication::clipboard()->setText(QString::fromStdString(*selection), QClipboard::Selection);
    }
    // Reset last, since the checks above still compare with the state from the press.
    trackingSelection_ = false;
    selectionAtPress_.reset();
}

void FocusableLocalProcessTerminalView::dragEnterEvent(QDragEnterEvent* event)
{
    // Without acceptance here Qt would not deliver the drop to this view.
    if (event->mimeData()->hasUrls() || event->mimeData()->hasText())
        event->acceptProposedAction();
}

void FocusableLocalProcessTerminalView::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    std::optional<std::string> text;
    // URLs take precedence over text. Only local files among them are used, so a drop holding
    // nothing but web addresses types nothing, even if it carries text as well.
    if (data->hasUrls()) {
        std::vector<std::string> paths;
        for (const QUrl& url : data->urls())
            if (url.isLocalFile())
                paths.push_back(url.toLocalFile().toStdString());
        text = droppedPathsText(paths);
    } else if (data->hasText()) {
        text = data->text().toStdString();
    }
    // Returning without accepting tells the source that nothing was taken.
    if (!text)
        return;
    event->acceptProposedAction();
    // Through the paste path: bracketed when the program asks, and past the input gate.
    pasteText(*text);
}

} // namespace corvane::ui
