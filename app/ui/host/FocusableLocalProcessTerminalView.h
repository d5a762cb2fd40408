#pragma once

#include "Vorlith/view/TerminalView.h"
#include "app/features/host/TerminalViewRules.h"
#include "app/features/preview/links/TerminalLinkResolver.h"
#include "app/features/shell/TerminalContextMenu.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QGraphicsOpacityEffect;
class QMenu;
class QKeyEvent;
class QMouseEvent;
class QTimer;
class QWidget;

namespace corvane::ui {

// The terminal view of one tab. It runs no process of its own: its host installs the hooks
// below. Adds to the engine's view the start-up cover, a resize debounce that reports only
// stable grid sizes, copy on select, scrolling while a selection is dragged past an edge,
// dropped files typed as shell words, and the replay flag under which the terminal's answers
// and alerts are suppressed. Output reaches the terminal through a queue fed in main-thread
// steps of at most 256 KiB. Main thread only.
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
    // Shows a text as a Markdown preview (the context menu's preview item); unset does nothing.
    std::function<void(const std::string&)> onPreviewMarkdown{};

    // --- Link activation ---
    static constexpr int linkNoticeMilliseconds = 2400;
    static constexpr int linkNoticeFadeMilliseconds = 250;
    static constexpr int linkNoticeOffset = 14;
    // The tab's directory and whether its shell is remote; unset: no directory, not remote.
    std::function<TerminalLinkContext()> linkContext{};
    // False sends web images to the browser; unset counts as true.
    std::function<bool()> shouldOpenWebImagesInViewer{};
    // Shows a local file in the tab's preview; unset opens it with the desktop instead.
    std::function<void(const std::string& path)> onPreviewFile{};
    // Hands an address to the desktop, and shows an item in the file manager. Unset: the
    // desktop's own handlers (a test records them instead).
    std::function<void(const QUrl&)> openURL{};
    std::function<void(const std::string& path)> revealItem{};
    // A link the engine found under a click: web pages and other schemes open with the
    // desktop, web images are downloaded into the preview, local files previewed or opened,
    // items that could run only shown; failures beep and say why.
    void openRequestedLink(const std::string& text);
    // A Ctrl-click on text the engine did not take as a link: only local files and folders.
    void openCommandClickedWord(QPointF position);
    void openWebImageLink(const QUrl& url);
    // The small notice near the last click that fades after 2.4 s; one at a time.
    void showLinkNotice(const QString& text);
    void hideLinkNotice(bool animated);
    [[nodiscard]] QWidget* linkNotice() const { return linkNoticeView_; }

    // The grid size reaches onStableTerminalResize once it has held for 0.18 s.
    void scheduleStableResize(std::int64_t columns, std::int64_t rows);
    // Recomputes the grid for the current size, then reports it once it holds.
    void reapplyFrameSize();

    // Output replayed from the session's journal: fed with the replay flag set.
    void feedHistorical(std::string_view bytes);
    [[nodiscard]] bool isReplayingHistoricalOutput() const { return replayingFeeds_ > 0; }

    // --- Output queue ---
    static constexpr std::size_t maxFeedBytesPerFlush = 262'144;
    // A view that is not on the screen feeds smaller steps, so that one shown, and input,
    // never wait long behind the output of tabs no one looks at.
    static constexpr std::size_t maxHiddenFeedBytesPerFlush = 4'096;
    // A batch up to this size that finds nothing queued is fed in the call itself.
    static constexpr std::size_t maxImmediateFeedBytes = 4096;
    // The host's look at live output before it is queued: none lets it through, a text replaces
    // it (an empty one swallows it).
    std::function<std::optional<std::string>(std::string_view)> onReceivedProcessData{};
    // After each step that fed queued output to the terminal.
    std::function<void()> onProcessOutputCommitted{};
    // Whether the tab's process runs; none counts as not running.
    std::function<bool()> externalIsRunning{};
    // After the view entered a window or changed size (queued).
    std::function<void()> onReadyForProcessStart{};

