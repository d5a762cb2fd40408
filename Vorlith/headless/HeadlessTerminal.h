#pragma once

#include "Vorlith/io/LocalProcess.h"
#include "common/Locked.h"
#include "Vorlith/terminal/Terminal.h"
#include "Vorlith/terminal/snapshot/TerminalContentSnapshot.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {
class SerialQueue;
}

namespace vorlith {

// An RGBA image the terminal handed out (sixel).
struct HeadlessImage {
    std::vector<uint8_t> rgba;
    int64_t width = 0;
    int64_t height = 0;
};

// A child program on a pseudo-terminal whose screen is emulated with no view: the terminal's
// host and the process's consumer in one. Output is parsed into the terminal under its lock;
// replies of the terminal and input from the host go to the process. Starting the child is the
// host's call on process(). Always owned through a shared_ptr (both sides hold it weakly).
class HeadlessTerminal final : public TerminalDelegate,
                               public LocalProcessDelegate,
                               public LocalProcessBorrowedDataDelegate,
                               public std::enable_shared_from_this<HeadlessTerminal> {
public:
    using LaunchFailureHandler = std::function<void(const LocalProcessError&)>;
    using EndHandler = std::function<void(std::optional<int32_t>)>;

    // queue: where process callbacks and deferred input scanning run (none: a new delivery
    // queue). directDelivery: output is parsed on the reader thread and input is scanned on
    // the calling thread.
    static std::shared_ptr<HeadlessTerminal> create(std::shared_ptr<corvane::SerialQueue> queue,
                                                    TerminalOptions options, bool directDelivery,
                                                    LaunchFailureHandler onLaunchFailure, EndHandler onEnd);

    ~HeadlessTerminal() override;
    HeadlessTerminal(const HeadlessTerminal&) = delete;
    HeadlessTerminal& operator=(const HeadlessTerminal&) = delete;

    [[nodiscard]] Terminal& terminal() const noexcept { return *terminal_; }
    [[nodiscard]] std::shared_ptr<LocalProcess> process() { return process_.load(); }
    void setProcess(std::shared_ptr<LocalProcess> process);
    [[nodiscard]] const std::shared_ptr<corvane::SerialQueue>& deliveryQueue() const noexcept { return deliveryQueue_; }
    [[nodiscard]] bool directDelivery() const noexcept { return directDelivery_; }

    // The last directory the program reported (OSC 7). Takes the terminal lock.
    [[nodiscard]] std::optional<std::string> dir();
    // The raster images handed out so far, in arrival order. Takes the terminal lock.
    [[nodiscard]] std::vector<HeadlessImage> images();

    // --- Process side ---
    void processLaunchFailed(const LocalProcessError& error);
    void processTerminated(std::optional<int32_t> exitCode);
    void dataReceived(std::span<const uint8_t> bytes);
    // rows and columns of the terminal, 16 x 16 pixels per cell.
    [[nodiscard]] winsize getWindowSize();

    // --- Host side ---
    // Notes submitted input for the semantic prompt state, then writes the bytes to the child.
    void send(std::span<const uint8_t> data);
    void send(std::string_view text);
    void setVisibility(TerminalVisibility visibility);
    // Taken under the terminal lock.
    [[nodiscard]] TerminalInputStateSnapshot inputStateSnapshot();
    [[nodiscard]] TerminalContentSnapshot contentSnapshot(TerminalContentRegion region, Terminal::BufferKind kind);
    // Both take the terminal lock unless this thread holds it.
    void changeScrollback(std::optional<int64_t> lines);
    void setCellPixelSize(int64_t width, int64_t height);
    void appendImage(std::vector<uint8_t> rgba, int64_t width, int64_t height);

    // LocalProcessDelegate
    void childExited(LocalProcess& source, std::optional<std::int32_t> exitCode) override;
    void launchFailed(LocalProcess& source, const LocalProcessError& error) override;
    void outputReceived(std::vector<std::uint8_t> bytes) override;
    void borrowedOutputReceived(const std::uint8_t* bytes, std::size_t count) override;
    winsize currentWindowSize() override;

    // TerminalDelegate
    void send(Terminal& source, Bytes data) override;
    void hostCurrentDirectoryUpdated(Terminal& source) override;
    void placeRasterImage(Terminal& source, std::vector<uint8_t>& bytes, int64_t width, int64_t height) override;

private:
    struct Token {};

public:
    HeadlessTerminal(Token, std::shared_ptr<corvane::SerialQueue> queue, bool directDelivery,
                     LaunchFailureHandler onLaunchFailure, EndHandler onEnd);

private:
    // Runs body with the terminal lock held, taking it only when this thread does not hold it.
    template <typename Body>
    decltype(auto) underTerminalLock(Body&& body);
    static void scanSubmittedInput(Terminal& terminal, std::span<const uint8_t> bytes);

    std::shared_ptr<Terminal> terminal_;
    corvane::Locked<std::shared_ptr<LocalProcess>> process_;
    LaunchFailureHandler onLaunchFailure_;
    EndHandler onEnd_;
    std::optional<std::string> dir_; // under the terminal lock
    std::shared_ptr<corvane::SerialQueue> deliveryQueue_;
    bool directDelivery_ = false;
    std::recursive_mutex callbackLock_;
    std::shared_ptr<corvane::Locked<std::shared_ptr<Terminal>>> inputRegistrationTerminal_;
    std::vector<HeadlessImage> images_; // under the terminal lock
};

} // namespace vorlith
