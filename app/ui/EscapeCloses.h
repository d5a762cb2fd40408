#pragma once

class QWidget;

namespace corvane::ui {

// Escape closes the window, as it does dialogs on the desktop.
void closeOnEscape(QWidget* window);

} // namespace corvane::ui
