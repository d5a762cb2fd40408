/*
 * Shows the assistant's phase as pieces that slide and fade over the terminal area. A change of
 * the model queues one render(), which creates or retires the composer, the panel and the notice;
 * place() then gives them their resting geometry, and applyMotions() shifts them by the progress
 * of their animations. motions_ is shared by these steps and holds the pieces under way. A retired
 * piece is replaced by a picture of itself, so its widget can go at once. The layer's mask follows
 * the pieces, so clicks elsewhere reach the terminal.
 */
#include "app/ui/ai/AICommandAssistantLayer.h"

#include "app/model/preferences/TerminalPreferences.h"
#include "app/ui/ai/AICommandComposerBar.h"
#include "app/ui/ai/AICommandFloatingPanel.h"
#include "app/ui/ai/AICommandNoticeView.h"
#include "app/ui/host/FocusableLocalProcessTerminalView.h"
#include "app/ui/host/TerminalHostController.h"

#include "app/ui/ai/AICommandFadingShadow.h"

#include <QApplication>
#include <QEasingCurve>
#include <QLabel>
#include <QRegion>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace corvane::ui {

using Phase = AICommandAssistantPhase;

AICommandAssistantLayer::AICommandAssistantLayer(AICommandAssistantModel& model, TerminalWorkspace& workspace,
                                                 TerminalPreferences& preferences, QWidget* parent)
    : QWidget(parent), model_(model), workspace_(workspace), preferences_(preferences)
{
    setObjectName(QStringLiteral("aiCommandAssistantLayer"));
    setAttribute(Qt::WA_NoSystemBackground);
    // Several changes in one turn lead to a single render. The signal is sent before a change
    // takes effect, so the model is read on the next turn. With the layer as its context, the
    // timer's call is dropped if the layer is destroyed first.
    modelChanged_ = model_.objectWillChange.connect([this] {
        if (renderQueued_)
            return;
        renderQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            renderQueued_ = false;
            render();
        });
    });
    render();
}

AICommandAssistantLayer::~AICommandAssistantLayer()
{
    // The notice and its pictures live beside the overlay: they go with it.
    for (auto& motion : motions_) {
        // A notice still on its way in is in motions_ and in notice_ as well; it is skipped here
        // and deleted once below. Children of the layer are left to Qt.
        if (motion.piece && motion.piece != notice_ && motion.piece->parentWidget() != this)
            delete motion.piece.data();
    }
    if (notice_ && notice_->parentWidget() != this)
        delete notice_;
}

bool AICommandAssistantLayer::isAnimating() const
{
    return std::any_of(motions_.begin(), motions_.end(), [](const Motion& motion) { return !motion.piece.isNull(); });
}

void AICommandAssistantLayer::render()
{
    const Phase phase = model_.phase();
    const bool composing = phase == Phase::composing;
    // These four phases share one panel, so it stays in place when generating turns into review.
    const bool reviewing = phase == Phase::generating || phase == Phase::review || phase == Phase::filling
                           || phase == Phase::failed;
    // A piece that goes with the keyboard focus hands it on: to the panel that takes its
    // place, or back to the terminal when the assistant closes.
    const QWidget* focused = QApplication::focusWidget();
    const auto holdsFocus = [focused](const QWidget* piece) {
        return focused && piece && (focused == piece || piece->isAncestorOf(focused));
    };
    // This has to be read before leave() runs, because deleting a piece takes the keyboard focus
    // away from it.
    const bool focusLeaves = (!composing && holdsFocus(composer_)) || (!reviewing && holdsFocus(panel_));
    if (composing && !composer_) {
        composer_ = new AICommandComposerBar(model_, preferences_, this);
        composer_->show();
        enter(composer_, Edge::bottom);
    } else if (!composing && composer_) {
        // The member is cleared first, so the later place() no longer lays out the piece or counts
        // it among those that take clicks.
        leave(std::exchange(composer_, nullptr), Edge::bottom);
    }
    if (reviewing && !panel_) {
        panel_ = new AICommandFloatingPanel(model_, workspace_, preferences_, this);
        // Its content changes in a turn of its own: each time, it takes the height it needs.
        panel_->contentChanged = [this] { place(); };
        panel_->show();
        enter(panel_, Edge::trailing);
    } else if (!reviewing && panel_) {
        leave(std::exchange(panel_, nullptr), Edge::trailing);
    }
    if (focusLeaves) {
        if (panel_)
            panel_->setFocus(Qt::OtherFocusReason);
        else if (phase == Phase::hidden)
            focusTerminal();
    }
    // The notice is rebuilt when its content differs from the one shown, not at every render.
    if (model_.notice() != shownNotice_) {
        if (notice_)
            leave(std::exchange(notice_, nullptr), Edge::bottom);
        shownNotice_ = model_.notice();
        if (shownNotice_) {
            // Beside the layer, above the terminal: clicks on it reach the terminal below.
            notice_ = new AICommandNoticeView(*shownNotice_, preferences_.skin(),
                                              parentWidget() ? parentWidget() : this);
            notice_->show();
            notice_->raise();
            enter(notice_, Edge::bottom);
        }
    }
    place();
}

