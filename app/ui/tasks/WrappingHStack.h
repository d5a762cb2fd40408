#pragma once

#include <QLayout>
#include <QList>
#include <QRect>
#include <QSize>

#include <vector>

namespace corvane::ui {

// Lays its items out left to right and starts a new line when the next one would pass the
// width, like words in a paragraph. Items keep their ideal size; a line's items share its top.
class WrappingHStack : public QLayout {
public:
    struct RowItem {
        int index = 0;
        QSize size;
    };
    struct Row {
        std::vector<RowItem> items;
        int width = 0;
        int height = 0;
    };
    struct Rows {
        std::vector<Row> rows;
        int width = 0;
        int height = 0;
    };

    // The line breaking: a limit below 1 counts as 1; an item wider than the limit has a line
    // of its own.
    [[nodiscard]] static Rows makeRows(const std::vector<QSize>& sizes, int widthLimit, int horizontalSpacing,
                                       int verticalSpacing);
    // Top-left corners of the items for the bounds.
    [[nodiscard]] static std::vector<QRect> placements(const std::vector<QSize>& sizes, const QRect& bounds,
                                                       int horizontalSpacing, int verticalSpacing);

    WrappingHStack(int horizontalSpacing, int verticalSpacing, QWidget* parent = nullptr);
    ~WrappingHStack() override;

    [[nodiscard]] int horizontalSpacing() const { return horizontal_; }
    [[nodiscard]] int verticalSpacing() const { return vertical_; }

    void addItem(QLayoutItem* item) override;
    [[nodiscard]] int count() const override { return static_cast<int>(items_.size()); }
    [[nodiscard]] QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    [[nodiscard]] Qt::Orientations expandingDirections() const override { return {}; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    // The ideal-size answer: every item on a line of its own.
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    [[nodiscard]] std::vector<QSize> itemSizes() const;
    [[nodiscard]] QSize withMargins(QSize size) const;

    QList<QLayoutItem*> items_;
    int horizontal_;
    int vertical_;
};

} // namespace corvane::ui
