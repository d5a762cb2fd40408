#pragma once

#include "Vorlith/buffer/Attribute.h"
#include "Vorlith/buffer/Buffer.h"
#include "Vorlith/buffer/CellArena.h"
#include "Vorlith/parser/CsiFunctions.h"
#include "Vorlith/parser/CsiParameters.h"
#include "Vorlith/buffer/PackedCell.h"
#include "Vorlith/buffer/SemanticTypes.h"
#include "Vorlith/base/TerminalLock.h"
#include "Vorlith/parser/EscapeSequenceParser.h"
#include "Vorlith/parser/Line.h"
#include "Vorlith/parser/CC.h"
#include "Vorlith/parser/ParserHandler.h"
#include "Vorlith/parser/TerminalPixelGeometry.h"
#include "Vorlith/parser/TerminalVisibility.h"
#include "Vorlith/terminal/CursorStyle.h"
#include "Vorlith/terminal/osc/OscEventDispatcher.h"
#include "Vorlith/buffer/Color.h"
#include "Vorlith/terminal/osc/ProgressReport.h"
#include "Vorlith/terminal/TerminalDelegate.h"
#include "Vorlith/terminal/TerminalOptions.h"
#include "Vorlith/terminal/TerminalProgramStatus.h"
#include "Vorlith/terminal/TerminalProtocols.h"
#include "Vorlith/terminal/TerminalSelectionHost.h"
#include "Vorlith/terminal/TextEncoding.h"
#include "Vorlith/terminal/snapshot/TerminalRenderSnapshot.h"
#include "Vorlith/terminal/TerminalTimerQueue.h"
#include "Vorlith/terminal/screen/TerminalRasterImage.h"
#include "Vorlith/terminal/query/WindowManipulationCommand.h"
// OSC families: payload parsers, hyperlinks, link lookup.
#include "Vorlith/base/TinyAtom.h"
#include "Vorlith/terminal/input/LinkMatch.h"
#include "Vorlith/terminal/osc/OscPayloadParsers.h"
// Semantic prompts and input-line clicks.
#include "Vorlith/terminal/input/SemanticPromptClick.h"

#include <algorithm>
#include <any>
#include <array>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include <variant>
#include <initializer_list>
#include <functional>

namespace vorlith {

struct TerminalContentRegion;
struct TerminalInternals; // test-only access to private state
struct TerminalContentSnapshot;
struct TerminalInputStateSnapshot;

// Progressive keyboard flags of one screen and their push stack.
struct KeyboardModeState {
    int64_t flags = 0;
    std::vector<int64_t> stack;
};

struct SynchronizedOutputWatchdogCounters {
    int64_t armed = 0;
    int64_t rearmed = 0;
    int64_t cancelled = 0;
    int64_t fired = 0;
};

// Synchronized output (2026): whether an update is open and the watchdog that ends it.
struct TerminalSynchronizedOutput {
    double synchronizedOutputTimeoutSeconds = 1.0;
    bool synchronizedOutputActive = false;
    uint64_t synchronizedOutputGeneration = 0; // a timeout of an older generation is stale
    bool synchronizedOutputWatchdogDirty = false;
    SynchronizedOutputWatchdogCounters synchronizedOutputWatchdogCounters;
};

// Window and icon titles, their push stacks and the title modes (XTSMTITLE, XTRMTITLE).
struct TerminalTitles {
    std::string terminalTitle;
    std::string iconTitle;
    std::vector<std::string> terminalTitleStack;
    std::vector<std::string> terminalIconStack;
    bool xtermTitleSetUtf = false;
    bool xtermTitleSetHex = false;
    bool xtermTitleQueryUtf = false;
    bool xtermTitleQueryHex = false;
};

// Screen rows changed since the host last took them; a range is empty while its start is past its end.
struct TerminalRefreshRanges {
    int64_t refreshStart = INT64_MAX;
    int64_t refreshEnd = -1;
    int64_t scrollInvariantRefreshStart = INT64_MAX;
    int64_t scrollInvariantRefreshEnd = -1;
};

// Bytes of a UTF-8 sequence cut off at the end of the last print run.
struct ReadingBuffer {
    std::vector<uint8_t> putbackBuffer;
};

// One registered selection; the terminal does not own it.
struct SelectionSlot {
    RegisteredSelection* service = nullptr;
};

// The payload atoms (hyperlinks) this terminal holds, and when to collect unreferenced ones.
struct PayloadState {
    std::vector<uint64_t> held = std::vector<uint64_t>(1024, 0); // a bit per atom code
    int64_t count = 0;
    std::vector<std::optional<std::string>> linkPayloads;
    std::vector<uint16_t> linkCodes;
    int64_t collectAtCount = 1024;
    int64_t linksUntilCollectRetry = 0;
};

// Settings remembered only so that they can be reported back.
struct ReportedOnlyState {
    std::set<int64_t> decModes;
    int64_t attributeChangeExtent = 0;
};

// The OSC 8 link applied to printed cells.
struct ActiveHyperlink {
    enum class Kind : uint8_t { pending, resolved, unavailable };
    Kind kind = Kind::unavailable;
    std::string pendingPayload; // pending
    uint16_t atom = 0;          // resolved
};

// The terminal's modes. The editing part is what the buffers read while printing.
struct TerminalModes : EditingModes {
    bool applicationKeypad = false;         // DECKPAM, DECNKM
    bool applicationCursor = false;         // DECCKM
    bool sendFocus = false;                 // 1004
    bool bidiArrowKeySwap = false;          // 1243
    bool keyboardActionMode = false;        // KAM
    bool sendReceiveMode = true;            // SRM
    bool backarrowKeyMode = false;          // DECBKM
    bool bracketedPasteMode = false;        // 2004
    bool alternateScrollMode = true;        // 1007
    bool reverseColors = false;             // DECSCNM
    bool cursorHidden = false;              // DECTCEM reset
    bool originMode = false;                // DECOM
    bool reverseWraparound = false;         // 45
    bool reverseWraparoundExtended = false; // 1045
    bool cursorBlink = false;               // 12
    bool allow80To132 = false;              // 40
    bool noClearOnColumnChange = false;     // DECNCSM
    bool lineFeedMode = false;              // LNM
    bool smoothScroll = false;              // DECSCLM
};

enum class MouseProtocolEncoding : uint8_t { x10, utf8, sgr, urxvt, sgrPixel };
enum class MouseMode : uint8_t { off, x10, vt200, buttonEventTracking, anyEvent };

// Mouse reporting (9, 1000-1003, 1005/1006/1015/1016), pointer pressure and prompt clicks.
struct TerminalMouse {
    MouseProtocolEncoding mouseProtocol = MouseProtocolEncoding::x10;
    MouseMode mouseMode = MouseMode::off;
    int64_t pressureStage = 0;
    float pressure = 0;
    std::optional<Position> primaryPointerPressLocation;
    bool mouseShiftCapture = false; // XTSHIFTESCAPE
    SemanticPromptClickBehavior semanticPromptClickBehavior = SemanticPromptClickBehavior::enabled();
};

// Progressive keyboard flags, one set per screen.
struct TerminalKeyboard {
    KeyboardModeState keyboardModeNormal;
    KeyboardModeState keyboardModeAlt;
};

// The colour palette: installed, default and current ANSI colours, the colour scheme and its
// reports (2031), and the guards against re-entering a default-colour setter.
struct TerminalPalette {
    bool colorSchemeUpdatesEnabled = false;
    TerminalColorScheme colorScheme = TerminalColorScheme::dark;
    std::vector<Color> installedColors;
    std::vector<Color> defaultAnsiColors;
    std::vector<Color> ansiColors;
    bool settingFgColor = false;
    bool settingBgColor = false;
    bool settingCursorColor = false;
};

// The emulator state of one screen pair. Every member is read and written only by a thread
// that holds terminalLock; delegate calls are made with it held.
//
// Handlers are grouped by family, one source file each (screen/TerminalPrint.cpp, screen/TerminalCursor.cpp,
// screen/TerminalScroll.cpp, ...); the parser reaches them through the dispatchers in
// TerminalDispatch.cpp.
class Terminal : public ParserHandler, public BufferTerminal, public SelectionHost {
public:
    using ProgressReport = vorlith::ProgressReport;
    using ProgressReportState = vorlith::ProgressReportState;
    using WindowManipulationCommand = vorlith::WindowManipulationCommand;
    using CharsetMap = Buffer::Charset;