// Without a selected tab, a controller or a visible terminal view, the focus stays as it is.
void AICommandAssistantLayer::focusTerminal()
{
    const auto selected = workspace_.selectedSession();
    auto* controller = selected ? hostController(*selected) : nullptr;
    if (auto* view = controller ? controller->terminalView() : nullptr; view && view->isVisible())
        view->focusTerminalIfAllowed();
}

void AICommandAssistantLayer::place()
{
    if (composer_) {
        const int available = width() - 2 * composerSideMargin;
        // An area narrower than its two margins makes the available width negative; the bar then
        // gets 0.
        const int barWidth = std::max(0, std::min(composerMaximumWidth, available));
        const int barHeight = composer_->sizeHint().height();
        composer_->setGeometry(width() - composerSideMargin - barWidth, height() - composerBottomMargin - barHeight,
                               barWidth, barHeight);
    }
    if (panel_) {
        const int panelHeight = panel_->contentHeight();
        panel_->setGeometry(width() - panelRight - AICommandFloatingPanel::panelWidth, panelTop,
                            AICommandFloatingPanel::panelWidth, panelHeight);
    }
    if (notice_) {
        notice_->adjustSize();
        const QSize size = notice_->sizeHint();
        // A notice beside the layer uses the parent's coordinates, so the layer's position is
        // added. With the layer at x 10 and 800 wide, a notice 200 wide starts at 10 + 300 = 310.
        const QPoint origin = notice_->parentWidget() == this ? QPoint(0, 0) : pos();
        notice_->setGeometry(origin.x() + (width() - size.width()) / 2,
                             origin.y() + height() - noticeBottom - size.height(), size.width(), size.height());
    }
    for (auto& motion : motions_) {
        // The geometry set above is the resting place, not yet shifted by the motion, so it has to
        // be read before applyMotions(). Pictures on their way out keep the place their piece had.
        if (motion.piece && !motion.leaving)
            motion.resting = motion.piece->geometry();
    }
    applyMotions();
}

void AICommandAssistantLayer::applyMotions()
{
    for (const auto& motion : motions_) {
        if (!motion.piece)
            continue;
        // In from the bottom or the right edge of the terminal area, fading in on the way.
        const QRect area = motion.piece->parentWidget() == this ? rect() : geometry();
        const double away = 1 - motion.progress;
        // QRect's right() is the last pixel inside, hence the + 1. In an area 800 wide at x 0, a
        // piece resting at 500 with progress 0.25 is shifted by 0.75 * 300 = 225; at progress 0 it
        // lies just outside the edge.
        const int dx = motion.edge == Edge::trailing
                           ? static_cast<int>(std::lround(away * (area.right() + 1 - motion.resting.left())))
                           : 0;
        const int dy = motion.edge == Edge::bottom
                           ? static_cast<int>(std::lround(away * (area.bottom() + 1 - motion.resting.top())))
                           : 0;
        motion.piece->setGeometry(motion.resting.translated(dx, dy));
        if (auto* fade = dynamic_cast<AICommandFadingShadow*>(motion.piece->graphicsEffect()))
            fade->setOpacity(motion.progress);
    }
    // Only the composer and the panel take clicks; everywhere else they reach the terminal. A
    // picture on its way out is drawn but takes none.
    QRegion taken;
    QRegion drawn;
    for (QWidget* piece : {static_cast<QWidget*>(composer_), static_cast<QWidget*>(panel_)}) {
        if (piece)
            taken += piece->geometry();
    }
    drawn = taken;
    for (const auto& motion : motions_) {
        if (motion.piece && motion.leaving && motion.piece->parentWidget() == this)
            drawn += motion.piece->geometry();
    }
    if (drawn.isEmpty()) {
        // Without a mask the layer covers the whole terminal area, so the attribute has to let the
        // mouse through.
        clearMask();
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
    } else {
        setMask(drawn);
        // While there is nothing but a leaving picture, the layer is drawn yet takes no clicks.
        setAttribute(Qt::WA_TransparentForMouseEvents, taken.isEmpty());
    }
}

