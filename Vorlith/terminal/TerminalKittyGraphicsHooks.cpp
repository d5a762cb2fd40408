#include "Vorlith/terminal/Terminal.h"

// The terminal's side of the kitty graphics protocol: the APC G entry and the hooks of the
// scroll, erase, screen-switch and reset paths, all handed to the store from the protocols.

namespace vorlith {

TerminalKittyGraphics* Terminal::ensureKittyGraphics()
{
    if (!kittyGraphics && protocols_)
        kittyGraphics = protocols_->kittyGraphics(*this);
    return kittyGraphics.get();
}

void Terminal::handleKittyGraphicsApc(std::span<const uint8_t> body)
{
    if (TerminalKittyGraphics* graphics = ensureKittyGraphics())
        graphics->handleApc(body);
}

void Terminal::scrollKittyPlacements(int64_t top, int64_t bottom, int64_t left, int64_t right, int64_t delta)
{
    if (hasKittyPlacements && kittyGraphics && delta != 0)
        kittyGraphics->scrollPlacements(top, bottom, left, right, delta);
}

void Terminal::shiftKittyPlacementsForTrimmedLine()
{
    if (hasKittyPlacements && kittyGraphics)
        kittyGraphics->shiftPlacementsForTrimmedLine();
}

void Terminal::clearAlternateKittyGraphics()
{
    if (kittyGraphics)
        kittyGraphics->clearAlternateScreen();
}

void Terminal::resetKittyGraphics()
{
    if (kittyGraphics)
        kittyGraphics->reset();
}

KittyGraphicsRenderSnapshot Terminal::kittyGraphicsRenderSnapshot()
{
    if (kittyGraphics)
        return kittyGraphics->renderSnapshot();
    return {};
}

} // namespace vorlith
