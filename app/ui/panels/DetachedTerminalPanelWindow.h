#pragma once

#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/session/TerminalSession.h"

#include <QWidget>

#include <functional>

class QToolButton;
class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace corvane::ui {

// The panel's drag strip: a press starts moving the window.
class DetachedDragArea : public QWidget {
public:
    explicit DetachedDragArea(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// The panel's content: the glass backdrop, the tab's terminal area below the 30-point drag
// strip, and the capsule with the pin, reattach and close buttons at the top right, dimmed
// while the pointer is elsewhere.
class DetachedPanelContentView : public QWidget {
public:
    struct Actions {
        std::function<void()> onClose;
        std::function<void()> onReattach;
        std::function<void()> onTogglePin;
        std::function<void(bool)> onHover;
    };

    static constexpr int dragStripHeight = 30;

    DetachedPanelContentView(QWidget* terminal, TerminalVisualSkin skin, double glassOpacity, Actions actions,
                             QWidget* parent = nullptr);

    void setPinned(bool pinned);
    void setHovering(bool hovering);
    void setGlassOpacity(double opacity);
    [[nodiscard]] double glassOpacity() const { return glassOpacity_; }
    [[nodiscard]] double controlsOpacity() const;
    [[nodiscard]] QToolButton* pinButton() const { return pin_; }
    [[nodiscard]] QWidget* terminal() const { return terminal_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void placeOverlays();

    TerminalVisualSkin skin_;
    double glassOpacity_;
    Actions actions_;
    QWidget* terminal_;
    DetachedDragArea* drag_;
    QWidget* capsule_;
    QToolButton* pin_;
    QGraphicsOpacityEffect* capsuleOpacity_;
    QPropertyAnimation* fade_;
};

// A borderless panel window that can be key and main; its close event reports to the
// controller through `onWillClose`.
class DetachedTerminalPanelWindow : public QWidget {
public:
    static constexpr int cornerRadius = 12;

    explicit DetachedTerminalPanelWindow(QWidget* parent = nullptr);

    std::function<void()> onWillClose{};

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace corvane::ui
