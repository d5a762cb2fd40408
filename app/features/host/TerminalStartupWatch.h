#pragma once

#include <optional>
#include <string_view>

namespace corvane {

// The start-up watch of a local tab: the cover stays over the terminal until the shell's first
// prompt has settled; a prompt drawn twice gets a form feed so the shell redraws it. Plain
// state on the caller's clock (seconds of a monotonic clock); the caller polls when told.
class TerminalStartupWatch {
public:
    static constexpr double firstPollDelay = 0.12;
    static constexpr double pollInterval = 0.1;
    static constexpr double hardDeadline = 3;
    static constexpr double quietPeriod = 0.2;
    static constexpr double settleTime = 0.45;
    static constexpr int maximumRedraws = 3;
    static constexpr char formFeed = '\x0C';

    // What a poll asks of the caller.
    struct Step {
        bool sendFormFeed = false;
        // Poll again after this many seconds; none: the watch has ended (lift the cover).
        std::optional<double> pollAfter{};
    };

    // Starts (or restarts) the watch; the first poll is due after firstPollDelay.
    void begin(double now);
    // Ends the watch; later polls do nothing.
    void end() { ended_ = true; }
    [[nodiscard]] bool isRunning() const { return !ended_; }
    // Output arrived or the view was resized.
    void noteActivity(double now);

    [[nodiscard]] Step poll(double now, bool inputWasSent, bool processRunning, std::string_view screenText);

    [[nodiscard]] int redrawCount() const { return redrawCount_; }

    // The same prompt line on two rows, or two prompt-looking lines among the first eight.
    [[nodiscard]] static bool screenShowsDuplicatedPrompt(std::string_view screenText);

private:
    bool ended_ = true;
    double deadline_ = 0;
    double lastActivity_ = 0;
    double firstContent_ = 0;
    int redrawCount_ = 0;
};

} // namespace corvane
