#pragma once

#include "Vorlith/terminal/Terminal.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlith {

// The terminal's private state, for tests that check or arrange what no API exposes.
struct TerminalInternals {
    static int64_t& cols(Terminal& t) { return t._cols; }
    static int64_t& rows(Terminal& t) { return t._rows; }
    static TerminalOptions& options(Terminal& t) { return t._options; }
    static CursorStyle defaultCursorStyle(const Terminal& t) { return t.defaultCursorStyle; }
    static std::shared_ptr<Buffer>& activeBuffer(Terminal& t) { return t._buffer; }
    static bool& reportedFocusState(Terminal& t) { return t.reportedFocusState; }
    static const ReadingBuffer& readingBuffer(const Terminal& t) { return t.readingBuffer; }
    static uint8_t gLevel(const Terminal& t) { return t.gLevel; }
    static const InternedAttributeKey& curAttrKey(const Terminal& t) { return t.curAttrKey; }
    static const Attribute& currentEraseAttribute(const Terminal& t) { return t.currentEraseAttribute; }
    static bool hasPendingScrollNotification(const Terminal& t) { return t.hasPendingScrollNotification; }
    static Terminal::SemanticScanState& semanticScanState(Terminal& t) { return t.semanticScanState; }
    static bool semanticScanInPaste(const Terminal& t) { return t.semanticScanInPaste; }
    static const std::vector<uint8_t>& semanticScanParams(const Terminal& t) { return t.semanticScanParams; }
    static TerminalTimerSlot& synchronizedOutputTimeoutItem(Terminal& t) { return t.synchronizedOutputTimeoutItem; }
};

} // namespace vorlith

namespace vorlith::testing {

// A host that records what the terminal tells it.
class RecordingDelegate : public TerminalDelegate {
public:
    std::vector<std::string> events;
    std::vector<uint8_t> sent;

