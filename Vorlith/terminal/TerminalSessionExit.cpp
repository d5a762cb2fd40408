#include "Vorlith/terminal/Terminal.h"

namespace vorlith {

// The program ended: back to the normal screen with plain input modes.
void Terminal::prepareForSessionExit()
{
    parser.reset(*this);
    keyboard.keyboardModeNormal = {};
    keyboard.keyboardModeAlt = {};
    gCharsets = {};
    gcharset = 0;
    gLevel = 0;
    charset.reset();

    if (_buffer != altBuffer)
        return;
    syncNormalBufferSize();
    const int64_t x = normalBuffer->x();
    const int64_t y = normalBuffer->y();
    activateNormalBuffer(true);
    normalBuffer->setX(x); // the setters keep the cursor when negative
    normalBuffer->setY(y);
    markRowDirty(0);
    markRowDirty(_rows - 1);
    if (modes.cursorHidden) {
        modes.cursorHidden = false;
        if (const auto host = tdel.lock())
            host->showCursor(*this);
    }
    if (const auto host = tdel.lock())
        host->bufferActivated(*this);
}

} // namespace vorlith
