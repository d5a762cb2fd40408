#pragma once

#include "Vorlith/pipeline/FrameDriver.h"
#include "Vorlith/pipeline/HistoryText.h"
#include "Vorlith/pipeline/TerminalEventQueue.h"
#include "Vorlith/pipeline/TerminalRenderOwner.h"
#include "Vorlith/render/gl/DrawRecords.h"
#include "Vorlith/terminal/Terminal.h"
#include "Vorlith/terminal/TerminalOptions.h"
#include "Vorlith/view/BellPolicy.h"
#include "Vorlith/view/NativeColorCache.h"
#include "Vorlith/view/TerminalInputSender.h"
#include "Vorlith/view/TerminalScroller.h"
#include "Vorlith/view/TerminalViewDelegate.h"
#include "Vorlith/view/TerminalViewDrawer.h"
#include "Vorlith/view/TerminalViewState.h"
#include "Vorlith/terminal/snapshot/TerminalContentSnapshot.h"
#include "common/Locked.h"
#include "common/MainQueue.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QWindow>
#include <QSizeF>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QKeyEvent;
class QTimer;
class QVariantAnimation;

namespace vorlith {

class CaretView;
class KittyClipboardBridge;
class CursorBlinkController;
class GlRenderTarget;
class GlSurfaceFrameRenderer;
class GlTerminalSurface;
class RenderLoop;
class TerminalGlLayerView;
class SearchService;
class SelectionService;
class TerminalDebugView;
class TerminalProgressBarView;
class TerminalViewMouse;
class TerminalViewPasteboard;
class TerminalViewFind;
class TerminalViewLinks;
class TerminalTextInput;
class TerminalViewKeyboard;
class TextBlink;
class TerminalViewTerminalHost;

// Why the GL drawing surface could not be turned on or off.
enum class RenderSurfaceError : uint8_t { deviceUnavailable, rendererBusy, rendererFailed };
[[nodiscard]] const char* renderSurfaceErrorText(RenderSurfaceError error) noexcept;
// The GL surface kind views start with: the layer view unless VORLITH_GL_LAYER is "0" (read once).
[[nodiscard]] bool glLayerSurfaceByDefault();

// Mouse buttons a host may click into the terminal with.
enum class TerminalViewMouseButton : uint8_t { left, middle, right, none, wheelUp, wheelDown, wheelLeft, wheelRight };

// The widget that shows one terminal: owns the Terminal and its render owner, feeds output
// through the feed sender, sends the program's input through the input sender, and reports to
// its host through a TerminalViewDelegate. Main thread only unless a member says otherwise.
class TerminalView : public QWidget {
public:
    struct FontSet {
        QFont normal;
        QFont bold;
        QFont italic;
        QFont boldItalic;
        friend bool operator==(const FontSet&, const FontSet&) = default;
    };
    enum class UIShutdownState : uint8_t { active, stopping, stopped };

    // mainQueue: none uses the Qt event loop. font: none uses the system's fixed font.
    explicit TerminalView(QWidget* parent = nullptr, std::optional<QFont> font = std::nullopt,
                          std::optional<TerminalOptions> options = std::nullopt,
                          std::shared_ptr<corvane::MainQueue> mainQueue = nullptr);
    ~TerminalView() override;

    // --- Host ---
    void setTerminalDelegate(std::weak_ptr<TerminalViewDelegate> delegate);

