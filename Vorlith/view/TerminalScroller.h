#pragma once

#include <QPointer>
#include <QScrollBar>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace vorlith {

// How the view shows its scrollback position: a permanent scroller that takes width from the
// grid, or a transparent one whose knob an overlay indicator draws while the user scrolls.
enum class ScrollerStyle : uint8_t { legacy = 0, overlay = 1 };

// The view's vertical scroller. Its value is the scroll position times valueScale. In the overlay
// style it paints nothing (the indicator does). Tells its owner when a press on it starts and ends.
class TerminalScroller final : public QScrollBar {
public:
    static constexpr int valueScale = 10000;

    explicit TerminalScroller(QWidget* parent);

    std::function<void(bool)> trackingChanged;

    [[nodiscard]] ScrollerStyle scrollerStyle() const noexcept { return style_; }
    void setScrollerStyle(ScrollerStyle style);
    // Position and knob proportion, each 0 ... 1.
    void setState(bool enabled, double position, double proportion);
    [[nodiscard]] double position() const noexcept
    {
        return static_cast<double>(value()) / static_cast<double>(valueScale);
    }
    [[nodiscard]] double knobProportion() const noexcept { return proportion_; }
    // The knob's rectangle in the scroller's coordinates; empty when there is no knob.
    [[nodiscard]] QRect knobRect() const;

    // Widths of the two styles in device-independent pixels.
    [[nodiscard]] static int width(ScrollerStyle style);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ScrollerStyle style_ = ScrollerStyle::overlay;
    double proportion_ = 0.1;
    bool pressed_ = false;
};

// Draws the scroller's knob as a rounded bar over the text in the overlay style; ignores the mouse.
class OverlayScrollerIndicator final : public QWidget {
public:
    explicit OverlayScrollerIndicator(TerminalScroller* scroller, QWidget* parent);

    [[nodiscard]] double alpha() const noexcept { return alpha_; }
    void setAlpha(double alpha);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<TerminalScroller> scroller_;
    double alpha_ = 0;
};

} // namespace vorlith
