#pragma once

#include "app/model/session/TerminalSession.h"
#include "app/model/skins/TerminalVisualSkin.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPropertyAnimation;

namespace corvane::ui {

// The plate over a tab's terminal while a tunnel occupies it: the phase's title and a summary on
// the terminal's background colour. It takes every pointer event and offers no control.
class SessionTunnelMaskView final : public QWidget {
public:
    SessionTunnelMaskView(const SessionTunnelStatus& status, const TerminalVisualSkin& skin, QWidget* parent = nullptr);

    void setStatus(const SessionTunnelStatus& status);
    [[nodiscard]] SessionTunnelPhase phase() const { return phase_; }
    // The localization key of a phase's title, and its dot's colour.
    [[nodiscard]] static std::string_view titleKey(SessionTunnelPhase phase);
    [[nodiscard]] static QColor dotColor(SessionTunnelPhase phase);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    TerminalVisualSkin skin_;
    SessionTunnelPhase phase_ = SessionTunnelPhase::starting;
    QLabel* title_ = nullptr;
    QWidget* dot_ = nullptr;
};

// Shows the mask over its parent's area while the tab's tunnel status is active, and nothing
// otherwise; it follows every change of the status.
class SessionTunnelMaskContainer final : public QWidget {
public:
    SessionTunnelMaskContainer(std::shared_ptr<TerminalSession> tab, const TerminalVisualSkin& skin,
                               QWidget* parent = nullptr);

    // The mask while it shows; null otherwise.
    [[nodiscard]] SessionTunnelMaskView* mask() const { return mask_; }
    // Places the container over `area` of its parent.
    void cover(const QRect& area);

private:
    void follow(const std::optional<SessionTunnelStatus>& status);

    std::shared_ptr<TerminalSession> tab_;
    TerminalVisualSkin skin_;
    SessionTunnelMaskView* mask_ = nullptr;
    QPropertyAnimation* fade_ = nullptr;
    Signal<const std::optional<SessionTunnelStatus>&>::Connection changes_;
};

} // namespace corvane::ui