    // --- Kitty clipboard protocol (main thread) ---
    // Asks the delegate what programs may do with the clipboards and tells the terminal.
    void refreshKittyClipboardCapabilities();
    [[nodiscard]] bool kittyPasteEventPossible(KittyClipboardLocation location);
    [[nodiscard]] std::optional<TerminalClipboardSnapshot> kittyClipboardSnapshot(KittyClipboardLocation location);
    // Offers the clipboard to the program as a paste event; false when that is not possible.
    bool sendKittyPasteEvent(KittyClipboardLocation location);
    // Pastes text with the pasteboard's checks (ESC neutralised; line breaks outside a bracketed
    // paste need the host's confirmation).
    void pasteText(const std::string& text);
    [[nodiscard]] KittyClipboardBridge& kittyClipboardBridge();
    // The delegate's answer, else the clipboard's own (the terminal's requests end here).
    [[nodiscard]] std::vector<std::string> kittyAvailableMimeTypes(KittyClipboardLocation location);
    // Data, or unavailable when the clipboard has no such type; the delegate may answer denied or busy.
    [[nodiscard]] KittyClipboardReadResult kittyReadClipboard(KittyClipboardLocation location,
                                                              const std::string& mimeType);
    KittyClipboardWriteResult kittyWriteClipboard(KittyClipboardLocation location,
                                                  const KittyClipboardWriteContent& content);
    [[nodiscard]] std::shared_ptr<TerminalViewDelegate> terminalDelegate() const { return delegate_.lock(); }
    [[nodiscard]] const std::shared_ptr<TerminalInputSender>& inputSender() const noexcept { return inputSender_; }
    [[nodiscard]] const std::shared_ptr<TerminalFeedSender>& feedSender() const noexcept { return feedSender_; }
    [[nodiscard]] ViewTerminal& terminal() noexcept { return *terminal_; }
    [[nodiscard]] TerminalRenderOwner& renderOwner() noexcept { return *renderOwner_; }
    [[nodiscard]] FrameDriver* frameDriver() noexcept { return frameDriver_.get(); }
    [[nodiscard]] const std::shared_ptr<corvane::MainQueue>& mainQueue() const noexcept { return mainQueue_; }

    // --- Set-up and options ---
    void setupTerminal(double width, double height);
    [[nodiscard]] bool fontSmoothing() const noexcept { return fontSmoothing_; }
    void setFontSmoothing(bool on) noexcept { fontSmoothing_ = on; }
    [[nodiscard]] double lineSpacing() const noexcept { return lineSpacing_; }
    void setLineSpacing(double spacing);
    [[nodiscard]] QFont font() const { return fontSet_.normal; }
    void setFont(const QFont& font);
    [[nodiscard]] const FontSet& fontSet() const noexcept { return fontSet_; }
    bool backspaceSendsControlH = false;
    bool cursorBlinkResetsOnInput = true;
    [[nodiscard]] bool backspaceKeySendsControlH();
    [[nodiscard]] bool enableOsc8Hyperlinks();
    void setEnableOsc8Hyperlinks(bool enabled);
    void setCursorStyle(CursorStyle style);
    // The program changed the cursor style: the caret takes it.
    void cursorStyleChanged(CursorStyle style);
    [[nodiscard]] Ansi256PaletteStrategy ansi256PaletteStrategy();
    void setAnsi256PaletteStrategy(Ansi256PaletteStrategy strategy);
    [[nodiscard]] int64_t maximumBidiParagraphRows();
    void setMaximumBidiParagraphRows(int64_t rows);
    // Window operations from programs (resize requests); off by default.
    bool allowWindowOperations = false;

    // --- Geometry ---
    [[nodiscard]] std::optional<QSizeF> cellDimension() const noexcept { return cellDimension_; }
    [[nodiscard]] double backingScale() const;
    [[nodiscard]] QSizeF computeCellDimension();
    void applyFontMetrics();
    void resize(int64_t cols, int64_t rows);
    bool processSizeChange(QSizeF newSize);
    // Keeps the terminal at cols x rows whatever the view's size, so that output written for a
    // terminal of that size lands as it was written; size changes of the view wait meanwhile.
    // releaseGrid gives the terminal the view's grid again (the lines reflow), at once when the
    // view is shown, else when it is.
    void holdGrid(int64_t cols, int64_t rows);
    void releaseGrid();
    [[nodiscard]] bool isGridHeld() const noexcept { return gridHeld_; }
    bool remeasureCellDimensionIfBackingScaleChanged();
    void publishPendingSize(QSizeF size);
    void publishCrossThreadState();
    void applyNativeBackgroundToWindow();
    [[nodiscard]] TerminalViewCrossThreadState crossThreadState();
    // The caret's rectangle in the view (y down), empty while no cursor is shown.
    [[nodiscard]] QRectF caretFrame() const noexcept { return caretFrame_; }

