#pragma once

#include <QLabel>

namespace corvane::ui {

// One line of text cut to the label's width on every resize, in the middle or at the tail; the
// whole text stays available through fullText().
class ElidedLabel : public QLabel {
public:
    ElidedLabel(QString text, Qt::TextElideMode mode, QWidget* parent = nullptr);

    [[nodiscard]] const QString& fullText() const { return full_; }
    void setFullText(QString text);
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString full_;
    Qt::TextElideMode mode_;
};

} // namespace corvane::ui
