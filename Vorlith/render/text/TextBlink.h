#pragma once

#include "common/MainQueue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vorlith {

class Terminal;

// The blink phase of text with the blink attribute: a 0.7 s timer that flips it and marks the
// rows holding blinking text dirty. It runs only while the view is in a window, the application
// is active, reduce motion is off and such text is on screen. Main thread.
class TextBlink : public std::enable_shared_from_this<TextBlink> {
public:
    static constexpr double interval = 0.7;

    // What the view answers and does.
    struct Environment {
        std::function<bool()> hasWindow;
        std::function<bool()> applicationIsActive;
        std::function<bool()> reduceMotion;
        // The render side's rows with blinking text in the last frame (absolute line indices).
        std::function<std::vector<int64_t>()> renderedBlinkRows;
        std::function<void()> postDirty;
    };

    // terminal: none while the view has none.
    [[nodiscard]] static std::shared_ptr<TextBlink>
    make(std::shared_ptr<Terminal> terminal, std::shared_ptr<corvane::MainQueue> mainQueue, Environment environment);

    [[nodiscard]] bool textBlinkVisible() const noexcept { return visible_; }
    [[nodiscard]] bool timerRunning() const noexcept { return timerGeneration_ != 0; }
    [[nodiscard]] bool observing() const noexcept { return observing_; }

    // Absolute indices of the viewport lines with blinking characters; takes the terminal lock.
    [[nodiscard]] std::vector<int64_t> visibleBlinkRows();
    // Starts, keeps or stops the timer for these rows (none: the visible ones).
    void invalidateTextBlinkRows(const std::optional<std::vector<int64_t>>& rows);
    // Starts following the application's activity and the reduce-motion setting (once).
    void startTextBlinkObservers();
    // Stops blinking and following; the text stays visible. No redraw.
    void stopTextBlink();

    // The host's notifications, acted on only while observing.
    void applicationDidBecomeActive();
    void applicationWillResignActive();
    void accessibilityDisplayOptionsDidChange();

private:
    TextBlink(std::shared_ptr<Terminal> terminal, std::shared_ptr<corvane::MainQueue> mainQueue,
              Environment environment);

    void scheduleTick(uint64_t generation);
    void tick();
    void markRowsDirty(const std::vector<int64_t>& rows);

    std::shared_ptr<Terminal> terminal_;
    std::shared_ptr<corvane::MainQueue> mainQueue_;
    Environment environment_;
    bool visible_ = true;
    uint64_t timerGeneration_ = 0; // 0: no timer
    uint64_t nextGeneration_ = 1;
    bool observing_ = false;
    bool applicationActive_ = false;
};

} // namespace vorlith
