#pragma once

#include "Vorlith/parser/TerminalVisibility.h"
#include "Vorlith/pipeline/FrameTypes.h"
#include "Vorlith/pipeline/SelectionContent.h"
#include "Vorlith/pipeline/SynchronizedOutputWatchdog.h"
#include "Vorlith/pipeline/TerminalFrameRenderer.h"
#include "Vorlith/pipeline/TerminalSnapshot.h"
#include "Vorlith/pipeline/ViewTerminal.h"
#include "common/Locked.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorlith {

class SearchService;
class SelectionService;

// One screen row as the view reads it for accessibility and input handling.
struct TerminalVisibleRowSnapshot {
    int64_t row = 0; // screen row
    std::string text;
    bool isWrapped = false;
    BidiPresentationState bidiState;
    std::vector<int> cellWidths; // one per column: 1, 2, or 0 for a spacer
    friend bool operator==(const TerminalVisibleRowSnapshot&, const TerminalVisibleRowSnapshot&) = default;
};

// What the view asks of its terminal in one go, read under one lock.
struct TerminalViewStateSnapshot {
    FrameTerminalSize dimensions;
    Position cursor; // screen-relative
    int64_t viewportRow = 0;
    bool bracketedPasteMode = false;
    BidiPresentationState currentBidiState = BidiPresentationState::defaultState();
    bool bidiArrowKeySwap = false;
    CursorStyle cursorStyle = CursorStyle::blinkBlock;
    Ansi256PaletteStrategy ansi256PaletteStrategy = Ansi256PaletteStrategy::base16Lab;
    std::vector<TerminalVisibleRowSnapshot> visibleRows;
    friend bool operator==(const TerminalViewStateSnapshot&, const TerminalViewStateSnapshot&) = default;
};

// Hand-over between the main thread (view state, one-shot requests) and the thread that
// prepares frames.
class TerminalRenderMailbox {
public:
    struct State {
        std::optional<FrameViewState> latestViewState;
        std::optional<FrameTerminalSize> pendingSize;
        bool suppressAccessibility = false;
        std::vector<int64_t> blinkRows;
        bool updateScroller = false;
    };
    corvane::Locked<State> state;
};

struct FrameRequest {
    FrameViewState viewState;
    std::optional<FrameTerminalSize> pendingSize;
    bool notifyAccessibility = true;
    bool updateScroller = false;
};

struct PreparedFrame {
    MainFrameEffects mainEffects;
    std::optional<FrameRect> region;
    bool needsDisplay = false; // a renderer was bound when the preparation began
    std::optional<SnapshotCursor> cursor;
    int64_t cursorRowCount = 0;
};

// Never changed after creation; readers keep their own reference for one operation.
struct TerminalRenderSession {
    std::shared_ptr<ViewTerminal> terminal;
    std::shared_ptr<SelectionService> selection;
    std::shared_ptr<SearchService> search;
    std::shared_ptr<TerminalSnapshot> snapshot;
};

// The one way every thread reaches a view's terminal: feeds output under the terminal lock,
// keeps selection and search consistent, passes synchronized-output changes to the watchdog
// after the lock is released, and prepares frames from the session's snapshot.
// Lock order: render state, then the terminal lock, then the small cells.
class TerminalRenderOwner {
public:
    TerminalRenderOwner();
    ~TerminalRenderOwner();
    TerminalRenderOwner(const TerminalRenderOwner&) = delete;
    TerminalRenderOwner& operator=(const TerminalRenderOwner&) = delete;

    // Installs a session with a fresh snapshot. selection and search may be null.
    void attach(std::shared_ptr<ViewTerminal> terminal, std::shared_ptr<SelectionService> selection,
                std::shared_ptr<SearchService> search);
    [[nodiscard]] std::shared_ptr<TerminalRenderSession> session() { return session_.load(); }