// The result points into motions_, so it must not be kept across a change of that list.
AICommandAssistantLayer::Motion* AICommandAssistantLayer::motionOf(const QWidget* piece)
{
    const auto found = std::find_if(motions_.begin(), motions_.end(),
                                    [piece](const Motion& motion) { return motion.piece == piece; });
    return found == motions_.end() ? nullptr : &*found;
}

void AICommandAssistantLayer::enter(QWidget* piece, Edge edge)
{
    // The geometry is provisional: the place() at the end of render() sets the real resting place.
    motions_.push_back({piece, edge, 0, false, piece->geometry()});
    animate(motions_.back(), 1);
}

void AICommandAssistantLayer::leave(QWidget* piece, Edge edge)
{
    const Motion* moving = motionOf(piece);
    // A piece retired on its way in continues from where it is: at progress 0.4 its picture fades
    // from 0.4 to 0 and doesn't jump to 1 first.
    const double progress = moving ? moving->progress : 1;
    const QRect resting = moving ? moving->resting : piece->geometry();
    auto* picture = new QLabel(piece->parentWidget());
    picture->setObjectName(QStringLiteral("aiCommandLeavingPiece"));
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    picture->setAttribute(Qt::WA_TranslucentBackground);
    if (auto* fade = dynamic_cast<AICommandFadingShadow*>(piece->graphicsEffect())) {
        picture->setGraphicsEffect(
            new AICommandFadingShadow(fade->color(), fade->blurRadius(), fade->yOffset(), picture));
        // The picture casts the shadow; the piece is taken without it.
        fade->setEnabled(false);
    }
    // The picture has to be taken while the piece still exists, and at its present, possibly
    // shifted place.
    picture->setPixmap(piece->grab());
    picture->setGeometry(piece->geometry());
    picture->show();
    picture->raise();
    // Its own way in ends with it.
    delete piece;
    // Deleting the piece cleared its guarded pointer and destroyed the animation that was its
    // child. The entry left behind is removed here.
    std::erase_if(motions_, [](const Motion& motion) { return motion.piece.isNull(); });
    motions_.push_back({picture, edge, progress, true, resting});
    animate(motions_.back(), 0);
}

void AICommandAssistantLayer::animate(Motion& motion, double to)
{
    // The animation belongs to the piece, so it ends when the piece is deleted.
    auto* animation = new QVariantAnimation(motion.piece);
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    animation->setEasingCurve(easeOut);
    animation->setDuration(transitionMilliseconds);
    animation->setStartValue(motion.progress);
    animation->setEndValue(to);
    // The callbacks hold the piece and look its motion up again, since the reference passed in may
    // not survive a change of motions_.
    QPointer<QWidget> piece = motion.piece;
    connect(animation, &QVariantAnimation::valueChanged, this, [this, piece](const QVariant& value) {
        if (Motion* moving = motionOf(piece)) {
            moving->progress = value.toDouble();
            applyMotions();
        }
    });
    connect(animation, &QVariantAnimation::finished, this, [this, piece] {
        const auto found = std::find_if(motions_.begin(), motions_.end(),
                                        [&piece](const Motion& motion) { return motion.piece == piece; });
        if (found == motions_.end())
            return;
        const bool leaving = found->leaving;
        // The exact end value is set and applied once more before the motion is forgotten.
        found->progress = leaving ? 0 : 1;
        applyMotions();
        motions_.erase(found);
        if (leaving && piece) {
            piece->hide();
            // Deletion is deferred because the animation, a child of this picture, is still
            // sending its finished signal.
            piece->deleteLater();
        }
        // With the motion erased, this second pass takes the departed picture out of the mask.
        applyMotions();
    });
    // The starting position is applied before the animation runs, so an entering piece isn't first
    // seen at rest.
    applyMotions();
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void AICommandAssistantLayer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Resting places are measured from the right and bottom edges, so a new size moves the pieces,
    // even those in motion.
    place();
}

} // namespace corvane::ui