    // --- Senders (any thread) ---
    void sendBytes(std::span<const uint8_t> bytes);
    void sendText(std::string_view text);
    void feedBytes(std::span<const uint8_t> bytes);
    void feed(std::string_view text);
    // Output replayed from a journal, fed on this thread: drawn, but nothing in it is answered
    // and no clipboard request in it starts.
    void feedReplayed(std::string_view text);

    // --- Frames ---
    void frameTick();
    FrameViewState captureFrameViewState();
    FrameRequest takeFrameRequest(const FrameViewState& viewState);
    void applyFrameEffects(const MainFrameEffects& effects);
    void updateCaret(const std::optional<SnapshotCursor>& cursor, int64_t rowCount);
    void requestFrame();
    // The frame events posted so far, taken now rather than on a later turn: output fed
    // outside a frame (a key's echo) is drawn in this call when the driver would tick at once.
    void deliverPendingFrameEvents();
    void refreshSnapshotNow();
    // Draws the current snapshot into an image of the view's size (what the screen shows).
    [[nodiscard]] QImage captureFrame();
    void setDrawer(std::unique_ptr<TerminalViewDrawer> drawer);
    // --- Drawing surface: the CPU path in the view's own paint, or GL in a surface widget ---
    // Nothing on success; an error leaves the view drawing as before. Off by default.
    std::optional<RenderSurfaceError> setGlRenderingEnabled(bool enabled);
    [[nodiscard]] bool isGlRendererActive() const noexcept { return glSurface_ || glLayerView_; }
    [[nodiscard]] GlTerminalSurface* glSurface() const noexcept { return glSurface_; }
    // Which GL surface is made: the layer view whose frames a render thread draws (the default;
    // VORLITH_GL_LAYER=0 picks the GL widget drawn when it paints). A change while GL is on
    // rebuilds the surface; its errors are returned.
    [[nodiscard]] bool usesGlLayerSurface() const noexcept { return usesGlLayerSurface_; }
    std::optional<RenderSurfaceError> setUsesGlLayerSurface(bool layer);
    [[nodiscard]] TerminalGlLayerView* glLayerView() const noexcept { return glLayerView_; }
    [[nodiscard]] GlRenderTarget* glRenderTarget() const noexcept;
    // A render thread draws this view's frames.
    [[nodiscard]] bool usesRenderLoop();
    // Draws one GL frame of the current terminal state now, on the main thread (a render thread
    // waits meanwhile). Nothing while no GL renderer is bound.
    void drawGlFrameNow();
    // The view now lives in window: a new surface and renderer for it (the old ones stay while
    // the old renderer is busy; a failure falls back to the CPU path).
    void rebindRenderSurface(QWidget* window);
    // The window the current GL surface was built for.
    [[nodiscard]] QWidget* glBoundWindow() const noexcept { return glBoundWindow_; }
    // Handed to the renderer with every frame.
    [[nodiscard]] MetalBufferingMode glBufferingMode() const noexcept { return glBufferingMode_; }
    void setGlBufferingMode(MetalBufferingMode mode) noexcept { glBufferingMode_ = mode; }
    // The GL surfaces' scale: the override when set, else the window's (or screen's) backing scale.
    [[nodiscard]] std::optional<double> glScaleFactorOverride() const noexcept { return glScaleFactorOverride_; }
    void setGlScaleFactorOverride(std::optional<double> scale);
    [[nodiscard]] double glRenderingScaleFactor() const;
    // The last reason the GL path fell back to the CPU path (empty: none).
    [[nodiscard]] const std::string& lastRenderSurfaceFailure() const noexcept { return lastSurfaceFailure_; }
    // What a draw of the current frame needs besides the snapshot (drawing surfaces).
    [[nodiscard]] TerminalDrawContext drawContextForSurface() const { return drawContext(); }
    [[nodiscard]] TerminalViewDiagnostics diagnosticsSnapshot();
    void resetDiagnostics();
    bool notifyUpdateChanges = false;