    enum class CharacterProtectionMode : uint8_t { off, dec, iso };
    enum class TerminalConformance : uint8_t { vt100, vt200, vt300, vt400, vt500 };
    using MouseProtocolEncoding = vorlith::MouseProtocolEncoding;
    using MouseMode = vorlith::MouseMode;
    enum class SemanticScanState : uint8_t { ground, escape, csi, ss3 };
    enum class BidiStateProperty : uint8_t { supportMode, autodetectDirection, fallbackDirection, boxMirroring };

    Terminal(std::weak_ptr<TerminalDelegate> delegate, TerminalOptions options);
    ~Terminal() override;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    friend struct TerminalInternals;

    // --- Feeding (caller holds terminalLock) ---
    void feedBytes(std::span<const uint8_t> bytes);
    void feedText(std::string_view text);
    // The bytes [start, end) of storage.
    void feedSlice(std::span<const uint8_t> storage, int64_t start, int64_t end);
    // Closes a parse pass opened by raising parseDepth; delivers what the pass held back.
    void endParse();

    // Scrolled notification; nothing here. Called once per outermost parse pass.
    virtual void notifyScrolled() {}
    // The screen changed outside any parse pass (an animation's timer stepped a shown frame);
    // nothing here. Called with the terminal lock held; must only store or post.
    virtual void notifyRedrawOutsideParse() {}
    // Synchronized-output change (active, generation); the base arms its own timeout.
    virtual void updateSynchronizedOutputWatchdog(bool active, uint64_t generation);

    // --- Small accessors ---
    [[nodiscard]] Buffer& buffer() noexcept { return *_buffer; }
    [[nodiscard]] const Buffer& buffer() const noexcept { return *_buffer; }
    [[nodiscard]] bool isAlternateBufferActive() const noexcept { return _buffer == altBuffer; }
    [[nodiscard]] int64_t cols() const noexcept { return _cols; }
    [[nodiscard]] int64_t rows() const noexcept { return _rows; }
    [[nodiscard]] const TerminalOptions& options() const noexcept { return _options; }
    [[nodiscard]] std::shared_ptr<TerminalDelegate> delegate() const { return tdel.lock(); }
    void setDelegate(std::weak_ptr<TerminalDelegate> delegate) { tdel = std::move(delegate); }
    // The protocols above the terminal (sixel, kitty keyboard and clipboard); see TerminalProtocols.h.
    [[nodiscard]] const std::shared_ptr<TerminalProtocols>& protocols() const noexcept { return protocols_; }
    void setProtocols(std::shared_ptr<TerminalProtocols> protocols) { protocols_ = std::move(protocols); }
    [[nodiscard]] std::optional<Color> paletteColor(uint64_t index) const;

    // --- Screen access and buffer switching (screen/TerminalScreen.cpp) ---
    [[nodiscard]] std::pair<int64_t, int64_t> getDims() const noexcept { return {_cols, _rows}; }
    // The line at a screen (viewport) row; null outside the screen.
    [[nodiscard]] BufferLine* screenLine(int64_t row);
    // The line at a row that does not move as output scrolls (linesTop + ring index); null when gone.
    [[nodiscard]] BufferLine* scrollInvariantLine(int64_t row);
    // An empty CharData outside the screen.
    [[nodiscard]] CharData charData(int64_t col, int64_t row);
    [[nodiscard]] std::optional<std::string> character(int64_t col, int64_t row);
    [[nodiscard]] std::optional<std::string> cellText(int64_t col, int64_t row);
    void activateNormalBuffer(bool clearAlternate);
    void activateAltBuffer(const std::optional<Attribute>& fillAttribute);
    void syncNormalBufferSize();
    void resizeBuffers(int64_t columns, int64_t rows);
    // A fresh normal buffer (full reset); whoever held the old one must fetch it again.
    void makeNormalBuffer();
    void setInsertMode(bool on);
    void setCharacterProtection(bool on);
    void breakWideCharactersAtMargins(int64_t lineIndex);
    // The same for every line from `first` to `last` (absolute): done before only the margin
    // columns of those lines move, so no half of a wide character is carried or left behind.
    void breakWideCharactersAtMargins(int64_t first, int64_t last);
    void markSemanticInputSubmitted();

    // --- Refresh ranges ---
    // Widens the refresh ranges to include screen row `row`.
    void markRowDirty(int64_t row) noexcept
    {
        const int64_t absolute = row + _buffer->yDisp();
        if (absolute >= 0) {
            refreshRanges.scrollInvariantRefreshStart = std::min(refreshRanges.scrollInvariantRefreshStart, absolute);
            refreshRanges.scrollInvariantRefreshEnd = std::max(refreshRanges.scrollInvariantRefreshEnd, absolute);
        }
        if (row >= 0) {
            refreshRanges.refreshStart = std::min(refreshRanges.refreshStart, row);
            refreshRanges.refreshEnd = std::max(refreshRanges.refreshEnd, row);
        }
    }
    // The whole screen changed.
    void markScreenDirty() noexcept;

    // --- Colours (setters notify the host; see Terminal.cpp) ---
    [[nodiscard]] const Color& foregroundColor() const noexcept { return _foregroundColor; }
    [[nodiscard]] const Color& backgroundColor() const noexcept { return _backgroundColor; }
    [[nodiscard]] const std::optional<Color>& cursorColor() const noexcept { return _cursorColor; }
    void setForegroundColor(const Color& color);
    void setBackgroundColor(const Color& color);
    void setCursorColor(const std::optional<Color>& color);
    void rebuildAnsiPalette(bool notify);

    // Makes attribute current (SGR, cursor restore): interns it and derives the erase cells.
    void setCurrentAttribute(const Attribute& attribute);
    // One "Info: " line in the system log unless silentLog is on.
    void logInfo(const std::string& line) const;

    // --- Resets ---
    // full = false: apply the options' size and reset the modes, keeping the screens.
    void resetToInitialState(bool full);
    // RIS after the parser reset: the full reset keeping the size and the cursor's visibility.
    void completeFullReset();
    // Mode 2026 off (only when on): reports the change to the host and the watchdog.
    void endSynchronizedOutput();

    // --- Parser actions (TerminalDispatch.cpp) ---
    void print(const uint8_t* bytes, size_t count) override;
    void execute(uint8_t code) override;
    void escDispatch(std::span<const uint8_t> intermediates, uint8_t finalByte) override;
    void csiDispatch(uint8_t finalByte, CsiParameters parameters, std::span<const uint8_t> intermediates) override;
    void oscDispatch(int64_t code, std::span<const uint8_t> argument, uint8_t terminator,
                     EscapeSequenceParser& parser) override;
    std::shared_ptr<DcsHandler> dcsHandlerFor(std::span<const uint8_t> intermediates, uint8_t finalByte,
                                              CsiParameters parameters, EscapeSequenceParser& parser) override;
    void apcDispatch(uint8_t selector, std::span<const uint8_t> rest) override;
    [[nodiscard]] bool silentLog() const override { return _silentLog; }
    void setSilentLog(bool silent) noexcept { _silentLog = silent; }
    void clearPutbackBuffer() override { readingBuffer.putbackBuffer.clear(); }