    // Each returns the terminal's synchronized-output state afterwards, none without a session.
    std::optional<bool> feed(std::span<const uint8_t> bytes);
    std::optional<bool> feedText(std::string_view text);
    std::optional<bool> feedBorrowedBytes(const uint8_t* bytes, size_t count);
    // Output replayed from a journal: drawn, but neither answered nor asked about.
    std::optional<bool> feedReplayed(std::span<const uint8_t> bytes);
    // Bytes the view sent to the child (semantic input bookkeeping).
    void noteSentInput(std::span<const uint8_t> bytes);

    [[nodiscard]] FrameTerminalSize dimensions();
    [[nodiscard]] std::vector<std::string> lineTexts(int64_t lower, int64_t upper);
    [[nodiscard]] TerminalViewStateSnapshot viewStateSnapshot();
    // The nearest line holding a prompt above (previous) or below the viewport top; none on
    // the alternate screen.
    [[nodiscard]] std::optional<int64_t> adjacentPromptRow(bool previous);
    void setVisibility(TerminalVisibility visibility);
    // Settings; each marks the whole screen dirty where it changes drawing. Nothing without a session.
    [[nodiscard]] Ansi256PaletteStrategy ansi256PaletteStrategy();
    void setAnsi256PaletteStrategy(Ansi256PaletteStrategy strategy);
    void setMaximumBidiParagraphRows(int64_t rows);
    void setColorScheme(TerminalColorScheme scheme, bool report);
    void reportColorScheme();

    // The drawing side (main thread, never holding the terminal lock: checked). Replacing or
    // removing a renderer first waits for its frame in flight, at most rendererBusyTimeout;
    // false when it stayed busy, and the old binding stays. needsExternalDraw: the surface does
    // not draw by itself, so prepared frames are drawn on the render thread.
    bool attachRenderer(std::shared_ptr<TerminalFrameRenderer> renderer, bool needsExternalDraw);
    bool detachRenderer();
    // Main thread, for a surface that draws by itself: refreshes the snapshot (bidi resolved at
    // once) and hands it to the renderer; true when a frame is ready to draw. After drawing,
    // the caller drops it with clearPreparedSnapshot().
    bool refreshForExternalDraw(const FrameViewState& viewState);
    void clearPreparedSnapshot();
    // Main thread: the bound renderer draws its prepared frame now, under the render-state lock.
    // False without a renderer.
    bool drawPreparedFrameNow();
    // The bound renderer's finished frames; 0 without one.
    [[nodiscard]] int64_t completedRenderCount();
    [[nodiscard]] std::shared_ptr<TerminalFrameRenderer> renderer();

    // Render thread: takes the mailbox's request, prepares and draws. None: no frame.
    std::optional<MainFrameEffects> renderFrame();
    // Render thread or main thread.
    std::optional<PreparedFrame> prepareFrame(const FrameRequest& request);
    // Runs body with the session's snapshot under the render-state lock (no terminal lock).
    void withSnapshot(const std::function<void(const TerminalSnapshot&)>& body);

    [[nodiscard]] static double scrollPosition(Terminal& terminal);
    [[nodiscard]] static ScrollerState scrollerState(Terminal& terminal);

    TerminalRenderMailbox mailbox;
    SynchronizedOutputWatchdog synchronizedOutputWatchdog;
    std::chrono::milliseconds rendererBusyTimeout{5000};

private:
    struct PendingWatchdogUpdate {
        bool active = false;
        uint64_t generation = 0;
    };

    std::optional<bool> feedWith(const std::function<void(Terminal&)>& parse);
    // Under renderState_: waits until the bound renderer has no frame in flight.
    bool waitForRendererIdle();
    void checkNotHoldingTerminalLock(const char* operation);

    corvane::Locked<std::shared_ptr<TerminalRenderSession>> session_;
    corvane::Locked<TerminalVisibility> publishedVisibility_{TerminalVisibility::potentiallyVisible};
    std::mutex renderState_;
    std::shared_ptr<TerminalFrameRenderer> renderer_; // under renderState_
    bool needsExternalDraw_ = false;                  // under renderState_
    std::shared_ptr<corvane::Locked<std::optional<PendingWatchdogUpdate>>> pendingWatchdogUpdate_;
};

} // namespace vorlith
