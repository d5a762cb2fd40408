#pragma once

#include <QString>

namespace corvane::ui {

// A stand-in glyph for each named symbol the assistant's views show.
[[nodiscard]] QString aiGlyph(const QString& symbolName);

} // namespace corvane::ui
