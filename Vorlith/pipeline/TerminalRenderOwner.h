#pragma once

#include "Vorlith/parser/TerminalVisibility.h"
#include "Vorlith/pipeline/FrameTypes.h"
#include "Vorlith/pipeline/SelectionContent.h"
#include "Vorlith/pipeline/SynchronizedOutputWatchdog.h"
#include "Vorlith/pipeline/TerminalSnapshot.h"
#include "Vorlith/pipeline/ViewTerminal.h"
#include "common/Locked.h"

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
    bool needsDisplay = false;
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

// Draws a prepared snapshot; called under the owner's render-state lock, without the terminal lock.
using SnapshotDrawer = std::function<void(const TerminalSnapshot&)>;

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

    // The drawing side; the binding changes only between draws.
    void attachDrawer(SnapshotDrawer drawer);
    void detachDrawer();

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

private:
    struct PendingWatchdogUpdate {
        bool active = false;
        uint64_t generation = 0;
    };

    std::optional<bool> feedWith(const std::function<void(Terminal&)>& parse);

    corvane::Locked<std::shared_ptr<TerminalRenderSession>> session_;
    corvane::Locked<TerminalVisibility> publishedVisibility_{TerminalVisibility::potentiallyVisible};
    std::mutex renderState_;
    SnapshotDrawer drawer_; // under renderState_
    std::shared_ptr<corvane::Locked<std::optional<PendingWatchdogUpdate>>> pendingWatchdogUpdate_;
};

} // namespace vorlith
