/*
 * Connects the terminal's protocol interface to the sixel, clipboard, keyboard and graphics
 * implementations. The factory methods each build a new object bound to the terminal they are
 * given, so per-terminal state lives in those objects, while key encoding is a plain function
 * call.
 */
#include "Vorlith/protocols/StandardProtocols.h"

#include "Vorlith/protocols/KittyClipboardProtocol.h"
#include "Vorlith/protocols/KittyKeyboard.h"
#include "Vorlith/protocols/SixelDcsHandler.h"
#include "Vorlith/protocols/kitty/KittyGraphics.h"

namespace vorlith {

namespace {

class StandardProtocols final : public TerminalProtocols {
public:
    std::shared_ptr<DcsHandler> sixelHandler(Terminal& terminal) override
    {
        return std::make_shared<SixelDcsHandler>(terminal, SixelDcsHandler::dispatchLimits);
    }

    std::optional<std::vector<uint8_t>> encodeKey(const KittyKeyEvent& event, KittyKeyboardFlags flags,
                                                  KittyKeyEncodingModes modes) override
    {
        return encodeKittyKeyEvent(event, flags, modes);
    }

    std::shared_ptr<TerminalClipboardProtocol> clipboardProtocol(Terminal& terminal) override
    {
        return std::make_shared<KittyClipboardProtocol>(terminal);
    }

    std::shared_ptr<TerminalKittyGraphics> kittyGraphics(Terminal& terminal) override
    {
        return std::make_shared<KittyGraphics>(terminal);
    }
};

} // namespace

std::shared_ptr<TerminalProtocols> standardTerminalProtocols()
{
    // The first call builds it. C++ initialises a local static once even when several threads
    // arrive together, so callers share one object.
    static const std::shared_ptr<TerminalProtocols> protocols = std::make_shared<StandardProtocols>();
    return protocols;
}

} // namespace vorlith