    // --- Host API ---
    [[nodiscard]] FrameTerminalSize dimensions();
    [[nodiscard]] std::vector<std::string> lineTexts(int64_t start, int64_t count);
    [[nodiscard]] TerminalViewStateSnapshot viewStateSnapshot();
    [[nodiscard]] std::optional<TerminalInputStateSnapshot> inputStateSnapshot();
    [[nodiscard]] std::optional<TerminalContentSnapshot> contentSnapshot(int64_t historyRows, bool viewport,
                                                                         Terminal::BufferKind kind);
    [[nodiscard]] int64_t kittyKeyboardFlags();
    [[nodiscard]] std::optional<std::vector<uint8_t>> bufferContentsData(Terminal::BufferKind kind,
                                                                         TextEncoding encoding);
    // The buffer's UTF-8 text as bufferContentsData gives it, made again only where rows changed
    // since the last call (empty without a session).
    [[nodiscard]] std::string bufferContentsText(Terminal::BufferKind kind);
    // The active buffer's last rows, as HistoryText::tail gives them (empty without a session).
    [[nodiscard]] HistoryText::Tail bufferContentsTail(std::size_t minimumBytes, int64_t maximumRows);
    [[nodiscard]] std::optional<int64_t> previousPromptRow();
    [[nodiscard]] std::optional<int64_t> nextPromptRow();
    [[nodiscard]] bool hasRetainedInlineGraphics();
    void setColorScheme(TerminalColorScheme scheme, bool report);
    void reportColorScheme();
    [[nodiscard]] std::shared_ptr<TerminalOscObservation> observeOscEvents(TerminalOscEventDispatcher::Handler handler);
    void prepareForSessionExit();
    // Called at every buffer activation, on the thread that parses output (the feeding thread), with
    // whether the alternate buffer is active; none removes it.
    void setBufferActivationObserver(std::function<void(bool alternate)> observer);
    void softReset();
    void fullReset();

    // --- Scrolling ---
    [[nodiscard]] bool canScroll();
    [[nodiscard]] double scrollThumbsize();
    [[nodiscard]] double scrollPosition();
    [[nodiscard]] bool userScrolling() const noexcept { return userScrolling_; }
    void scrollToPosition(double position);
    void scrollTo(int64_t row, bool notifyAccessibility);
    void pageUp();
    void pageDown();
    void scrollUp(int64_t lines);
    void scrollDown(int64_t lines);
    void changeScrollback(std::optional<int64_t> lines);
    void clearScrollback();
    void ensureCaretIsVisible();

    // --- Key senders ---
    void sendKeyUp();
    void sendKeyDown();
    void sendKeyHome();
    void sendKeyEnd();
    void sendHorizontalKey(bool left);
    void sendKeyLeft() { sendHorizontalKey(true); }
    void sendKeyRight() { sendHorizontalKey(false); }
    void sendMouseEvent(TerminalViewMouseButton button, bool released, bool motion, bool shift, bool option,
                        bool control, int64_t col, int64_t row, std::optional<int64_t> pixelX = std::nullopt,
                        std::optional<int64_t> pixelY = std::nullopt);
    BidiHostPolicy bidiHostPolicy = BidiHostPolicy::respectTerminal;

    // --- Mouse, wheel and pasteboards ---
    [[nodiscard]] TerminalViewMouse& mouse() noexcept { return *mouse_; }
    [[nodiscard]] TerminalViewPasteboard& pasteboard() noexcept { return *pasteboard_; }
    // The wheel's distance multiplier; never below 0.05.
    [[nodiscard]] double scrollSensitivity() const noexcept { return scrollSensitivity_; }
    void setScrollSensitivity(double value);
    // Whether a key with Command held goes to the program; none: the keyboard handling decides.
    std::function<bool(const QKeyEvent&)> shouldSendCommandKeyToTerminal;
    // The system's fixed-pitch font.
    void useDefaultFont();

