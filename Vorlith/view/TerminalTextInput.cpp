/*
 * Connects Qt's input methods to the terminal view. Committed text goes straight to the keyboard
 * as UTF-8, while composing text is stored here, mirrored in the keyboard's kittyIsComposing flag
 * and shown in an overlay widget that exists just as long as there is text to show. Queries are
 * answered from the stored text, the caret frame and the terminal grid, where a position is
 * counted as row times columns plus column. Grid and selection are read under the terminal lock.
 */
#include "Vorlith/view/TerminalTextInput.h"

#include "Vorlith/buffer/CellArena.h"
#include "Vorlith/selection/SelectionService.h"
#include "Vorlith/view/DictationOverlayTextView.h"
#include "Vorlith/view/TerminalView.h"
#include "Vorlith/view/TerminalViewKeyboard.h"

#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QWindow>

#include <cmath>

namespace vorlith {

namespace {

// The size is passed along, so a null character inside the text does not cut it short.
std::string utf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

} // namespace

TerminalTextInput::TerminalTextInput(TerminalView& view, TerminalViewKeyboard& keyboard)
    : view_(view), keyboard_(keyboard)
{}

TerminalTextInput::~TerminalTextInput() = default;

// ---------------------------------------------------------------- Qt

void TerminalTextInput::inputMethodEvent(QInputMethodEvent& event)
{
    event.accept();
    const QString commit = event.commitString();
    const QString preedit = event.preeditString();
    // The commit goes out before the preedit is replaced. One event may carry both: the finished
    // text is then inserted first and the new composition starts after it. A commit with an empty
    // preedit falls through to setMarkedText, which ends the composition.
    if (!commit.isEmpty())
        insertText(commit);
    // With no old and no new composition there is nothing to change, and setMarkedText would
    // needlessly drop the keyboard's pending key event.
    if (preedit.isEmpty() && !hasMarkedText())
        return;
    // The input method's cursor inside the preedit is the selection.
    TextInputRange selection{preedit.size(), 0};
    // Without a cursor attribute the cursor stays at the end of the preedit. A start outside the
    // text is pulled in: 7 in a preedit of three characters becomes 3.
    for (const QInputMethodEvent::Attribute& attribute : event.attributes())
        if (attribute.type == QInputMethodEvent::Cursor)
            selection = {std::clamp<int64_t>(attribute.start, 0, preedit.size()), 0};
    setMarkedText(preedit, selection);
}

QVariant TerminalTextInput::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle: return view_.caretFrame();
    case Qt::ImFont: return view_.font();
    // Zero matches the empty surrounding text reported below; another position would point outside
    // it.
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition: return 0;
    case Qt::ImSurroundingText:
    case Qt::ImCurrentSelection:
    case Qt::ImTextBeforeCursor:
    case Qt::ImTextAfterCursor: return QString();
    case Qt::ImAbsolutePosition: {
        const TextInputRange range = selectedRange();
        return static_cast<qlonglong>(range.location == TextInputRange::notFound ? 0 : range.location);
    }
    default: return {};
    }
}

// ---------------------------------------------------------------- text input client

void TerminalTextInput::insertText(const QString& text) { keyboard_.insertText(utf8(text), false); }

void TerminalTextInput::setMarkedText(const QString& text, TextInputRange selectedRange)
{
    keyboard_.pendingKittyKeyEvent.reset();
    if (text.isEmpty())
        markedTextStorage_.reset();
    else
        markedTextStorage_ = text;
    markedSelectedRange_ = selectedRange;
    // The keyboard's flag has to change together with the stored text, here and in
    // clearMarkedText, or the two would disagree on whether a composition is running.
    keyboard_.kittyIsComposing = markedTextStorage_.has_value();
    updateMarkedTextOverlay();
}

void TerminalTextInput::clearMarkedText()
{
    markedTextStorage_.reset();
    markedSelectedRange_ = {};
    keyboard_.kittyIsComposing = false;
    updateMarkedTextOverlay();
}

TextInputRange TerminalTextInput::markedRange() const noexcept
{
    if (!markedTextStorage_)
        return {};
    return {0, markedTextStorage_->size()};
}

TextInputRange TerminalTextInput::selectedRange() const
{
    ViewTerminal& terminal = view_.terminal();
    const auto session = view_.renderOwner().session();
    const std::shared_ptr<SelectionService> selection = session ? session->selection : nullptr;
    return terminal.terminalLock.withLock([&]() -> TextInputRange {
        const int64_t cols = terminal.cols();
        if (selection && selection->active()) {
            // With 80 columns, a start at row 2, column 5 is 165 and an end at row 1, column 70 is
            // 150. A selection made backwards thus still gives a range from 150 with length 15.
            // Equal ends count as no selection, and the caret is reported instead.
            const int64_t start = selection->start().row * cols + selection->start().col;
            const int64_t end = selection->end().row * cols + selection->end().col;
            if (start != end)
                return {std::min(start, end), std::abs(end - start)};
        }
        return {terminal.buffer().y() * cols + terminal.buffer().x(), 0};
    });
}

