#include "app/ui/ai/AICommandAssistantLayer.h"

#include "app/model/preferences/TerminalPreferences.h"
#include "app/ui/ai/AICommandComposerBar.h"
#include "app/ui/ai/AICommandFloatingPanel.h"
#include "app/ui/ai/AICommandNoticeView.h"

#include <QRegion>
#include <QTimer>

namespace corvane::ui {

using Phase = AICommandAssistantPhase;

AICommandAssistantLayer::AICommandAssistantLayer(AICommandAssistantModel& model, TerminalWorkspace& workspace,
                                                 TerminalPreferences& preferences, QWidget* parent)
    : QWidget(parent), model_(model), workspace_(workspace), preferences_(preferences)
{
    setObjectName(QStringLiteral("aiCommandAssistantLayer"));
    setAttribute(Qt::WA_NoSystemBackground);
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

AICommandAssistantLayer::~AICommandAssistantLayer() = default;

void AICommandAssistantLayer::render()
{
    const Phase phase = model_.phase();
    const bool composing = phase == Phase::composing;
    const bool reviewing = phase == Phase::generating || phase == Phase::review || phase == Phase::filling
                           || phase == Phase::failed;
    if (composing && !composer_) {
        composer_ = new AICommandComposerBar(model_, preferences_, this);
        composer_->show();
    } else if (!composing && composer_) {
        delete composer_;
        composer_ = nullptr;
    }
    if (reviewing && !panel_) {
        panel_ = new AICommandFloatingPanel(model_, workspace_, preferences_, this);
        panel_->show();
    } else if (!reviewing && panel_) {
        delete panel_;
        panel_ = nullptr;
    }
    if (model_.notice() != shownNotice_) {
        delete notice_;
        notice_ = nullptr;
        shownNotice_ = model_.notice();
        if (shownNotice_) {
            // Beside the layer, above the terminal: clicks on it reach the terminal below.
            notice_ = new AICommandNoticeView(*shownNotice_, preferences_.skin(),
                                              parentWidget() ? parentWidget() : this);
            notice_->show();
            notice_->raise();
        }
    }
    place();
}

void AICommandAssistantLayer::place()
{
    QRegion taken;
    if (composer_) {
        const int available = width() - 2 * composerSideMargin;
        const int barWidth = std::max(0, std::min(composerMaximumWidth, available));
        const int barHeight = composer_->sizeHint().height();
        composer_->setGeometry(width() - composerSideMargin - barWidth, height() - composerBottomMargin - barHeight,
                               barWidth, barHeight);
        taken += composer_->geometry();
    }
    if (panel_) {
        panel_->adjustSize();
        const int panelHeight = panel_->sizeHint().height();
        panel_->setGeometry(width() - panelRight - AICommandFloatingPanel::panelWidth, panelTop,
                            AICommandFloatingPanel::panelWidth, panelHeight);
        taken += panel_->geometry();
    }
    if (notice_) {
        notice_->adjustSize();
        const QSize size = notice_->sizeHint();
        const QPoint origin = notice_->parentWidget() == this ? QPoint(0, 0) : pos();
        notice_->setGeometry(origin.x() + (width() - size.width()) / 2,
                             origin.y() + height() - noticeBottom - size.height(), size.width(), size.height());
    }
    // Only the composer and the panel take clicks; everywhere else they reach the terminal.
    if (taken.isEmpty()) {
        clearMask();
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
    } else {
        setMask(taken);
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
    }
}

void AICommandAssistantLayer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

} // namespace corvane::ui