    // Ring rows rewritten by the buffer's line list.
    void updateRange(int64_t row) override;
    // Printing wrapped on the bottom row of the active buffer's scroll region.
    void scrollUp(bool isWrapped) override { scrollUp(*_buffer, isWrapped); }

    // --- Printing (screen/TerminalPrint.cpp, TerminalBufferPrint.cpp) ---
    // A print run into the given buffer (the active one).
    void print(const uint8_t* bytes, int64_t count, Buffer& buffer);
    void printUnicode(const uint8_t* bytes, int64_t count, Buffer& buffer, std::optional<uint32_t> lastScalar);
    struct CellLocation {
        int64_t row = 0; // absolute
        int64_t column = 0;
    };
    // The nearest non-spacer cell left of the cursor on its line; none at column 0.
    [[nodiscard]] std::optional<CellLocation> previousCell(Buffer& buffer);
    // Leaves the joined scalars in scalars (their storage is reused).
    [[nodiscard]] bool conditionalJoin(PackedCell previous, const CellArena& arena, uint32_t scalar,
                                       std::vector<uint32_t>& scalars) const;

    // --- Cursor motion and C0 controls (screen/TerminalCursor.cpp) ---
    void restrictCursor(bool limitToLastColumn = true);
    void setCursor(int64_t col, int64_t row);
    void lineFeed(Buffer& buffer);
    void carriageReturn();
    void backspace();
    void tabSet();
    void cursorForward(int64_t n);
    void cursorBackward(int64_t n);
    void reverseWrapBackward(int64_t n);
    void cursorUp(const CsiParameters& parameters);
    void cursorDown(const CsiParameters& parameters);
    void cursorCharAbsolute(const CsiParameters& parameters);
    void cursorPosition(CsiParameters parameters);
    void charPosAbsolute(const CsiParameters& parameters);
    void charPosRelative(const CsiParameters& parameters);
    void linePosAbsolute(const CsiParameters& parameters);
    void linePosRelative(const CsiParameters& parameters);
    void horizontalVerticalPosition(const CsiParameters& parameters);
    void tabClear(const CsiParameters& parameters);
    // DECSC / DECRC; both do nothing for a non-empty parameter view.
    void saveCursor(const CsiParameters& parameters);
    void restoreCursor(const CsiParameters& parameters);

    // Joins the cursor line to the active prompt group after a line feed that moved.
    void semanticLineFeedContinuation(Buffer& buffer, bool moved);

    // --- Graphic rendition (screen/TerminalGraphicRendition.cpp) ---
    struct ExtendedColor {
        std::optional<Attribute::Color> color;
        int64_t consumed = 0;
    };
    void selectGraphicRendition(CsiParameters parameters);
    // The colour after 38, 48 or 58 starting at parameter start.
    [[nodiscard]] ExtendedColor parseExtendedColor(int64_t start, bool colonForm, const CsiParameters& parameters,
                                                   uint64_t colonMask) const;
    void pushGraphicRendition(const CsiParameters& parameters);
    void updateEraseCells(uint16_t currentId);
    // The same for the current attribute's key, which SGR has at hand.
    void updateEraseCells(const InternedAttributeKey& current, uint16_t currentId);
    void resetCurrentAttribute();
    void resetBidiPresentation();
    // "[1, 2]": the parameters as the log lines show them.
    [[nodiscard]] static std::string parameterText(const CsiParameters& parameters);

    // --- Modes (TerminalModes.cpp) ---
    void setAnsiModes(const CsiParameters& parameters, bool set);    // SM, RM
    void setPrivateModes(const CsiParameters& parameters, bool set); // DECSET, DECRST
    // A savable DEC mode; false when the mode is not one of them.
    bool setSavableMode(int64_t mode, bool enabled);
    [[nodiscard]] std::optional<bool> savableModeValue(int64_t mode) const;
    void applyBidiStateToParagraph(const std::set<BidiStateProperty>& properties);
    // DECCOLM: 80 or 132 columns when allowed, margins reset, cursor home, screen cleared.
    void setColumnMode(int64_t columns);
    void setMouseMode(MouseMode mode);
    void beginSynchronizedOutput();
    void designateCharset(int64_t n, const std::optional<CharsetMap>& map);
    void sendFocusReport();
    void sendVisibilityReport();
    // One reply: prefix, the UTF-8 text and suffix as one piece; nothing without a host.
    void sendResponse(std::span<const uint8_t> prefix, std::string_view text, std::span<const uint8_t> suffix);
    // ESC [ or, with 8-bit controls, 0x9B.
    [[nodiscard]] std::vector<uint8_t> controlSequenceIntroducer() const;

    // --- Resize and scrollback (TerminalResize.cpp) ---
    // The grid becomes at least 2 x 1; keepPixelGeometry keeps the known cell size.
    void resize(int64_t cols, int64_t rows, int64_t cellWidth = 0, int64_t cellHeight = 0,
                bool keepPixelGeometry = true);
    void setCellPixelSize(int64_t width, int64_t height);
    // CSI 48 ; rows ; cols ; height ; width t (DECSET 2048).
    void sendInBandSizeReport();
    void clearScrollback();
    void changeScrollback(std::optional<int64_t> lines);

    // --- Window operations and titles (query/TerminalWindow.cpp) ---
    void windowManipulation(const CsiParameters& parameters); // XTWINOPS
    void setTitleModes(const CsiParameters& parameters);      // XTSMTITLE
    void resetTitleModes(const CsiParameters& parameters);    // XTRMTITLE

    // --- Replies (query/TerminalReplies.cpp) ---
    void deviceStatus(const CsiParameters& parameters);              // DSR
    void privateDeviceStatus(const CsiParameters& parameters);       // DECDSR
    void deviceAttributes(const CsiParameters& parameters);          // primary DA, DECID
    void secondaryDeviceAttributes(const CsiParameters& parameters); // CSI > c
    void reportVersion(const CsiParameters& parameters);             // XTVERSION
    void reportColorScheme();
    // "Vorlith version-commit+build:" from the printable ASCII of each part.
    [[nodiscard]] static std::string versionName(const std::optional<std::string>& version,
                                                 const std::optional<std::string>& commit,
                                                 const std::optional<std::string>& build);
    // The fixed environment of a child started without one (see base/ChildEnvironment.h).
    [[nodiscard]] static std::vector<std::string> childEnvironment(std::optional<std::string> termName, bool trueColor);

    // --- Soft reset, cursor style and margins (screen/TerminalMargins.cpp) ---
    void softReset();
    void setCursorStyle(CursorStyle style);
    void selectCursorStyle(const CsiParameters& parameters);   // DECSCUSR
    void setTopBottomMargins(const CsiParameters& parameters); // DECSTBM
    void setLeftRightMargins(const CsiParameters& parameters); // DECSLRM
    // Semantic prompt state of both buffers back to idle; with clearVisibleMarks the screen rows lose their marks.
    void resetSemanticState(bool clearVisibleMarks);
    // SI, SO, LS2, LS3: G-set n becomes the active translation.
    void invokeCharset(int64_t n);
    // SCS: ESC ( F and the other designators.
    void selectCharacterSet(uint8_t intermediate, uint8_t finalByte);