std::optional<QString> TerminalTextInput::attributedSubstring(TextInputRange proposed,
                                                              TextInputRange* actualRange) const
{
    if (!markedTextStorage_ || proposed.location == TextInputRange::notFound)
        return std::nullopt;
    const int64_t length = markedTextStorage_->size();
    if (proposed.location < 0 || proposed.location >= length)
        return std::nullopt;
    // For five stored characters, a request at 3 for 10 gives 2 characters, and actualRange
    // becomes {3, 2}.
    const int64_t count = std::min(length - proposed.location, proposed.length);
    if (count <= 0)
        return std::nullopt;
    if (actualRange)
        *actualRange = {proposed.location, count};
    return markedTextStorage_->mid(static_cast<qsizetype>(proposed.location), static_cast<qsizetype>(count));
}

QRectF TerminalTextInput::firstRectForCharacterRange(TextInputRange range, TextInputRange* actualRange) const
{
    // The caret's rectangle stands for the whole request, so the range is echoed unchanged, even
    // when no rectangle can be given.
    if (actualRange)
        *actualRange = range;
    if (!view_.window() || !view_.window()->windowHandle())
        return {};
    const QRectF caret = view_.caretFrame();
    return {QPointF(view_.mapToGlobal(caret.topLeft())), caret.size()};
}

int64_t TerminalTextInput::characterIndex(QPointF windowPoint) const
{
    const auto cell = view_.cellDimension();
    if (!cell || cell->width() <= 0 || cell->height() <= 0)
        return TextInputRange::notFound;
    const QPointF point = view_.mapFrom(view_.window(), windowPoint);
    const double col = std::floor(point.x() / cell->width());
    const double row = std::floor(point.y() / cell->height());
    // Converting an infinite or NaN value to an integer is undefined, so such points are turned
    // away before the casts. With 10 by 20 cells and 80 columns, the point (35, 45) is column 3,
    // row 2, position 163.
    if (!std::isfinite(col) || !std::isfinite(row))
        return TextInputRange::notFound;
    const int64_t cols = view_.terminal().terminalLock.withLock([&] { return view_.terminal().cols(); });
    return static_cast<int64_t>(row) * cols + static_cast<int64_t>(col);
}

// ---------------------------------------------------------------- overlay

std::pair<QColor, QColor> TerminalTextInput::markedTextColorsAtCaret() const
{
    ViewTerminal& terminal = view_.terminal();
    const bool reversed = view_.crossThreadState().reverseColorsActive;
    const QColor nativeText =
        (reversed ? view_.nativeBackgroundColor() : view_.nativeForegroundColor()).value_or(QColor(Qt::white));
    return terminal.terminalLock.withLock([&] {
        Buffer& buffer = terminal.buffer();
        const BufferLine& line = buffer.ensureLine(buffer.yBase() + buffer.y());
        Attribute attribute = Attribute::defaultAttribute();
        // A caret beyond the line's stored cells keeps the default attribute, since there is no
        // cell to read.
        if (buffer.x() < line.count() && buffer.cellArena())
            attribute = buffer.cellArena()->cellAttribute(line.packedCell(buffer.x()));
        const bool bold = attribute.style.contains(CharacterStyle::bold);
        const bool bright = view_.useBrightColors();
        // An inverse cell shows its colours swapped, so its background becomes the text colour and
        // its foreground the backdrop.
        if (attribute.style.contains(CharacterStyle::inverse))
            return std::pair{view_.resolveNativeColor(attribute.bg, true, bold, bright),
                             view_.resolveNativeColor(attribute.fg, false, bold, bright)};
        return std::pair{nativeText, view_.resolveNativeColor(attribute.bg, false, bold, bright)};
    });
}

void TerminalTextInput::updateMarkedTextOverlay()
{
    if (!markedTextStorage_ || markedTextStorage_->isEmpty()) {
        // The overlay is deleted, not hidden; the pointer is cleared because the next composition
        // tests it to decide whether to make a new one.
        delete markedTextOverlay_;
        markedTextOverlay_ = nullptr;
        return;
    }
    if (!markedTextOverlay_) {
        markedTextOverlay_ = new DictationOverlayTextView(&view_);
        markedTextOverlay_->setGeometry(0, 0, 0, 0);
        markedTextOverlay_->show();
    }
    markedTextOverlay_->raise();
    const auto [foreground, background] = markedTextColorsAtCaret();
    markedTextOverlay_->overlayBackgroundColor = background;
    markedTextOverlay_->update();
    const auto cell = view_.cellDimension();
    if (!cell)
        return;
    // About one cell per character: letters spaced out to the cell width.
    QFont font = view_.font();
    // Letter spacing fills the gap between glyph and cell: a cell 10 wide and a W of 8.4 give 1.6.
    // It is held at zero when the glyph is the wider one.
    const double kerning = std::max(0.0, cell->width() - QFontMetricsF(font).horizontalAdvance(QChar('W')));
    font.setLetterSpacing(QFont::AbsoluteSpacing, kerning);
    const double width = std::max(static_cast<double>(view_.width()) - 8, cell->width());
    const QRectF caret = view_.caretFrame();
    // The overlay starts 4 pixels from the view's left edge, so the indent leaves those out: a
    // caret at x 84 gives 80, and 4 + 80 is 84 again.
    const double indent = std::max(0.0, caret.x() - 4);
    const double height = markedTextOverlay_->layOut(*markedTextStorage_, font, foreground, width, cell->height(),
                                                     indent);
    // The first line is level with the caret; further lines extend downwards.
    markedTextOverlay_->setGeometry(QRectF(4, caret.top(), width, height).toAlignedRect());
}

} // namespace vorlith
