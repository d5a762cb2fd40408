#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

class QInputMethodEvent;

namespace vorlith {

class DictationOverlayTextView;
class TerminalView;
class TerminalViewKeyboard;

// A range of UTF-16 positions, as input methods count them.
struct TextInputRange {
    static constexpr int64_t notFound = std::numeric_limits<int64_t>::max();
    int64_t location = notFound;
    int64_t length = 0;
    friend bool operator==(const TextInputRange&, const TextInputRange&) = default;
};

// The view's side of input methods: committed text goes to the keyboard's insertText, marked
// (composing) text is kept here and shown in an overlay at the caret in the caret cell's
// colours; ranges and rectangles answer the input method's questions. Main thread only.
class TerminalTextInput {
public:
    TerminalTextInput(TerminalView& view, TerminalViewKeyboard& keyboard);
    ~TerminalTextInput();
    TerminalTextInput(const TerminalTextInput&) = delete;
    TerminalTextInput& operator=(const TerminalTextInput&) = delete;

    // --- Qt ---
    void inputMethodEvent(QInputMethodEvent& event);
    [[nodiscard]] QVariant inputMethodQuery(Qt::InputMethodQuery query) const;

    // --- Text input client ---
    void insertText(const QString& text);
    // Stores marked text (none when empty) and the selection inside it.
    void setMarkedText(const QString& text, TextInputRange selectedRange);
    void unmarkText() { clearMarkedText(); }
    void clearMarkedText();
    [[nodiscard]] bool hasMarkedText() const noexcept { return markedTextStorage_.has_value(); }
    [[nodiscard]] TextInputRange markedRange() const noexcept;
    [[nodiscard]] TextInputRange selectedRange() const;
    [[nodiscard]] const std::optional<QString>& markedTextStorage() const noexcept { return markedTextStorage_; }
    [[nodiscard]] TextInputRange markedSelectedRange() const noexcept { return markedSelectedRange_; }
    // The marked text in a proposed range, clipped to it; actualRange receives the clipped range.
    [[nodiscard]] std::optional<QString> attributedSubstring(TextInputRange proposed,
                                                             TextInputRange* actualRange = nullptr) const;
    // The caret's rectangle on the screen, whatever the range; empty without a window.
    [[nodiscard]] QRectF firstRectForCharacterRange(TextInputRange range, TextInputRange* actualRange = nullptr) const;
    // row × columns + column of a point in the window's coordinates.
    [[nodiscard]] int64_t characterIndex(QPointF windowPoint) const;

    // --- Overlay ---
    void updateMarkedTextOverlay();
    // (text colour, background colour) of the cell under the caret.
    [[nodiscard]] std::pair<QColor, QColor> markedTextColorsAtCaret() const;
    [[nodiscard]] DictationOverlayTextView* markedTextOverlay() const noexcept { return markedTextOverlay_; }

private:
    TerminalView& view_;
    TerminalViewKeyboard& keyboard_;
    std::optional<QString> markedTextStorage_;
    TextInputRange markedSelectedRange_;
    DictationOverlayTextView* markedTextOverlay_ = nullptr;
};

} // namespace vorlith
