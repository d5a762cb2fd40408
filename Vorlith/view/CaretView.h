#pragma once

#include "Vorlith/buffer/Attribute.h"
#include "Vorlith/buffer/BufferLine.h"
#include "Vorlith/render/fonts/RunShaper.h"
#include "Vorlith/render/glyphs/CaretDrawing.h"
#include "Vorlith/terminal/CursorStyle.h"
#include "Vorlith/view/ViewRenderContextSource.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

class QPainter;
class QVariantAnimation;
class QTimer;

namespace vorlith {

class TerminalView;

// What one frame tells the caret about the cell under the cursor.
struct CaretViewRenderData {
    int32_t code = 0;
    int8_t width = 1;
    Attribute cellAttribute;
    std::string character;
    QColor cursorColor;
    QColor textColor;
    bool textBlinkVisible = true;
    bool customBlockGlyphs = true;
    std::optional<QFont> normalFont;
};

// The text cursor: a child one cell large over the cursor's cell. Draws a block, underline or bar
// (a hollow box while unfocused), the character under a block in the text colour (placed in its
// cells by the renderer's rules), and blinks by
// fading its own opacity, so a blink never redraws the terminal. Ignores the mouse.
class CaretView final : public QWidget {
public:
    static constexpr int blinkMilliseconds = 700;

    CaretView(TerminalView* terminal, CursorStyle style);
    ~CaretView() override;

    [[nodiscard]] CursorStyle style() const noexcept { return style_; }
    void setStyle(CursorStyle style);
    [[nodiscard]] bool tracksFocus() const noexcept { return tracksFocus_; }
    void setTracksFocus(bool tracks);
    [[nodiscard]] bool focused() const noexcept { return focused_; }
    void setFocused(bool focused);
    // Focus as drawing and blinking see it: the view's focus while tracking it, else true.
    [[nodiscard]] bool effectiveFocus() const;

    QColor defaultCaretColor;
    QColor caretColor;
    std::optional<QColor> defaultCaretTextColor;
    std::optional<QColor> caretTextColor;
    QColor bgColor;

    void applyRenderData(const CaretViewRenderData& data);
    // Re-evaluates the blink for the current style and focus and redraws.
    void updateAnimation();
    // Keeps the caret solid for one blink interval, then blinks again (after user input).
    void restartBlink();
    // Stops blinking and shows the caret fully opaque.
    void stopAnimations();

    [[nodiscard]] bool isBlinking() const;
    [[nodiscard]] double opacity() const noexcept { return opacity_; }
    [[nodiscard]] int64_t glyphColumnWidth() const noexcept { return glyphColumnWidth_; }
    [[nodiscard]] const QString& text() const noexcept { return text_; }
    // The character typeset with its font and placement policy; none before the first render data.
    [[nodiscard]] const std::optional<std::vector<CaretGlyphRun>>& ctline() const noexcept { return ctline_; }
    [[nodiscard]] const QColor& renderCursorColor() const noexcept { return renderCursorColor_; }
    [[nodiscard]] const QColor& renderTextColor() const noexcept { return renderTextColor_; }
    // The separator under the cursor when it has a built-in shape (none while its cell blinks hidden).
    [[nodiscard]] std::optional<uint32_t> powerlineCodePoint() const noexcept { return powerlineCodePoint_; }
    // How the cursor's row is drawn: separators on double-width and double-height rows scale with it.
    [[nodiscard]] BufferLine::RenderLineMode powerlineRenderMode() const noexcept { return powerlineRenderMode_; }
    void setPowerlineRenderMode(BufferLine::RenderLineMode mode);

    [[nodiscard]] static bool isBlinkingStyle(CursorStyle style) noexcept;
    [[nodiscard]] static bool isBlockStyle(CursorStyle style) noexcept;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setBlinkAnimation(bool active);
    // The engine faces of the terminal view's four fonts.
    [[nodiscard]] std::array<FontPtr, 4> terminalFonts();

    QPointer<TerminalView> terminal_;
    CursorStyle style_;
    bool tracksFocus_ = true;
    bool focused_ = false;
    int64_t glyphColumnWidth_ = 1;
    QString text_;
    std::optional<std::vector<CaretGlyphRun>> ctline_;
    // What the typeset line was made from: a frame with the same cell under the caret and the
    // same fonts keeps it.
    struct TypesetKey {
        std::string character;
        Attribute attribute;
        std::optional<QFont> normalFont;
        std::array<FontPtr, 4> fonts;
        const void* fallbackProvider = nullptr;
        int64_t fallbackIdentity = 0;
        bool operator==(const TypesetKey&) const = default;
    };
    std::optional<TypesetKey> typesetKey_;
    QColor renderCursorColor_;
    QColor renderTextColor_ = Qt::black;
    bool renderCustomBlockGlyphs_ = true;
    FontPtr renderNormalFont_;
    ViewRenderContextSource fontSource_;
    RunShaper shaper_;
    std::optional<uint32_t> powerlineCodePoint_;
    BufferLine::RenderLineMode powerlineRenderMode_ = BufferLine::RenderLineMode::single;
    double opacity_ = 1;
    QVariantAnimation* animation_ = nullptr;
    QTimer* restartTimer_ = nullptr;
};

} // namespace vorlith