    // --- Line and character editing (screen/TerminalEditing.cpp) ---
    void insertChars(const CsiParameters& parameters);
    void deleteChars(const CsiParameters& parameters);
    void eraseChars(const CsiParameters& parameters);
    void repeatPrecedingCharacter(const CsiParameters& parameters);
    void insertLines(const CsiParameters& parameters);
    void deleteLines(const CsiParameters& parameters);
    void scrollUpLines(const CsiParameters& parameters);
    void deleteColumns(const CsiParameters& parameters);
    // Clears the wrap flag of line first, of line second when given, and of the line below regionBottom.
    void unwrapEditedLines(int64_t first, std::optional<int64_t> second, int64_t regionBottom);

    // --- Rectangular erase (screen/TerminalRectangleErase.cpp) ---
    struct Rectangle {
        int64_t top = 0; // 0-based screen coordinates, inclusive
        int64_t left = 0;
        int64_t bottom = 0;
        int64_t right = 0;
    };
    // Pt;Pl;Pb;Pr from parameter first on; none when the rectangle is empty.
    [[nodiscard]] std::optional<Rectangle> rectangleFromParameters(const CsiParameters& parameters,
                                                                   int64_t first) const;
    void eraseRectangle(const CsiParameters& parameters); // DECERA
    void selectiveEraseRectangle(const CsiParameters& parameters);
    // Writes cell at column; a column past the line writes its last cell, as every rectangle
    // function does.
    static void writeRectangleCell(BufferLine& line, int64_t column, PackedCell cell);

    // --- Column scrolling (screen/TerminalColumnScroll.cpp) ---
    void backOrForwardIndex(bool back);
    // Inserts (shifting right) or deletes one cell at column in every row of the region.
    void scrollColumns(bool insert, int64_t column);

    // --- Reading text back (screen/TerminalText.cpp) ---
    enum class BufferKind : uint8_t { active, normal, alt };
    // An absolute row's text over [startCol, endCol) (endCol -1: the row's end), trailing
    // blanks trimmed, spacers skipped, NUL as space.
    [[nodiscard]] static std::string rowText(Buffer& buffer, int64_t row, int64_t startCol, int64_t endCol);
    // The text of a range of absolute rows with the row and column each piece came from.
    [[nodiscard]] static std::vector<Line> getLines(int64_t startCol, int64_t startRow, int64_t endCol, int64_t endRow,
                                                    Buffer& buffer);
    [[nodiscard]] std::string getText(Position start, Position end);
    // Every line of a buffer, scrollback included, one line feed after each.
    [[nodiscard]] std::vector<uint8_t> bufferData(BufferKind kind, TextEncoding encoding);
    [[nodiscard]] static std::optional<std::string> characterAt(const BufferLine& line, int64_t column);
    [[nodiscard]] static std::string textOfColumns(const BufferLine& line, int64_t start, int64_t end);
    [[nodiscard]] static int64_t firstNonBlankColumn(const BufferLine& line, int64_t limit);

    // --- Erasing (screen/TerminalErase.cpp) ---
    // ED and EL; DECSED and DECSEL with selective.
    void eraseInDisplay(const CsiParameters& parameters, bool selective);
    void eraseInLine(const CsiParameters& parameters, bool selective);
    // Erases the unprotected cells of columns [start, end) of a screen row.
    void selectiveEraseRange(int64_t row, int64_t start, int64_t end);
    // Blanks a screen row with the erase cell, unwrapped, single width, with the bidi state given.
    void resetRow(int64_t row, bool dropImages, std::optional<BidiPresentationState> bidiState);

    // --- Scrolling (screen/TerminalScroll.cpp) ---
    void scrollUp(Buffer& buffer, bool isWrapped);
    void scrollRegionUpRotating(Buffer& buffer, int64_t topRow, int64_t bottomRow, bool isWrapped);
    void scrollUpGeneral(Buffer& buffer, int64_t topRow, int64_t bottomRow, bool isWrapped);
    void index();
    void reverseIndex();
    void scrollDown(const CsiParameters& parameters);
    // After lines moved inside the scroll region: lines there no longer continue unrelated text.
    void unwrapRegionEdges(bool scrolledDown, int64_t count);
    void unwrapRows(int64_t first, int64_t second, bool skipSecond, int64_t last);

    // --- Registered selections (TerminalSelections.cpp) ---
    [[nodiscard]] TerminalLock& selectionLock() noexcept override { return terminalLock; }
    void registerSelection(RegisteredSelection& selection) override;
    void unregisterSelection(RegisteredSelection& selection) override;
    void selectionActivityChanged(bool active) override { activeSelectionCount += active ? 1 : -1; }
    void reportSelectionChanged() override;
    // Deactivates the active selections that touch rows [startRow, endRow] (buffer rows) and,
    // for one-row selections, columns [startColumn, endColumn].
    void clearSelectionsIntersecting(int64_t startRow, int64_t endRow, int64_t startColumn, int64_t endColumn);
    // The lines of rows [top, bottom] moved up by `lines` (down when negative): every registered
    // selection follows its text or is cleared when it leaves the region.
    void adjustSelectionsForScroll(int64_t top, int64_t bottom, int64_t lines);

    // --- Reply path beside sendResponse(prefix, text, suffix) (query/TerminalReplyPath.cpp) ---
    // Every reply is handed whole to the delegate's send; nothing happens without a delegate.
    using ResponseValue = std::variant<std::vector<uint8_t>, std::string, uint8_t>;
    void sendResponse(std::string_view text);
    void sendResponse(std::span<const uint8_t> bytes);
    void sendResponse(std::span<const uint8_t> prefix, std::string_view text);
    void sendResponse(std::span<const uint8_t> prefix, std::span<const uint8_t> bytes);
    void sendResponse(std::initializer_list<ResponseValue> values);
    // C1 introducers of replies in the form cc selects: ESC pairs, or single 8-bit bytes.
    [[nodiscard]] std::span<const uint8_t> csiBytes() const noexcept;
    [[nodiscard]] std::span<const uint8_t> oscBytes() const noexcept;
    [[nodiscard]] std::span<const uint8_t> dcsBytes() const noexcept;
    [[nodiscard]] std::span<const uint8_t> stBytes() const noexcept;

    // --- Rectangle checksum and presentation direction (screen/TerminalRectangleAndDirection.cpp) ---
    void requestChecksumRectangularArea(const CsiParameters& parameters); // DECRQCRA
    void selectPresentationDirection(const CsiParameters& parameters);    // SPD
    void selectCharacterPath(const CsiParameters& parameters);            // SCP
    void setFallbackDirection(BidiDirection direction);

    // --- Keyboard flags, focus and visibility (input/TerminalInputReports.cpp) ---
    // CSI < = > ? u: the progressive keyboard flags of the active screen.
    void popKittyKeyboardFlags(const CsiParameters& parameters);  // CSI < u
    void setKittyKeyboardFlags(const CsiParameters& parameters);  // CSI = u
    void pushKittyKeyboardFlags(const CsiParameters& parameters); // CSI > u
    void reportKittyKeyboardFlags();                              // CSI ? u
    [[nodiscard]] int64_t kittyKeyboardFlags() const noexcept;
    static constexpr size_t maximumKeyboardModeStackDepth = 16;
    void setFocused(bool focused);
    void setVisibility(TerminalVisibility visibility);
    // The caller holds terminalLock; returns primaryPointerPressLocation for stage 2.
    std::optional<Position> setPressure(int64_t stage, float pressure);
    void setOptions(TerminalOptions options) { _options = std::move(options); }
    void setEnableOsc8Hyperlinks(bool enabled);
    // A host handler that replaces the built-in handling of one OSC code.
    void registerOscHandler(int64_t code, std::function<void(std::span<const uint8_t>)> handler);
    // Watches every dispatched OSC without replacing its handling; dropping the token ends it.
    [[nodiscard]] std::shared_ptr<TerminalOscObservation> observeOsc(TerminalOscEventDispatcher::Handler handler);

