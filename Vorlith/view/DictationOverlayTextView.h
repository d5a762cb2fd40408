#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <vector>

namespace vorlith {

// A text shown over the terminal while an input method composes: laid out in lines of a fixed
// height, the first line starting at an indent, painted on overlayBackgroundColor behind the
// laid-out lines only. Not editable, takes no input.
class DictationOverlayTextView final : public QWidget {
public:
    explicit DictationOverlayTextView(QWidget* parent = nullptr);

    // Lays the text out for a container of this width; returns the height used.
    double layOut(const QString& text, const QFont& font, const QColor& color, double width, double lineHeight,
                  double firstLineIndent);

    QColor overlayBackgroundColor = Qt::transparent;

    [[nodiscard]] const QString& text() const noexcept { return text_; }
    [[nodiscard]] const QColor& textColor() const noexcept { return textColor_; }
    // The rectangles of the laid-out lines (the container's width, not the text's).
    [[nodiscard]] const std::vector<QRectF>& lineFragments() const noexcept { return fragments_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QFont font_;
    QColor textColor_;
    double lineHeight_ = 0;
    double firstLineIndent_ = 0;
    double width_ = 0;
    std::vector<QRectF> fragments_;
};

} // namespace vorlith
