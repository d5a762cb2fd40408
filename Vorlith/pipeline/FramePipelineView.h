#pragma once

#include "Vorlith/pipeline/FrameDriver.h"
#include "common/MainQueue.h"
#include "Vorlith/pipeline/RenderLoop.h"
#include "Vorlith/pipeline/TerminalEventQueue.h"
#include "Vorlith/pipeline/TerminalRenderOwner.h"
#include "Vorlith/terminal/TerminalDelegate.h"
#include "common/Locked.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vorlith {

class SearchService;
class SelectionService;

// The view side of the frame pipeline without a display: owns the terminal's render owner,
// frame signal and driver, the render thread and the event queue, and is the terminal's host.
// Output is fed from any thread; what the program asks of the view (title, bell, clipboard,
// size) reaches the handlers on the main queue. Made, ticked and shut down on the main thread.
class FramePipelineView final : public TerminalDelegate, public std::enable_shared_from_this<FramePipelineView> {
public:
    // Every handler runs on the main thread.
    struct Handlers {
        std::function<void(const MainFrameEffects&)> frameApplied;
        std::function<void(const std::string&)> titleChanged;           // latest title wins
        std::function<void(const std::string&)> iconTitleChanged;       // latest wins
        std::function<void(TerminalEvent)> event;                       // bell, buffer switch, ...
        std::function<void(const std::vector<uint8_t>&)> clipboardCopy; // each, in order
        std::function<void(FrameTerminalSize)> sizeRequested;           // latest request wins
        // Bytes for the child; runs on the thread that feeds, with the terminal lock held.
        std::function<void(std::span<const uint8_t>)> send;
    };

    static std::shared_ptr<FramePipelineView> create(std::shared_ptr<corvane::MainQueue> mainQueue,
                                                     TerminalOptions options, Handlers handlers);
    ~FramePipelineView() override;

    [[nodiscard]] TerminalRenderOwner& owner() noexcept { return *owner_; }
    [[nodiscard]] ViewTerminal& terminal() noexcept { return *terminal_; }
    [[nodiscard]] SelectionService& selection() noexcept { return *selection_; }
    [[nodiscard]] SearchService& search() noexcept { return *search_; }
    [[nodiscard]] FrameDriver& driver() noexcept { return *driver_; }
    [[nodiscard]] const std::shared_ptr<FrameDriverSignal>& signal() const noexcept { return signal_; }
    [[nodiscard]] TerminalEventQueue& events() noexcept { return *events_; }
    [[nodiscard]] RenderLoop* renderLoop() noexcept { return renderLoop_.get(); }

    // Any thread: child output (or the host's feed), with the dirty posts around it.
    std::optional<bool> feed(std::span<const uint8_t> bytes);
    std::optional<bool> feed(std::string_view text);

    // --- Main thread ---
    // A frame clock for this view (none: detached).
    void attachTickSource(std::unique_ptr<FrameTickSource> source, bool visible = true);
    // Frames are then prepared on a render thread; without one, on the main thread at each tick.
    void startRenderLoop();
    void stopRenderLoop();
    void setViewState(const FrameViewState& state);
    // The view's size in cells changed.
    void setGridSize(FrameTerminalSize size);
    // Stops the render thread and the driver; the terminal stays readable.
    void shutdown();

    // TerminalDelegate (terminal lock held, feeding thread)
    void setTerminalTitle(Terminal& source, const std::string& title) override;
    void setTerminalIconTitle(Terminal& source, const std::string& title) override;
    std::optional<std::vector<uint8_t>> windowManipulation(Terminal& source,
                                                           const WindowManipulationCommand& command) override;
    void send(Terminal& source, Bytes data) override;
    void bufferActivated(Terminal& source) override;
    void bell(Terminal& source) override;
    void mouseModeChanged(Terminal& source) override;
    void programStatusChanged(Terminal& source, const std::vector<TerminalProgramStatus>& statuses) override;
    void clipboardCopy(Terminal& source, const std::vector<uint8_t>& content) override;

private:
    struct Token {};

public:
    FramePipelineView(Token, std::shared_ptr<corvane::MainQueue> mainQueue, Handlers handlers);

private:
    // Coalesced values: stored under the lock, one main-queue delivery outstanding.
    struct Latest {
        std::optional<std::string> title;
        std::optional<std::string> iconTitle;
        std::optional<FrameTerminalSize> size;
        bool deliveryScheduled = false;
    };

    void tick();
    void applyEffects(const MainFrameEffects& effects);
    void scheduleLatest();
    void deliverLatest();

    std::shared_ptr<corvane::MainQueue> mainQueue_;
    Handlers handlers_;
    std::shared_ptr<ViewTerminal> terminal_;
    std::shared_ptr<SelectionService> selection_;
    std::shared_ptr<SearchService> search_;
    std::unique_ptr<TerminalRenderOwner> owner_;
    std::shared_ptr<FrameDriverSignal> signal_;
    std::shared_ptr<FrameDriver> driver_;
    std::shared_ptr<TerminalEventQueue> events_;
    std::unique_ptr<RenderLoop> renderLoop_;
    FrameViewState viewState_;
    corvane::Locked<Latest> latest_;
    bool shutDown_ = false;
};

} // namespace vorlith