    // --- Mode queries and saved private modes (query/TerminalModeQueries.cpp) ---
    void requestMode(const CsiParameters& parameters, bool isPrivate);
    void savePrivateModes(const CsiParameters& parameters);    // XTSAVE
    void restorePrivateModes(const CsiParameters& parameters); // XTRESTORE
    // DECRQM status of a savable mode: 1 set, 2 reset, 3 or 4 permanent, 0 not recognised.
    [[nodiscard]] std::optional<int64_t> savableModeReport(int64_t mode);
    void setConformanceLevel(const CsiParameters& parameters); // DECSCL

    // --- Capability and setting queries (query/TerminalCapabilityQueries.cpp) ---
    class XTGETTCAP; // DCS + q
    class DECRQSS;   // DCS $ q

    // === OSC families: payload parsers, hyperlinks, clipboard, colours, inline images, links ===

    // --- OSC payload parsers and hyperlink lookups (osc/OscPayloadParsers.cpp) ---
    // OSC 9 ; 4 progress reports; none when the payload is not one.
    [[nodiscard]] static std::optional<ProgressReport> parseProgressReport(std::span<const uint8_t> payload);
    // The OSC 133 options after the command letter; none when malformed.
    [[nodiscard]] static std::optional<SemanticPromptOptions>
    parseSemanticPromptOptions(std::span<const std::string_view> options);
    // An XTGETTCAP name as upper-case hex; none for empty, odd-length or non-hex input.
    [[nodiscard]] static std::optional<std::string> normalizeHexName(std::span<const uint8_t> bytes);
    // Slot 0-1023 of a link text in the hyperlink cache.
    [[nodiscard]] static int64_t hyperlinkBucket(std::string_view text) noexcept;
    // The string registered for the cell's payload atom (an OSC 8 "params;uri").
    [[nodiscard]] static std::optional<std::string> cellPayloadString(PackedCell cell);
    // The URI after the first ";" of a hyperlink payload.
    [[nodiscard]] static std::optional<std::string> hyperlinkURI(std::string_view payload);

    // --- OSC 8 hyperlinks and payload atoms (osc/TerminalHyperlinks.cpp) ---
    // At most this many process-wide atom codes are held by one terminal, so that one program
    // cannot use up the table every terminal shares.
    static constexpr int64_t maximumHeldPayloadAtoms = 16384;
    void handleHyperlink(std::span<const uint8_t> payload); // OSC 8
    // The atom a cell printed now gets; resolves a pending link on first use.
    [[nodiscard]] std::optional<TinyAtom> currentPayloadAtom();
    [[nodiscard]] std::optional<TinyAtom> registerLinkPayload(const std::string& text);
    [[nodiscard]] std::optional<TinyAtom> registerPayload(std::any value);
    // Gives back the held atoms that no cell and no open link uses.
    void collectHyperlinkPayloads();
    // Drops from `held` and the link cache the codes not in inUse (a bit per code); returns them.
    std::vector<uint16_t> dropUnusedPayloads(const std::vector<uint64_t>& inUse);

    // --- OSC 7, 6, 52, 777 and 9 (osc/TerminalOscHandlers.cpp) ---
    void handleCurrentDirectory(std::span<const uint8_t> payload); // OSC 7
    void handleCurrentDocument(std::span<const uint8_t> payload);  // OSC 6
    void storeTrustedOscText(std::span<const uint8_t> payload, std::optional<std::string>& field,
                             void (TerminalDelegate::*updated)(Terminal&));
    void handleClipboard(std::span<const uint8_t> payload);      // OSC 52
    void handleNotify(std::span<const uint8_t> payload);         // OSC 777
    bool handleProgressReport(std::span<const uint8_t> payload); // OSC 9; false when not a report
    // OSC introducer, text and string terminator in the form cc selects, as one send.
    void sendOscReply(std::string_view text);

    // --- OSC colours and the colour-scheme report (osc/TerminalOscColors.cpp) ---
    void handleSetPaletteColors(std::span<const uint8_t> payload);   // OSC 4
    void handleResetPaletteColors(std::span<const uint8_t> payload); // OSC 104
    // The whole palette back to the installed colours; the host hears of it once.
    void resetPalette();
    void resetPaletteColor(int64_t index);
    // OSC 10, 11, 12 with first 0, 1, 2.
    void handleDynamicColors(std::span<const uint8_t> payload, int64_t first);
    // The colour-scheme report itself is reportColorScheme (query/TerminalReplies.cpp).
    void setColorScheme(TerminalColorScheme scheme, bool notify);
    void colorSchemeDidChange();

    // --- OSC 1337 (osc/TerminalInlineImages.cpp) ---
    void handleITermContent(std::span<const uint8_t> payload);
    [[nodiscard]] static bool isCapabilitiesQuery(std::span<const uint8_t> payload) noexcept;
    [[nodiscard]] static bool isAlphanumericASCII(std::string_view text) noexcept;

    // --- Link lookup (input/TerminalLinkLookup.cpp); the caller holds terminalLock ---
    using LinkMatch = vorlith::LinkMatch;
    using LinkLookupLocation = vorlith::LinkLookupLocation;
    using LinkLookupMode = vorlith::LinkLookupMode;
    struct RowEdges {
        int64_t firstColumn = 0;
        std::string firstCharacter;
        int64_t lastColumn = 0;
        std::string lastCharacter;
    };
    struct CellReference {
        int64_t row = 0; // absolute
        int64_t col = 0;
        int64_t width = 1;
    };
    struct ImplicitLinkText {
        std::u16string text;
        std::vector<CellReference> references;
        std::vector<int64_t> starts; // UTF-16 offset of each reference's text
        int64_t clickRow = 0;
        int64_t clickCol = 0;
    };
    // Cells a logical line is rebuilt from on each side of the looked-up row, at most; bounds the
    // work of the link pattern on very long wrapped lines.
    static constexpr int64_t maximumLinkTextCells = 2048;
    [[nodiscard]] std::optional<std::string> link(LinkLookupLocation location, LinkLookupMode mode);
    [[nodiscard]] std::optional<Position> linkLookupPosition(int64_t col, int64_t row, bool isScreen,
                                                             Buffer& buffer) const;
    [[nodiscard]] std::optional<LinkMatch> explicitLink(int64_t col, int64_t row, Buffer& buffer);
    [[nodiscard]] std::optional<LinkMatch> explicitLink(int64_t col, int64_t row)
    {
        return explicitLink(col, row, *_buffer);
    }
    [[nodiscard]] std::optional<LinkMatch> implicitLink(int64_t col, int64_t row, Buffer& buffer);
    [[nodiscard]] std::optional<LinkMatch> implicitLink(int64_t col, int64_t row)
    {
        return implicitLink(col, row, *_buffer);
    }
    [[nodiscard]] std::optional<uint16_t> hyperlinkCode(int64_t col, int64_t row, Buffer& buffer);
    [[nodiscard]] std::optional<ImplicitLinkText> implicitLinkText(int64_t col, int64_t row, Buffer& buffer);
    [[nodiscard]] std::optional<RowEdges> rowEdges(int64_t row, Buffer& buffer);
    [[nodiscard]] bool continuesAcross(int64_t previousRow, int64_t row, int64_t lastCol, int64_t firstCol,
                                       Buffer& buffer);
    [[nodiscard]] bool rowContinuesHeuristically(int64_t previousRow, int64_t row, Buffer& buffer);
    [[nodiscard]] bool rowContinuesLink(int64_t row, int64_t firstRow, Buffer& buffer);
    [[nodiscard]] std::optional<std::pair<int64_t, int64_t>> joinedRowRange(int64_t row, Buffer& buffer);