    void bell(Terminal&) override { events.push_back("bell"); }
    void send(Terminal&, Bytes data) override { sent.insert(sent.end(), data.begin(), data.end()); }
    void mouseModeChanged(Terminal&) override { events.push_back("mouseModeChanged"); }
    void colorChanged(Terminal&, std::optional<int64_t> idx) override
    {
        events.push_back(idx ? "colorChanged " + std::to_string(*idx) : "colorChanged all");
    }
    void setTerminalTitle(Terminal&, const std::string& title) override { events.push_back("title " + title); }
};

inline TerminalOptions smallOptions(int64_t cols, int64_t rows, int64_t scrollback = 500)
{
    TerminalOptions options;
    options.cols = cols;
    options.rows = rows;
    options.scrollback = scrollback;
    return options;
}

inline void feed(Terminal& t, std::string_view bytes)
{
    t.terminalLock.lock();
    t.feedText(bytes);
    t.terminalLock.unlock();
}

// DECSTBM (the cursor goes home); rows count from 0.
inline void setRegion(Terminal& t, int64_t top, int64_t bottom)
{
    feed(t, "\x1b[" + std::to_string(top + 1) + ";" + std::to_string(bottom + 1) + "r");
}

// DECLRMM on, then DECSLRM; columns count from 0.
inline void setMargins(Terminal& t, int64_t left, int64_t right)
{
    feed(t, "\x1b[?69h\x1b[" + std::to_string(left + 1) + ";" + std::to_string(right + 1) + "s");
}

// The text of one cell: empty for a blank cell or a spacer.
inline std::string cellText(Terminal& t, int64_t col, int64_t screenRow)
{
    Buffer& b = t.buffer();
    const PackedCell cell = b.ensureLine(b.yBase() + screenRow).packedCell(col);
    if (cell.widthState() >= PackedCell::spacerTail)
        return {};
    if (cell.kind() >= PackedCell::paletteBlank || (cell.kind() == PackedCell::codePoint && cell.value() == 0))
        return {};
    return b.cellArena()->text(cell);
}

// A screen row as text: blank cells as spaces, spacers left out, trailing spaces trimmed.
inline std::string rowText(Terminal& t, int64_t screenRow)
{
    Buffer& b = t.buffer();
    std::string text;
    for (int64_t col = 0; col < b.cols(); ++col) {
        const PackedCell cell = b.ensureLine(b.yBase() + screenRow).packedCell(col);
        if (cell.widthState() >= PackedCell::spacerTail)
            continue;
        const std::string s = cellText(t, col, screenRow);
        text += s.empty() ? " " : s;
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The cells of a screen row up to its last non-blank cell: "a|b(2)|~|_" where (2) marks a
// wide cell, ~ its spacer and _ a blank cell.
inline std::string rowCells(Terminal& t, int64_t screenRow)
{
    Buffer& b = t.buffer();
    std::vector<std::string> cells;
    for (int64_t col = 0; col < b.cols(); ++col) {
        const PackedCell cell = b.ensureLine(b.yBase() + screenRow).packedCell(col);
        if (cell.isSpacerTail()) {
            cells.push_back("~");
            continue;
        }
        const std::string s = cellText(t, col, screenRow);
        cells.push_back(s.empty() ? "_" : cell.isWide() ? s + "(2)" : s);
    }
    while (!cells.empty() && cells.back() == "_")
        cells.pop_back();
    std::string text;
    for (size_t i = 0; i < cells.size(); ++i)
        text += (i ? "|" : "") + cells[i];
    return text;
}

// A link's text rather than its atom number: atoms are shared by every terminal of the
// process, so the number depends on what ran before.
inline std::string payloadText(const PackedCell& cell)
{
    return cell.payload() == 0 ? "0" : "<" + Terminal::cellPayloadString(cell).value_or("?") + ">";
}

// Everything a fed byte can change that a reader sees: every cell of every stored line
// (text, width state, attribute, payload, protection), wrap flags, cursor, current
// attribute, scroll region and the parser's state.
// Every cell of a line (absolute row): scalars, width state, SGR, payload, protection.
inline std::string lineState(Terminal& t, int64_t row)
{
    Buffer& b = t.buffer();
    BufferLine& line = b.ensureLine(row);
    std::string out = line.isWrapped() ? "w " : "  ";
    for (int64_t col = 0; col < b.cols(); ++col) {
        const CharData cell = b.cell(col, row);
        std::string text;
        if (cell.graphemeScalarValues) {
            for (const uint32_t s : *cell.graphemeScalarValues)
                text += std::to_string(s) + "+";
        } else {
            text = std::to_string(cell.code);
        }
        out += text + "/" + std::to_string(cell.widthStateCode) + "/" + cell.attribute.sgrText() + "/"
               + payloadText(line.packedCell(col)) + (cell.isProtected ? "p" : "") + " ";
    }
    return out;
}

inline std::string terminalState(Terminal& t)
{
    Buffer& b = t.buffer();
    std::string out = "cursor " + std::to_string(b.x()) + "," + std::to_string(b.y()) + " base "
                      + std::to_string(b.yBase()) + " region " + std::to_string(b.scrollTop()) + "-"
                      + std::to_string(b.scrollBottom()) + " sgr " + t.curAttr.sgrText() + " state "
                      + std::to_string(static_cast<int>(t.parser.currentState)) + "\n";
    for (int64_t row = 0; row < b.lines().count(); ++row)
        out += lineState(t, row) + "\n";
    return out;
}

inline std::string screenText(Terminal& t)
{
    std::string text;
    for (int64_t row = 0; row < t.buffer().rows(); ++row) {
        if (row > 0)
            text += "\n";
        text += rowText(t, row);
    }
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// Records the notifications the mode, reset and resize families send, in order.
class ModeDelegate : public RecordingDelegate {
public:
    std::optional<CellPixelSize> pixelSize;

    void showCursor(Terminal&) override { events.push_back("showCursor"); }
    void hideCursor(Terminal&) override { events.push_back("hideCursor"); }
    void bufferActivated(Terminal&) override { events.push_back("bufferActivated"); }
    void sizeChanged(Terminal&) override { events.push_back("sizeChanged"); }
    void selectionChanged(Terminal&) override { events.push_back("selectionChanged"); }
    void synchronizedOutputChanged(Terminal&, bool active) override
    {
        events.push_back(active ? "synchronizedOutput on" : "synchronizedOutput off");
    }
    void cursorStyleChanged(Terminal&, CursorStyle style) override
    {
        events.push_back("cursorStyle " + std::string(toString(style)));
    }
    std::optional<CellPixelSize> cellPixelSize(Terminal&) override { return pixelSize; }

    [[nodiscard]] std::string sentText() const { return {sent.begin(), sent.end()}; }
};

// A terminal with a recording host; the events of construction are dropped.
struct HostedTerminal {
    std::shared_ptr<ModeDelegate> host = std::make_shared<ModeDelegate>();
    Terminal terminal;

    explicit HostedTerminal(TerminalOptions options = smallOptions(80, 24)) : terminal(host, std::move(options))
    {
        host->events.clear();
    }
};

// A host that records replies and window commands, and can answer reports and cell sizes.
class ReplyDelegate : public RecordingDelegate {
public:
    std::vector<WindowManipulationCommand> commands;
    std::optional<std::vector<uint8_t>> windowAnswer;
    std::optional<CellPixelSize> cellSize;
    bool trusted = true;
    int sendCalls = 0;

    void send(Terminal& t, Bytes data) override
    {
        ++sendCalls;
        RecordingDelegate::send(t, data);
    }
    std::optional<std::vector<uint8_t>> windowManipulation(Terminal&, const WindowManipulationCommand& c) override
    {
        commands.push_back(c);
        return windowAnswer;
    }
    std::optional<CellPixelSize> cellPixelSize(Terminal&) override { return cellSize; }
    bool isChildTrusted(Terminal&) override { return trusted; }
    void setTerminalIconTitle(Terminal&, const std::string& title) override { events.push_back("icon " + title); }
};

// A terminal with a recording host; reply() returns and clears what was sent.
class ReplyFixture {
public:
    explicit ReplyFixture(TerminalOptions options = smallOptions(80, 24))
        : host(std::make_shared<ReplyDelegate>()), terminal(host, std::move(options))
    {}

    void in(std::string_view bytes) { feed(terminal, bytes); }

    std::string reply()
    {
        std::string text(host->sent.begin(), host->sent.end());
        host->sent.clear();
        return text;
    }

    // Feeds bytes and returns the reply they caused.
    std::string ask(std::string_view bytes)
    {
        host->sent.clear();
        in(bytes);
        return reply();
    }

    std::shared_ptr<ReplyDelegate> host;
    Terminal terminal;
};

// A host for the OSC families: records every call as a line of text and answers the queries
// with what a test sets.
class OscRecorder : public TerminalDelegate {
public:
    std::vector<std::string> calls;
    std::string sent;

    bool trusted = true;
    std::optional<std::vector<uint8_t>> clipboard;
    bool answersClipboardQueries = false;
    std::optional<TerminalColors> shownColors;

    void send(Terminal&, Bytes data) override { sent.append(data.begin(), data.end()); }
    void showCursor(Terminal&) override { calls.push_back("showCursor"); }
    void bufferActivated(Terminal&) override { calls.push_back("bufferActivated"); }
    bool isChildTrusted(Terminal&) override { return trusted; }
    void hostCurrentDirectoryUpdated(Terminal& t) override
    {
        calls.push_back("directory " + t.hostCurrentDirectory.value_or("<none>"));
    }
    void hostCurrentDocumentUpdated(Terminal& t) override
    {
        calls.push_back("document " + t.hostCurrentDocument.value_or("<none>"));
    }
    void clipboardCopy(Terminal&, const std::vector<uint8_t>& content) override
    {
        calls.push_back("copy " + std::string(content.begin(), content.end()));
    }
    std::optional<std::vector<uint8_t>> clipboardRead(Terminal&) override
    {
        calls.push_back("read");
        return clipboard;
    }
    bool handleClipboardRead(Terminal&, const std::string& selection) override
    {
        calls.push_back("query " + selection);
        return answersClipboardQueries;
    }
    void notify(Terminal&, const std::string& title, const std::string& body) override
    {
        calls.push_back("notify " + title + "|" + body);
    }
    void progressReport(Terminal&, const ProgressReport& report) override
    {
        calls.push_back("progress " + std::to_string(static_cast<int>(report.state)) + " "
                        + (report.progress ? std::to_string(*report.progress) : "none"));
    }
    void colorChanged(Terminal&, std::optional<int64_t> idx) override
    {
        calls.push_back(idx ? "colorChanged " + std::to_string(*idx) : "colorChanged all");
    }
    void setForegroundColor(Terminal&, const Color& color) override
    {
        calls.push_back("foreground " + color.rgbSpec());
    }
    void setBackgroundColor(Terminal&, const Color& color) override
    {
        calls.push_back("background " + color.rgbSpec());
    }
    void setCursorColor(Terminal&, const std::optional<Color>& color) override
    {
        calls.push_back("cursor " + (color ? color->rgbSpec() : std::string("none")));
    }
    TerminalColors queryColors(Terminal& t) override
    {
        return shownColors ? *shownColors : TerminalDelegate::queryColors(t);
    }
    void iTermContent(Terminal&, Bytes content) override
    {
        calls.push_back("iTermContent " + std::string(content.begin(), content.end()));
    }
    void placeEncodedImage(Terminal&, const std::vector<uint8_t>& data, ImageSizeRequest width, ImageSizeRequest height,
                           bool preserveAspectRatio) override
    {
        const auto size = [](ImageSizeRequest r) {
            switch (r.kind) {
            case ImageSizeRequest::Kind::cells: return std::to_string(r.value);
            case ImageSizeRequest::Kind::pixels: return std::to_string(r.value) + "px";
            case ImageSizeRequest::Kind::percent: return std::to_string(r.value) + "%";
            case ImageSizeRequest::Kind::automatic: return std::string("auto");
            }
            return std::string();
        };
        calls.push_back("image " + std::string(data.begin(), data.end()) + " " + size(width) + "x" + size(height)
                        + (preserveAspectRatio ? " keep" : " stretch"));
    }
};

// A terminal with a recording host.
struct OscFixture {
    std::shared_ptr<OscRecorder> host = std::make_shared<OscRecorder>();
    Terminal terminal;

    explicit OscFixture(TerminalOptions options = smallOptions(20, 5)) : terminal(host, std::move(options)) {}

    void feed(std::string_view bytes) { testing::feed(terminal, bytes); }
    // The calls and sent bytes since the last take.
    std::vector<std::string> takeCalls() { return std::exchange(host->calls, {}); }
    std::string takeSent() { return std::exchange(host->sent, {}); }
};

} // namespace vorlith::testing
