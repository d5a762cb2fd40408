#pragma once

#include "Vorlith/terminal/osc/ProgressReport.h"

#include <QColor>
#include <QRectF>
#include <QWidget>

#include <cstdint>
#include <optional>

class QVariantAnimation;

namespace vorlith {

// A thin bar over the terminal showing a program's progress: a share of the width for a
// percentage, a sliding bar without one. Transparent to the mouse.
class TerminalProgressBarView final : public QWidget {
public:
    static constexpr double barWidthRatio = 0.25;
    static constexpr int indeterminateDurationMs = 1200;
    static constexpr int determinateDurationMs = 200;

    explicit TerminalProgressBarView(QWidget* parent = nullptr);

    void update(ProgressReportState state, std::optional<uint8_t> progress);
    void setTint(std::optional<QColor> tint);
    [[nodiscard]] const std::optional<QColor>& tint() const noexcept { return tint_; }
    void applyColors();

    [[nodiscard]] ProgressReportState state() const noexcept { return state_; }
    [[nodiscard]] std::optional<uint8_t> progress() const noexcept { return progress_; }
    // The bar as laid out (animations aside): x, width and height in the view.
    [[nodiscard]] QRectF barRect() const noexcept { return bar_; }
    [[nodiscard]] bool isTrackVisible() const noexcept { return trackVisible_; }
    [[nodiscard]] bool isSliding() const noexcept;
    [[nodiscard]] bool isWidthAnimating() const noexcept;
    [[nodiscard]] QColor barColor() const noexcept { return barColor_; }
    [[nodiscard]] int colorApplications() const noexcept { return colorApplications_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutBar(bool animated);
    void showDeterminate(double percent, bool animated);
    void showIndeterminate();
    void stopSliding();

    ProgressReportState state_ = ProgressReportState::remove;
    std::optional<uint8_t> progress_;
    QRect animatedBounds_;
    std::optional<QColor> tint_;
    QColor barColor_;
    QColor trackColor_;
    bool trackVisible_ = false;
    QRectF bar_;
    double slideOffset_ = 0;     // x of the sliding bar
    double widthAdjustment_ = 0; // additive width animation
    int colorApplications_ = 0;
    QVariantAnimation* slide_ = nullptr;
    QVariantAnimation* widthAnimation_ = nullptr;
};

} // namespace vorlith