    // --- Colour tables and session exit (screen/TerminalColorTables.cpp, TerminalSessionExit.cpp) ---
    // Replaces the 16 base colours and rebuilds the palette quietly; other sizes are ignored.
    void installColors(const std::vector<Color>& colors);
    // Rebuilds the palette, telling the host, when the strategy changes.
    void setAnsi256PaletteStrategy(Ansi256PaletteStrategy strategy);
    // Leaves the alternate screen and plain input modes after the child process ended.
    void prepareForSessionExit();

    // === end of the OSC families ===

    // === Semantic prompts, input-line clicks, mouse reports, rectangles and line attributes ===

    // --- Semantic prompts and sent-input scanning (osc/TerminalSemanticPrompts.cpp) ---
    void handleSemanticPrompt(std::span<const uint8_t> payload); // OSC 133
    // Bytes for the child on behalf of the host; a submission seen while armed submits the input.
    void send(std::span<const uint8_t> data);
    // True when the bytes hold a submission (Enter outside a bracketed paste).
    bool scanSentInput(std::span<const uint8_t> data);
    void resetSentInputScanner();
    void addSemanticMark(SemanticPromptKind kind);
    // CR and LF unless the cursor is already at the line start.
    void freshLine();
    // The cursor line stops being a further row of the prompt's input.
    void endCursorLineContinuation();
    // Ends the working and blocked program statuses and tells the host when any ended.
    void endOpenProgramStatuses();
    // Accessors on the active buffer; rows are absolute.
    [[nodiscard]] std::optional<SemanticContent> semanticContentAt(int64_t col, int64_t row);
    [[nodiscard]] std::vector<SemanticPromptAnchor> semanticPromptAnchors(int64_t row);
    [[nodiscard]] std::optional<int64_t> semanticRowOfLine(const BufferLine* line, uint64_t recycleGeneration);
    [[nodiscard]] BufferLine* semanticLineAt(int64_t row);
    [[nodiscard]] SemanticContent semanticContentOfRow(int64_t row);
    [[nodiscard]] std::optional<Position> semanticPromptStartPosition();

    // --- Clicks in the shell's input line (input/TerminalInputLineClick.cpp) ---
    [[nodiscard]] bool semanticPromptClickApplies(SemanticPromptClickModifiers modifiers,
                                                  const SemanticPromptPointerSnapshot& snapshot);
    bool handleSemanticPromptRelease(int64_t col, int64_t row, SemanticPromptClickModifiers modifiers,
                                     const SemanticPromptPointerSnapshot& snapshot);
    // row is absolute; true when bytes were sent.
    bool handleSemanticPromptClick(int64_t col, int64_t row, SemanticPromptClickModifiers modifiers);

    // --- Mouse reporting (input/TerminalMouse.cpp) ---
    [[nodiscard]] int64_t encodeButton(int64_t button, bool release, bool shift, bool meta, bool control) const;
    [[nodiscard]] std::vector<uint8_t> encodeMouseReport(int64_t code, bool release, int64_t releaseButton, int64_t x,
                                                         int64_t y, int64_t pixelX, int64_t pixelY) const;
    [[nodiscard]] std::vector<uint8_t> encodeMouseEvent(int64_t flags, int64_t x, int64_t y, int64_t pixelX,
                                                        int64_t pixelY) const;
    void sendEvent(int64_t flags, int64_t x, int64_t y);
    void sendEvent(int64_t flags, int64_t x, int64_t y, int64_t pixelX, int64_t pixelY);
    void sendMotion(int64_t flags, int64_t x, int64_t y, int64_t pixelX, int64_t pixelY);
    bool sendMouseEvent(TerminalMouseAction action, TerminalMouseButton button, int64_t modifiers, int64_t x, int64_t y,
                        int64_t pixelX, int64_t pixelY);
    // Bits 0-2 mode, 3-5 encoding, 6 shift capture, 7 alternate scroll, 8 alternate screen.
    [[nodiscard]] uint64_t mouseReportingState() const noexcept;
    // One coordinate of a UTF-8 mouse report: 0-127 as one byte, 128-2046 as two, 2047 as a
    // single zero byte, anything larger as DF BF.
    static void appendMouseValueUTF8(std::vector<uint8_t>& bytes, int64_t value);
    void sendMouseBytes(const std::vector<uint8_t>& bytes);

    // --- Rectangular areas, columns, alignment and line attributes (screen/TerminalRectangles.cpp) ---
    void copyRectangularArea(const CsiParameters& parameters);         // DECCRA
    void fillRectangularArea(const CsiParameters& parameters);         // DECFRA
    void selectAttributeChangeExtent(const CsiParameters& parameters); // DECSACE
    void insertColumns(const CsiParameters& parameters);               // DECIC
    void screenAlignmentPattern();                                     // DECALN
    void setLineRenderMode(BufferLine::RenderLineMode mode);           // DECDHL, DECSWL, DECDWL

    // === end of semantic prompts, mouse reports and rectangles ===

    // --- Program status reports, OSC 7501 (osc/TerminalProgramStatusReports.cpp) ---
    // The store is programStatusStore; every change reaches the delegate with the ordered list.
    void handleProgramStatusReport(std::span<const uint8_t> payload, uint8_t terminator);
    // Removes the status and everything below it; the empty id removes all.
    void clearProgramStatus(std::string_view id);
    // The foreground program ended: its working and blocked statuses go.
    void programStatusProcessExited();
    [[nodiscard]] std::vector<TerminalProgramStatus> programStatuses() const;
    [[nodiscard]] std::optional<TerminalProgramStatus> programStatus(std::string_view id) const;
    // --- end of program status reports ---

    // ------------------------------------------------------------------------------------
    // State. Names follow the engine's vocabulary; handlers of every family read them.

    TerminalProgramStatusStore programStatusStore;
    TerminalLock terminalLock;

private:
    // Written and read only by the terminal's own code; tests reach it through
    // TerminalInternals.
    const int64_t MINIMUM_COLS = 2;
    const int64_t MINIMUM_ROWS = 1;
    int64_t _cols = 80;
    int64_t _rows = 25;
    int64_t tabStopWidth = 8;
    TerminalOptions _options;
    CursorStyle defaultCursorStyle = CursorStyle::blinkBlock;
    std::shared_ptr<Buffer> _buffer;
    bool reportedFocusState = true;
    ReadingBuffer readingBuffer;
    int64_t gcharset = 0;
    uint8_t gLevel = 0;
    InternedAttributeKey curAttrKey; // curAttr's table key; set wherever curAttr is
    Attribute currentEraseAttribute;
    std::weak_ptr<TerminalDelegate> tdel;
    std::shared_ptr<TerminalProtocols> protocols_;
    bool hasPendingScrollNotification = false;
    bool _silentLog = true;
    SemanticScanState semanticScanState = SemanticScanState::ground;
    bool semanticScanInPaste = false;
    std::vector<uint8_t> semanticScanParams;
    std::shared_ptr<TerminalOscEventDispatcher> oscEventDispatcher = std::make_shared<TerminalOscEventDispatcher>();
    bool inBandSizeReportsEnabled = false;
    int64_t lastBufferCol = 0;
    std::optional<PortableRenderMetadata> portableRenderMetadata;
    std::optional<RenderSnapshotCursor> portableRenderCursor;
    std::vector<std::optional<PortableRenderCellCache>> portableRenderCells;

public:
    std::vector<SelectionSlot> selections;
    int64_t activeSelectionCount = 0;
    std::shared_ptr<CellArena> cellArena;
    std::shared_ptr<Buffer> normalBuffer;
    std::shared_ptr<Buffer> altBuffer;

