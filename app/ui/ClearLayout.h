#pragma once

#include <QLayout>
#include <QWidget>

namespace corvane::ui {

// Empties a layout, deleting its widgets and nested layouts; for views rebuilt from their model.
inline void clearLayout(QLayout* layout)
{
    while (auto* item = layout->takeAt(0)) {
        if (auto* widget = item->widget())
            delete widget;
        else if (auto* inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

} // namespace corvane::ui