    // Queues a batch of the tab's output whose first historicalPrefixLength bytes are replayed
    // history; a small one that finds the queue empty is fed at once. The completion runs once
    // everything queued is fed; a later call's replaces it.
    void feedRuntimeOutput(std::string_view bytes, std::int64_t historicalPrefixLength,
                           std::function<void()> completion = {});
    // Runs `action` right after everything queued so far has been fed to the terminal (and
    // before the step's onProcessOutputCommitted); at once when nothing is queued.
    void afterQueuedOutput(std::function<void()> action);
    // Runs `action` once no more than `bytes` wait to be fed: at once when that holds now, and
    // at the latest when the view goes.
    void whenQueuedOutputAtMost(std::size_t bytes, std::function<void()> action);
    // Output after a gap in the journal may start inside a full-screen program whose switch to
    // the alternate screen was lost: until the next buffer switch the screen mode is unknown,
    // and a switch that lands on the normal screen erases what that program drew there.
    void markReplayScreenModeUnknown();
    [[nodiscard]] bool replayScreenModeUnknown() const { return replayScreenModeUnknown_; }
    [[nodiscard]] std::size_t pendingFeedByteCount() const { return pendingFeedBytes_.size() - feedOffset_; }
    // Feeds the next step of the queue (a hidden view's smaller); a step is queued again while
    // bytes are left.
    void flushPendingOutput();
    [[nodiscard]] bool isProcessRunning() const { return externalIsRunning && externalIsRunning(); }
    // After the process exited and the queued output is fed: when the condition holds and no
    // process runs, resets the terminal's modes for what comes next and calls the completion.
    void scheduleExitReset(std::function<bool()> condition, std::function<void()> completion);
    static const std::string& exitModeReset();
    // In a replay, where an ended process gave way to a new one: the modes reset as at an SSH
    // session's end when `resetModes`, then the line the restart began on.
    void replaySessionRestart(bool resetModes);

    // --- Tool clicks ---
    // The press report of a click at a cell (0-based), followed by the release report when the
    // program's mouse mode reports releases; none when the program takes no mouse reports.
    // Throws Failure<TerminalToolError> for a position the report cannot carry.
    [[nodiscard]] std::optional<std::string> synthesizeMouseClickReport(vorlith::TerminalViewMouseButton button,
                                                                        std::int64_t column, std::int64_t row);
    // While a click is synthesized, one mouse report the view would send is kept instead; true
    // when the bytes were taken.
    bool captureMouseReport(std::string_view bytes);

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

    // --- Context menu and the Edit menu's commands ---
    // The right-click menu for the current selection, built afresh; the caller owns it.
    [[nodiscard]] QMenu* makeContextMenu();
    // Copies the selection to the clipboard; nothing happens (and nothing is sent) without one.
    void copySelection();
    void pasteClipboard();
    // Types the selection as one escaped shell word after a space; beeps when it cannot.
    void typeShellEscapedSelection();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class IMEReturnMonitor;

    void beginSelectionTracking(QMouseEvent* event);
    // Right and middle presses: the program's when it takes the mouse, else the menu or a
    // paste of the primary selection.
    void auxiliaryPress(QMouseEvent* event);
    void performContextMenuItem(const TerminalContextMenuItem& item);
    void autoscrollTick();
    void enqueueOutput(std::string_view bytes, bool historical);
    void scheduleFlush();
    void feedRange(std::string_view range, bool historical);
    void feedPiece(std::string_view bytes, bool historical);
    void bufferActivated(bool alternate);
    void performExitReset(const std::function<bool()>& condition, const std::function<void()>& completion);
    // Back to the normal screen with the modes a new session starts with.
    void resetModesForNextSession();
    void installIMEReturnMonitor();
    void imeKeyPressed(const QKeyEvent& event);
    void notifyReadyForProcessStart();
    [[nodiscard]] TerminalLinkResolver::Result resolveLink(const std::string& text) const;
    void openLocalItem(const TerminalLinkTarget& target);
    void openWithDesktop(const QUrl& url) const;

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

    // Queued output is pendingFeedBytes_ from feedOffset_ on; historical ranges count from there.
    std::string pendingFeedBytes_;
    std::size_t feedOffset_ = 0;
    std::vector<std::pair<std::size_t, std::size_t>> historicalFeedRanges_;
    std::function<void()> externalFeedCompletion_{};
    std::vector<std::function<void()>> pendingOutputDrainActions_;
    // Actions at positions of the queue (counted like the historical ranges); a step ends there.
    std::vector<std::pair<std::size_t, std::function<void()>>> feedMarks_;
    std::vector<std::pair<std::size_t, std::function<void()>>> backlogWaiters_;
    bool feedFlushScheduled_ = false;
    bool collectingFeed_ = false; // the batch being queued is fed at the end of the call
    bool feedingOutput_ = false;  // inside a step of the queue
    bool replayScreenModeUnknown_ = false;
    bool clearOrphanedReplayScreen_ = false;
    std::optional<char> lastParsedRuntimeByte_{};
    std::optional<std::vector<std::string>> capturedMouseReports_{};

    // Link activation.
    bool didRequestOpenLinkDuringMouseUp_ = false;
    bool pressWasDoubleClick_ = false;
    std::optional<QPointF> lastMouseUpLocation_{};
    QWidget* linkNoticeView_ = nullptr;
    QTimer* linkNoticeTimer_ = nullptr;
};

} // namespace corvane::ui
