#include "Vorlith/terminal/Terminal.h"

// The 16 base colours and the strategy the 256-colour palette is derived with.

namespace vorlith {

void Terminal::installColors(const std::vector<Color>& colors)
{
    if (colors.size() != 16)
        return;
    palette.installedColors = colors;
    rebuildAnsiPalette(false);
}

void Terminal::setAnsi256PaletteStrategy(Ansi256PaletteStrategy strategy)
{
    if (_options.ansi256PaletteStrategy == strategy)
        return;
    TerminalOptions options = _options;
    options.ansi256PaletteStrategy = strategy;
    _options = std::move(options);
    rebuildAnsiPalette(true);
}

} // namespace vorlith
