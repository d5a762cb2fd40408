#pragma once

#include <QFrame>
#include <QString>
#include <QWidget>

#include <functional>
#include <cstdint>
#include <string>
#include <vector>

class QGridLayout;

namespace corvane::ui {

// A clickable card of a gallery, with an optional context menu.
class SettingsTile : public QFrame {
public:
    struct MenuEntry {
        QString title; // empty: a separator
        std::function<void()> action;
    };
    explicit SettingsTile(QWidget* parent = nullptr);
    std::function<void()> onClick;
    std::vector<MenuEntry> menu;
    [[nodiscard]] bool isSelected() const { return property("selected").toBool(); }
    // The context menu's entry with this title; false when there is none.
    bool triggerMenuEntry(const QString& title);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

// A grid of colour cells, eight to a row.
class SwatchGrid : public QWidget {
public:
    explicit SwatchGrid(std::vector<std::int64_t> colors, QWidget* parent = nullptr);
    [[nodiscard]] const std::vector<std::int64_t>& colors() const { return colors_; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<std::int64_t> colors_;
};

// Lays the widgets out in as many columns of at least `minimumWidth` as `width` takes.
void fillGrid(QGridLayout* grid, const std::vector<QWidget*>& items, int minimumWidth, int width = 690);

} // namespace corvane::ui