    TerminalSynchronizedOutput synchronizedOutput;

    // The modes, held once; both buffers read its editing part.
    TerminalModes modes;
    TerminalKeyboard keyboard;

    std::map<int64_t, bool> savedPrivateModes;
    CharacterProtectionMode characterProtectionMode = CharacterProtectionMode::off;
    TerminalConformance conformance = TerminalConformance::vt500;
    CC cc;
    BidiPresentationState _currentBidiState{BidiSupportMode::implicit, true, BidiDirection::leftToRight, false};

    std::optional<CharsetMap> charset;
    std::array<std::optional<CharsetMap>, 4> gCharsets{};
    Attribute curAttr;
    uint16_t curStyleID = 0;
    PackedCell currentEraseBlankCell{0};
    PackedCell currentEraseSpaceCell{128};

    TerminalPalette palette;

    EscapeSequenceParser parser;
    int64_t parseDepth = 0;
    // Set while output replayed from a journal is parsed: it is drawn, but nothing in it is
    // answered and no clipboard request in it starts (the program that wrote it may be gone,
    // and work that finishes later must not pass for live).
    bool replayingHistory = false;
    TerminalTitles titles;
    std::optional<std::string> hostCurrentDirectory;
    std::optional<std::string> hostCurrentDocument;
    std::optional<ActiveHyperlink> activeHyperlink;
    std::shared_ptr<PayloadState> payloads = std::make_shared<PayloadState>();
    std::shared_ptr<ReportedOnlyState> reportedOnly = std::make_shared<ReportedOnlyState>();
    bool visibilityReportsEnabled = false;
    TerminalVisibility reportedVisibility = TerminalVisibility::potentiallyVisible;
    std::optional<TerminalPixelGeometry> pixelGeometry;
    bool userScrolling = false;

    TerminalMouse mouse;

    bool hasKittyPlacements = false;
    uint64_t kittyAnimationTimerSerial = 0;
    bool kittyPasteEventsEnabled = false;
    std::shared_ptr<TerminalClipboardProtocol> kittyClipboardProtocol;
    // Paste tokens of the clipboard protocol and the clock that times them out; called with
    // terminalLock held, so neither may take it.
    std::function<std::optional<std::string>()> kittyClipboardTokenGenerator = &Terminal::defaultClipboardTokenGenerator;
    std::function<uint64_t()> kittyClipboardClock = &Terminal::defaultClipboardClock;

    TerminalRefreshRanges refreshRanges;

    // --- Synchronized output and small state operations (TerminalSynchronizedOutput.cpp) ---
    // The watchdog's timeout: ends the update only when generation is still current.
    void synchronizedOutputTimedOut(uint64_t generation);
    void showCursor(); // DECTCEM
    void hideCursor();
    void setTitle(const std::string& text);
    void setIconTitle(const std::string& text);
    void refresh(int64_t startRow, int64_t endRow);

    // --- Portable render snapshot and update ranges (snapshot/TerminalRenderSnapshot.cpp) ---
    // Takes terminalLock around buildRenderSnapshot.
    [[nodiscard]] TerminalRenderSnapshot renderSnapshot(RenderSnapshotScope scope);
    // The caller holds terminalLock; the update ranges are left as they are.
    [[nodiscard]] TerminalRenderSnapshot buildRenderSnapshot(RenderSnapshotScope scope);
    [[nodiscard]] std::optional<std::pair<int64_t, int64_t>> getUpdateRange() const noexcept;
    [[nodiscard]] std::optional<std::pair<int64_t, int64_t>> getScrollInvariantUpdateRange() const noexcept;
    void clearUpdateRange() noexcept;
    [[nodiscard]] std::pair<int64_t, int64_t> getCursorLocation() const noexcept;
    [[nodiscard]] int64_t getTopVisibleRow() const noexcept;

    // --- Clipboard reply and input modes (input/TerminalInputEntryPoints.cpp) ---
    // OSC 52 reply: ESC ] 52;selection;base64 ESC \ (8-bit framing with send8bit).
    void sendClipboardReply(const std::string& selection, std::span<const uint8_t> data);
    // Bit 0 DECCKM, 1 DECKPAM, 2 bracketed paste, 3 kitty paste events, 8-31 keyboard flags.
    [[nodiscard]] uint32_t inputModeBits() const noexcept;

    // --- Key events, Kitty text and pastes for hosts without the view's input code ---
    // (input/TerminalInputEntryPoints.cpp; the caller holds terminalLock)
    // key and code are W3C UI Events values ("ArrowLeft", "Numpad4"); modifiers are kitty bits;
    // eventType 1 press, 2 repeat, 3 release; a scalar of 0 is none. True: bytes were sent;
    // false: not a key handled here; none: nothing to send.
    std::optional<bool> sendKeyEvent(std::string_view key, std::string_view code, uint32_t modifiers, int64_t eventType,
                                     const std::optional<std::string>& text, uint32_t shiftedKey,
                                     uint32_t baseLayoutKey);
    // Composed text through the kitty keyboard protocol; true when bytes were sent.
    bool sendKittyText(std::string_view text);
    // True exactly when the paste went out as text.
    bool pasteThroughClipboardProtocol(std::string_view text, bool allowUnsafe);
    // A paste through the clipboard protocol: a paste event or sanitised text.
    TerminalPasteResult kittyClipboardPaste(const TerminalPasteRequest& request, bool allowUnsafe);
    // The host's clipboard capabilities changed.
    void kittyClipboardCapabilitiesChanged();
    // kittyClipboardProtocol, made on first use; null without protocols.
    TerminalClipboardProtocol* ensureKittyClipboardProtocol();
    // 22 characters from the token alphabet, from the secure random source; none when it fails.
    [[nodiscard]] static std::optional<std::string> defaultClipboardTokenGenerator();
    // Monotonic uptime in nanoseconds.
    [[nodiscard]] static uint64_t defaultClipboardClock();

    // --- Raster images in buffer rows (screen/TerminalRasterImages.cpp); the caller holds terminalLock ---
    // Cuts the image into strips one cell high, attached to the rows from the cursor down
    // (scrolling at the bottom of the region); the cursor ends below it at its column. Nothing
    // happens for a cell size not above 0, an empty image, a size outside 1-65535 pixels or
    // more than 4096 rows.
    void insertRasterImage(const std::shared_ptr<TerminalRasterImage>& image, double cellWidth, double cellHeight,
                           ImageSizeRequest width, ImageSizeRequest height, bool preserveAspectRatio);
    // The strips of the displayed rows whose image still has pixels, by row, then attach order.
    [[nodiscard]] std::vector<TerminalRasterPlacement> visibleRasterPlacements();