    // --- Program status ---
    [[nodiscard]] std::vector<TerminalProgramStatus> programStatuses();
    void clearProgramStatus(const std::string& id);
    void programStatusProcessExited();

    // --- Bell and progress ---
    [[nodiscard]] BellStyle bellStyle() const noexcept { return bellStyle_; }
    void setBellStyle(BellStyle style);
    [[nodiscard]] BellPolicy& bellPolicy() noexcept { return bellPolicy_; }
    [[nodiscard]] bool isVisualBellShowing() const noexcept { return visualBellShowing_; }
    [[nodiscard]] TerminalProgressBarView* progressBarView() const noexcept { return progressBar_; }
    // Seconds a progress report stays without news; none keeps it.
    std::optional<double> progressReportTimeout = 15;
    void applyProgressReport(const ProgressReport& report);

    // --- Colours ---
    [[nodiscard]] std::optional<QColor> nativeForegroundColor() const { return nativeFg_; }
    [[nodiscard]] std::optional<QColor> nativeBackgroundColor() const { return nativeBg_; }
    void setNativeForegroundColor(const QColor& color);
    void setNativeBackgroundColor(const QColor& color);
    // A program changed the terminal's default colour (OSC 10/11).
    void setNativeForegroundColorFromTerminal(const Color& color);
    void setNativeBackgroundColorFromTerminal(const Color& color);
    // The host's 16 base colours; any other count keeps the palette but still redraws.
    void installColors(const std::vector<Color>& colors);
    [[nodiscard]] bool cursorColorIsDefault() const noexcept { return cursorColorIsDefault_; }
    // The native colour of a cell colour; bold lifts palette colours 0-6 while bright colours are
    // used. The caller holds the terminal lock (checked).
    [[nodiscard]] QColor resolveNativeColor(const Attribute::Color& color, bool isForeground, bool isBold,
                                            bool brightColors);
    [[nodiscard]] const NativeColorCache& nativeColorCache() const noexcept { return nativeColorCache_; }

    // --- Colour options (each redraws when it changes) ---
    [[nodiscard]] bool useBrightColors() const noexcept { return colorOptions_.useBrightColors; }
    void setUseBrightColors(bool on);
    [[nodiscard]] bool collapseBrightColorsToBase() const noexcept { return colorOptions_.collapseBrightColorsToBase; }
    void setCollapseBrightColorsToBase(bool on);
    [[nodiscard]] double minimumContrastRatio() const noexcept { return colorOptions_.minimumContrastRatio; }
    void setMinimumContrastRatio(double ratio);
    [[nodiscard]] bool translucentCellBackgrounds() const noexcept { return colorOptions_.translucentCellBackgrounds; }
    void setTranslucentCellBackgrounds(bool on);
    [[nodiscard]] double nativeBackgroundAlpha() const { return nativeBg_ ? nativeBg_->alphaF() : 1.0; }
    void setNativeBackgroundAlpha(double alpha);
    [[nodiscard]] bool customBlockGlyphs() const noexcept { return colorOptions_.customBlockGlyphs; }
    void setCustomBlockGlyphs(bool on);
    [[nodiscard]] bool antiAliasCustomBlockGlyphs() const noexcept { return antiAliasCustomBlockGlyphs_; }
    void setAntiAliasCustomBlockGlyphs(bool on);
    [[nodiscard]] const std::shared_ptr<const TerminalGlyphFallbackProvider>& glyphFallbackProvider() const noexcept
    {
        return glyphFallbackProvider_;
    }
    void setGlyphFallbackProvider(std::shared_ptr<const TerminalGlyphFallbackProvider> provider);
    [[nodiscard]] QColor selectedTextBackgroundColor() const { return selectedTextBackgroundColor_; }
    void setSelectedTextBackgroundColor(const QColor& color);
    // None: selected text keeps its own colour, held to the minimum contrast against the
    // selection's fill.
    [[nodiscard]] std::optional<QColor> selectedTextForegroundColor() const { return selectedTextForegroundColor_; }
    void setSelectedTextForegroundColor(std::optional<QColor> color);
    [[nodiscard]] std::optional<QColor> linkColor() const { return linkColor_; }
    void setLinkColor(std::optional<QColor> color);
    [[nodiscard]] std::optional<QColor> linkUnderlineColor() const { return linkUnderlineColor_; }
    void setLinkUnderlineColor(std::optional<QColor> color);
    [[nodiscard]] QColor caretColor() const;
    void setCaretColor(const QColor& color);
    [[nodiscard]] std::optional<QColor> caretTextColor() const;
    void setCaretTextColor(std::optional<QColor> color);
    [[nodiscard]] std::optional<QColor> progressBarTint() const;
    void setProgressBarTint(std::optional<QColor> tint);
    void setBidiHostPolicy(BidiHostPolicy policy);
    // Marks every visible row for redrawing and asks for a frame.
    void fullRedraw();

