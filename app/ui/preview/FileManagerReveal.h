#pragma once

#include <string>

namespace corvane::ui {

// Shows an item selected in the desktop's file manager (the freedesktop FileManager1 D-Bus
// service); without one, opens the folder that holds it.
void revealInFileManager(const std::string& path);

} // namespace corvane::ui
