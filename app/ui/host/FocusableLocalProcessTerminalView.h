#pragma once

#include "Vorlith/view/TerminalView.h"
#include "app/features/host/TerminalViewRules.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QGraphicsOpacityEffect;
class QMouseEvent;
class QTimer;
class QWidget;

namespace corvane::ui {

// The terminal view of one tab. It runs no process of its own: its host installs the hooks
// below. Adds to the engine's view the start-up cover, a resize debounce that reports only
// stable grid sizes, copy on select, scrolling while a selection is dragged past an edge,
// dropped files typed as shell words, and the replay flag under which the terminal's answers
// and alerts are suppressed. Main thread only.
class FocusableLocalProcessTerminalView final : public vorlith::TerminalView {
public:
    static constexpr int stableResizeMilliseconds = 180;
    static constexpr int selectionAutoscrollMilliseconds = 80;
    static constexpr int coverFadeMilliseconds = 120;
    static constexpr int coverHideCheckMilliseconds = 140;

    explicit FocusableLocalProcessTerminalView(std::optional<vorlith::TerminalOptions> options = std::nullopt);
    ~FocusableLocalProcessTerminalView() override;

    // Hooks of the host; each is optional.
    std::function<void(std::int64_t columns, std::int64_t rows)> onStableTerminalResize{};
    std::function<bool()> shouldCopyOnSelect{};
    std::function<void()> onNeedsFocus{};

    // The grid size reaches onStableTerminalResize once it has held for 0.18 s.
    void scheduleStableResize(std::int64_t columns, std::int64_t rows);

    // Output replayed from the session's journal: fed with the replay flag set.
    void feedHistorical(std::string_view bytes);
    [[nodiscard]] bool isReplayingHistoricalOutput() const { return replayingFeeds_ > 0; }

    // The opaque cover over the terminal while the shell starts.
    void showStartupCover(const QColor& color);
    void setStartupCoverColor(const QColor& color);
    // Fades the cover out; a cover shown again during the fade stays.
    void hideStartupCover();
    [[nodiscard]] bool isStartupCoverShown() const;

    // Focus unless automatic focus is suppressed (a keyboard overlay has the keyboard).
    bool suppressesAutomaticFocus = false;
    void focusTerminalIfAllowed();

    // The scrollback last applied by the host, which only stores it here.
    std::optional<std::int64_t> appliedScrollbackLines{};

    // Dropped file paths as the shell words typed for them (none: nothing usable).
    [[nodiscard]] static std::optional<std::string> droppedPathsText(const std::vector<std::string>& paths);

    void stopSelectionAutoscroll();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void autoscrollTick();

    QWidget* cover_ = nullptr;
    QGraphicsOpacityEffect* coverOpacity_ = nullptr;
    QTimer* resizeTimer_ = nullptr;
    QTimer* autoscrollTimer_ = nullptr;
    std::int64_t pendingColumns_ = 0;
    std::int64_t pendingRows_ = 0;
    int replayingFeeds_ = 0;
    bool trackingSelection_ = false;
    std::optional<std::string> selectionAtPress_{};
    std::optional<TerminalSelectionAutoscroll> autoscroll_{};
    std::unique_ptr<QMouseEvent> lastDrag_{};
};

} // namespace corvane::ui