    // --- Selection for hosts (each takes the terminal lock) ---
    [[nodiscard]] bool selectionActive();
    [[nodiscard]] std::optional<std::string> getSelection();
    void selectAll();
    void selectNone();
    [[nodiscard]] SemanticPromptClickBehavior semanticPromptClickBehavior();
    void setSemanticPromptClickBehavior(SemanticPromptClickBehavior behavior);

    // --- Caret and text blink ---
    [[nodiscard]] CaretView* caretView() const noexcept { return caretView_; }
    [[nodiscard]] bool textBlinkVisible() const;
    [[nodiscard]] TextBlink& textBlink() noexcept { return *textBlink_; }
    // The system's reduce-motion setting as the view sees it (hosts set it from the desktop's).
    static void setReduceMotion(bool on);
    [[nodiscard]] static bool reduceMotion();

    // --- Scrollers ---
    [[nodiscard]] ScrollerStyle scrollerStyle() const noexcept { return scrollerStyle_; }
    void setScrollerStyle(ScrollerStyle style);
    [[nodiscard]] TerminalScroller* scroller() const noexcept { return scroller_; }
    [[nodiscard]] OverlayScrollerIndicator* overlayScrollerIndicator() const noexcept { return overlayIndicator_; }
    void configureScroller();
    void setScrollerState(bool enabled, double position, double proportion);
    void flashOverlayScroller();
    void hideOverlayScroller(bool animated);
    [[nodiscard]] bool overlayScrollerHideScheduled() const;
    [[nodiscard]] int64_t overlayScrollerFadeGeneration() const noexcept { return overlayScrollerFadeGeneration_; }
    // The width the grid may use of a view this wide.
    [[nodiscard]] double terminalContentSize(QSizeF size) const;
    [[nodiscard]] double reservedScrollerWidth() const;
    // The view's size for the terminal's current columns and rows (empty before the cell is known).
    [[nodiscard]] QRectF getOptimalFrameSize();

    // --- Focus ---
    // The view is focused and its window is the active one (a view without a window counts focused).
    [[nodiscard]] bool viewHasFocus() const;
    void setViewHasFocus(bool focused);
    void updateTerminalFocus();
    void installKeyWindowObservers();
    void removeKeyWindowObservers();

    // --- Debug view ---
    [[nodiscard]] TerminalDebugView* debugView() const noexcept { return debugView_; }
    void setDebugView(TerminalDebugView* view) { debugView_ = view; }

    // --- Links and find ---
    [[nodiscard]] TerminalViewLinks& links() const noexcept { return *links_; }
    [[nodiscard]] TerminalViewFind& find() const noexcept { return *find_; }

    // --- Shutdown ---
    [[nodiscard]] UIShutdownState uiShutdownState() const noexcept { return uiShutdownState_; }
    // Stops timers, observers and frames; true once stopped (false: try again later).
    bool stopUserInterface();