    // --- Content and input-state snapshots (snapshot/TerminalContentSnapshot.cpp) ---
    // The caller must hold terminalLock (checked: the process stops otherwise).
    [[nodiscard]] TerminalInputStateSnapshot inputStateSnapshot();
    [[nodiscard]] TerminalContentSnapshot contentSnapshot(TerminalContentRegion region, BufferKind kind);
    // The same, taking terminalLock for the call; never from a thread that holds it.
    [[nodiscard]] TerminalInputStateSnapshot inputStateSnapshotTakingLock();
    [[nodiscard]] TerminalContentSnapshot contentSnapshotTakingLock(TerminalContentRegion region, BufferKind kind);

private:
    // Declared after the lock and buffers it uses: destroyed before them, waiting for a running
    // timeout, so none runs against a dying terminal.
    TerminalTimerSlot synchronizedOutputTimeoutItem;

public:
    // --- Kitty graphics (TerminalKittyGraphicsHooks.cpp); the caller holds terminalLock ---
    // The store from the protocols, made on first use; null without protocols. Declared last
    // of the state its animation timer touches, so it goes (and its timer stops) first.
    std::shared_ptr<TerminalKittyGraphics> kittyGraphics;
    TerminalKittyGraphics* ensureKittyGraphics();
    void handleKittyGraphicsApc(std::span<const uint8_t> body);
    // Only while hasKittyPlacements; rows are absolute, delta < 0 moves lines up.
    void scrollKittyPlacements(int64_t top, int64_t bottom, int64_t left, int64_t right, int64_t delta);
    void shiftKittyPlacementsForTrimmedLine();
    void clearAlternateKittyGraphics();
    void resetKittyGraphics();
    [[nodiscard]] KittyGraphicsRenderSnapshot kittyGraphicsRenderSnapshot();

private:
    // Every control function but the CUP and SGR csiDispatch hands over first.
    void dispatchCsi(CsiFunction function, uint8_t finalByte, CsiParameters parameters,
                     std::span<const uint8_t> intermediates);

    Color _foregroundColor{35389, 35389, 35389};
    Color _backgroundColor{0, 0, 0};
    std::optional<Color> _cursorColor;

    // Printing helpers.
    std::vector<uint32_t> joinedScalars; // the cluster being joined, reused by every join
    [[nodiscard]] uint16_t currentPayload()
    {
        if (!activeHyperlink)
            return 0;
        const auto atom = currentPayloadAtom();
        return atom ? atom->code : 0;
    }
    [[nodiscard]] std::optional<uint32_t> previousScalar(Buffer& buffer, std::optional<uint32_t>& lastScalar);
    void printSingleByte(Buffer& buffer, uint8_t byte, uint16_t payload, std::optional<uint32_t>& lastScalar);
    void printMapped(Buffer& buffer, const std::string& text, uint16_t payload, std::optional<uint32_t>& lastScalar);
    bool printCodePoint(Buffer& buffer, uint32_t scalar, int64_t width, uint16_t payload);
    // One decoded, valid scalar through width, join decision and the new-cell or join path.
    void printScalar(Buffer& buffer, uint32_t scalar, uint16_t payload, std::optional<uint32_t>& lastScalar);
    bool tryBatch(Buffer& buffer, const uint8_t* bytes, int64_t& pos, int64_t end, uint16_t payload,
                  std::optional<uint32_t>& lastScalar, bool& batchingAllowed);
    static constexpr int64_t printBatchCapacity = 256;
    // Characters in cell form for Buffer::bulkInsertCells (with its two-column bit, and
    // clusterWidens for a cluster that widens its first scalar), their byte lengths, and the
    // last scalar of a cluster (a code-point cell's is its value).
    struct PrintBatch {
        std::array<uint32_t, printBatchCapacity> characters;
        std::array<uint32_t, printBatchCapacity> lastScalars;
        std::array<uint8_t, printBatchCapacity> lengths;
        int64_t count = 0;
        int64_t missStart = -1; // a cluster that ended the batch uncached: [missStart, missEnd)
        int64_t missEnd = -1;
    };
    void collectBatch(Buffer& buffer, const uint8_t* bytes, int64_t pos, int64_t end,
                      std::optional<uint32_t>& lastScalar, PrintBatch& batch);
    bool writeBatch(Buffer& buffer, PrintBatch& batch, int64_t& pos, uint16_t payload,
                    std::optional<uint32_t>& lastScalar, bool& batchingAllowed, bool& wrote);
    [[nodiscard]] bool batchWidensAtCursor(Buffer& buffer, std::optional<bool>& plainSpacers);
    // Clusters the per-character path has already turned into one cell, by their UTF-8 bytes,
    // so a batch can write a repeated cluster without joining it again.
    struct ClusterCacheEntry {
        static constexpr size_t maximumBytes = 32;
        std::array<uint8_t, maximumBytes> bytes{};
        uint8_t length = 0; // 0: empty slot
        RegionalIndicatorWidth regionalIndicatorWidth = RegionalIndicatorWidth::wide;
        // Kind and value bits of the cell, Buffer::bulkTwoColumns when it is two columns wide,
        // clusterWidens when its first scalar alone is one column.
        uint32_t character = 0;
        uint32_t lastScalar = 0;
    };
    static constexpr uint32_t clusterWidens = uint32_t{1} << 30;
    static constexpr size_t clusterCacheSize = 1024;
    std::unique_ptr<std::array<ClusterCacheEntry, clusterCacheSize>> clusterCache;
    [[nodiscard]] static size_t clusterCacheSlot(const uint8_t* bytes, int64_t length) noexcept;
    [[nodiscard]] const ClusterCacheEntry* findCachedCluster(const uint8_t* bytes, int64_t length) const noexcept;
    // Prints the cluster at bytes[start, end) one scalar at a time and caches the cell it made;
    // the position after what it printed.
    int64_t printAndCacheCluster(Buffer& buffer, const uint8_t* bytes, int64_t start, int64_t end, uint16_t payload,
                                 std::optional<uint32_t>& lastScalar);
    bool joinIntoPreviousCell(Buffer& buffer, uint32_t scalar, uint8_t property, int64_t width, bool tentative,
                              std::optional<uint32_t>& lastScalar);
    // Whether a cell at `column` can become two columns wide where it stands: its second
    // column is inside the right margin (or edge) and the screen.
    [[nodiscard]] bool widensWithinRow(const Buffer& buffer, int64_t column) const noexcept;
    bool widenPreviousCell(Buffer& buffer, BufferLine& line, int64_t column, PackedCell cell,
                           const std::vector<uint32_t>& joined);

    void resizeNormalBufferKeepingSavedRow();
    void eraseLineRange(int64_t start, int64_t end, int64_t breakAt1, int64_t breakAt2);
    // The options' scrollback, kept representable as a ring capacity.
    [[nodiscard]] int64_t normalScrollback() const noexcept;

    // Scrolling helpers.
    void markScrollRow(int64_t row) noexcept;
    void noteScrolled();
    // The line that just left the top of the screen for the scrollback frees its blank end.
    // recycled: the line just recycled from the scrollback's far end, which takes the storage.
    static void compactLineLeavingScreen(Buffer& buffer, BufferLine* recycled = nullptr);
    BidiPresentationState newLineBidiState(Buffer& buffer, int64_t bottomRow, bool isWrapped);
    bool rotateRegionUp(Buffer& buffer, int64_t topRow, int64_t bottomRow, bool isWrapped);
    void scrollMarginsUp(Buffer& buffer, int64_t topRow, int64_t bottomRow);
    void unwrapLine(int64_t absolute);

    void windowReport(WindowManipulationCommand::Kind kind);
    void popTitle(bool window);

    // Mode helpers.
    bool setPrivateMode(int64_t mode, bool on);
    void setAnsiMode(int64_t mode, bool on);
    void finishScreenSwitch();
    void setMarginMode(bool on);
    void setWraparound(bool on);
    void updateBidiState(BidiStateProperty property, const BidiPresentationState& state);

    // Editing helpers.
    [[nodiscard]] int64_t rightEdge() const noexcept;
    [[nodiscard]] bool cursorInsideMargins() const noexcept;
    void copyMarginColumns(int64_t from, int64_t to);
    void fillMarginColumns(int64_t row, PackedCell cell);
    void markEditedRegion();
};

} // namespace vorlith