    // --- Keyboard and input methods ---
    [[nodiscard]] TerminalViewKeyboard& keyboard() noexcept { return *keyboard_; }
    [[nodiscard]] TerminalTextInput& textInput() noexcept { return *textInput_; }
    [[nodiscard]] QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    // Main thread: the grid size changed (after the delegate heard of it).
    std::function<void(int64_t, int64_t)> sizeObserver;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class TerminalViewTerminalHost;
    friend class TerminalViewMouse;
    friend class TerminalViewPasteboard;
    friend class TerminalViewFind;
    friend class TerminalViewLinks;

    void setup();
    void makeFrameDriver();
    void installInputSender();
    void installFeedSender();
    void installProgressBar();
    void noteUserInput();
    void deliverToDelegate(std::span<const uint8_t> chunk);
    void handleTerminalEvent(TerminalEvent event);
    void deliverBell();
    void applyCoalescedNotices();
    void notifySizeChanged(int64_t cols, int64_t rows);
    void applyResizeRequest(FrameTerminalSize size);
    void sendReply(std::span<const uint8_t> bytes);
    void sendUserEvent(std::span<const uint8_t> bytes);
    void displayPreparedFrame(const PreparedFrame& frame);
    // Shown again: a frame at once; its effects follow in a later turn.
    void requestFrameAfterUnhide();
    void drawFrameOnUnhide(MainFrameEffects effects);
    [[nodiscard]] CellPixelSize cellPixelSize() const;
    // Resizes the grid to cols x rows; the caller holds the terminal lock.
    void resizeGridLocked(int64_t cols, int64_t rows, CellPixelSize cell);
    [[nodiscard]] double contentWidth(double width) const { return terminalContentSize(QSizeF(width, 0)); }
    void scrollUserUpdate(Terminal& terminal, int64_t top);
    [[nodiscard]] std::shared_ptr<TerminalRenderSession> session() { return renderOwner_->session(); }
    void sendCursorKey(uint8_t normalFinal);
    TerminalDrawContext drawContext() const;
    void installCaretAndBlink();
    void layoutScroller();
    void scrollerStyleDidChange(ScrollerStyle old);
    void setOverlayScrollerTracking(bool tracking);
    void scrollerActivated(int action);
    void colorsChanged();
    void updateCaretRenderData(const SnapshotCursor& cursor);
    bool removeGlSurface();
    void fallBackToCpuPath(const std::string& error);
    std::optional<RenderSurfaceError> makeGlLayer();
    // A layer view of this size with its renderer (not yet attached); null with the reason.
    TerminalGlLayerView* buildGlLayer(QSizeF size, std::shared_ptr<GlSurfaceFrameRenderer>& renderer,
                                      std::string& error);
    void installGlLayer(TerminalGlLayerView* layer, std::shared_ptr<GlSurfaceFrameRenderer> renderer);
    // The reason when the new surface could not be made.
    std::optional<std::string> replaceRenderSurface(QWidget* window);
    void drawGlFrameHoldingLoop();
    bool removeGlLayer();
    void startRenderLoopIfSupported();
    void stopRenderLoop();
    bool renderOnRenderLoop(const FrameViewState& viewState);
    void applyRenderedFrame(const MainFrameEffects& effects);

    std::shared_ptr<corvane::MainQueue> mainQueue_;
    std::weak_ptr<TerminalViewDelegate> delegate_;
    std::shared_ptr<TerminalViewTerminalHost> host_;
    std::shared_ptr<TerminalRenderOwner> renderOwner_;
    HistoryText historyText_; // under the terminal's lock
    HistoryText historyTail_; // under the terminal's lock
    std::shared_ptr<FrameDriverSignal> frameSignal_;
    std::shared_ptr<FrameDriver> frameDriver_;
    std::shared_ptr<TerminalEventQueue> eventQueue_;
    std::shared_ptr<TerminalInputSender> inputSender_;
    std::shared_ptr<TerminalFeedSender> feedSender_;
    std::shared_ptr<ViewTerminal> terminal_;
    std::shared_ptr<SelectionService> selection_;
    std::shared_ptr<SearchService> search_;
    std::unique_ptr<TerminalViewDrawer> drawer_;
    TerminalOptions startupOptions_;
    FontSet fontSet_;
    std::optional<QSizeF> cellDimension_;
    double cellDimensionBackingScale_ = 1;
    bool gridHeld_ = false;
    bool fontSmoothing_ = true;
    double lineSpacing_ = 1.0;
    QRectF caretFrame_;
    bool caretShown_ = false;
    bool userScrolling_ = false;
    SnapshotSelectionState accessibilitySelection_;
    std::optional<QColor> nativeFg_;
    std::optional<QColor> nativeBg_;
    // Set while the view writes its native colour into the terminal (terminal lock held).
    bool settingNativeFg_ = false;
    bool settingNativeBg_ = false;
    NativeColorCache nativeColorCache_;
    QColor selectedTextBackgroundColor_ = QColor(0, 166, 178);
    std::optional<QColor> selectedTextForegroundColor_ = QColor(0, 0, 0);
    BellStyle bellStyle_ = BellStyle::sound;
    BellPolicy bellPolicy_;
    bool visualBellShowing_ = false;
    QTimer* visualBellTimer_ = nullptr;
    TerminalProgressBarView* progressBar_ = nullptr;
    QTimer* progressReportTimer_ = nullptr;
    UIShutdownState uiShutdownState_ = UIShutdownState::active;
    std::unique_ptr<TerminalViewMouse> mouse_;
    std::unique_ptr<TerminalViewPasteboard> pasteboard_;
    double scrollSensitivity_ = 1;
    TerminalViewLinks* links_ = nullptr;
    TerminalViewFind* find_ = nullptr;
    std::unique_ptr<TerminalViewKeyboard> keyboard_;
    std::unique_ptr<TerminalTextInput> textInput_;
    TextColorOptions colorOptions_;
    bool antiAliasCustomBlockGlyphs_ = false;
    std::shared_ptr<const TerminalGlyphFallbackProvider> glyphFallbackProvider_;
    std::optional<QColor> linkColor_;
    std::optional<QColor> linkUnderlineColor_;
    CaretView* caretView_ = nullptr;
    std::shared_ptr<TextBlink> textBlink_;
    ScrollerStyle scrollerStyle_ = ScrollerStyle::overlay;
    TerminalScroller* scroller_ = nullptr;
    OverlayScrollerIndicator* overlayIndicator_ = nullptr;
    QTimer* overlayScrollerHideTimer_ = nullptr;
    QVariantAnimation* overlayScrollerFade_ = nullptr;
    int64_t overlayScrollerFadeGeneration_ = 0;
    int64_t scrollerLines_ = 0; // the normal buffer's lines at the last scroller update
    bool overlayScrollerIsTracking_ = false;
    bool hasFocus_ = false;
    bool keyWindowObserved_ = false;
    bool reportedFocus_ = true;
    bool cursorColorIsDefault_ = true;
    QPointer<QWindow> observedWindow_; // what the terminal last reported (it starts focused)
    TerminalDebugView* debugView_ = nullptr;
    GlTerminalSurface* glSurface_ = nullptr;
    // The layer surface, its renderer and blink timer, and the render thread drawing them.
    TerminalGlLayerView* glLayerView_ = nullptr;
    std::shared_ptr<GlSurfaceFrameRenderer> glLayerRenderer_;
    std::shared_ptr<CursorBlinkController> glCursorBlink_;
    corvane::Locked<std::shared_ptr<RenderLoop>> renderLoopStorage_;
    bool usesGlLayerSurface_ = glLayerSurfaceByDefault();
    QPointer<QWidget> glBoundWindow_;
    MetalBufferingMode glBufferingMode_ = MetalBufferingMode::perRowPersistent;
    std::optional<double> glScaleFactorOverride_;
    std::unique_ptr<KittyClipboardBridge> kittyClipboardBridge_;
    std::string lastSurfaceFailure_;
};

} // namespace vorlith
