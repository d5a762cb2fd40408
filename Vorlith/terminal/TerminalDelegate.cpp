/*
 * Supplies the default behaviour for the callbacks a terminal makes to its host. Plain
 * notifications are ignored, and requests for data or services answer with an empty optional,
 * false or a default value. A few do real work: user events and Kitty pastes go out through send,
 * colour changes are written back into the terminal, and colour queries read from it. send itself
 * discards its data here, so a host has to supply its own for output to go anywhere.
 */
#include "Vorlith/terminal/TerminalDelegate.h"

#include "Vorlith/terminal/Terminal.h"

namespace vorlith {

// Built on the first call and kept until the program ends, so the returned reference stays valid
// between calls.
const std::set<uint8_t>& standardPasteControlBytes()
{
    static const std::set<uint8_t> bytes{3, 15, 17, 18, 19, 21, 22, 23, 26, 28};
    return bytes;
}

void TerminalDelegate::showCursor(Terminal&) {}
void TerminalDelegate::hideCursor(Terminal&) {}
void TerminalDelegate::setTerminalTitle(Terminal&, const std::string&) {}
void TerminalDelegate::setTerminalIconTitle(Terminal&, const std::string&) {}

std::optional<std::vector<uint8_t>> TerminalDelegate::windowManipulation(Terminal&, const WindowManipulationCommand&)
{
    return std::nullopt;
}

void TerminalDelegate::sizeChanged(Terminal&) {}
void TerminalDelegate::send(Terminal&, Bytes) {}
void TerminalDelegate::sendUserEvent(Terminal& source, Bytes data) { send(source, data); }
void TerminalDelegate::bufferActivated(Terminal&) {}
void TerminalDelegate::synchronizedOutputChanged(Terminal&, bool) {}
void TerminalDelegate::bell(Terminal&) {}
void TerminalDelegate::selectionChanged(Terminal&) {}
bool TerminalDelegate::isChildTrusted(Terminal&) { return true; }
std::optional<CellPixelSize> TerminalDelegate::cellPixelSize(Terminal&) { return std::nullopt; }
void TerminalDelegate::mouseModeChanged(Terminal&) {}
void TerminalDelegate::cursorStyleChanged(Terminal&, CursorStyle) {}
void TerminalDelegate::hostCurrentDirectoryUpdated(Terminal&) {}
void TerminalDelegate::hostCurrentDocumentUpdated(Terminal&) {}
void TerminalDelegate::colorChanged(Terminal&, std::optional<int64_t>) {}

// Inside the terminal's own setter guard, so these only store the colour.
void TerminalDelegate::setForegroundColor(Terminal& source, const Color& color) { source.setForegroundColor(color); }
void TerminalDelegate::setBackgroundColor(Terminal& source, const Color& color) { source.setBackgroundColor(color); }
// An empty optional is passed on unchanged rather than replaced by a colour.
void TerminalDelegate::setCursorColor(Terminal& source, const std::optional<Color>& color)
{
    source.setCursorColor(color);
}

TerminalColors TerminalDelegate::queryColors(Terminal& source)
{
    return {source.foregroundColor(), source.backgroundColor()};
}

void TerminalDelegate::iTermContent(Terminal&, Bytes) {}
void TerminalDelegate::clipboardCopy(Terminal&, const std::vector<uint8_t>&) {}
std::optional<std::vector<uint8_t>> TerminalDelegate::clipboardRead(Terminal&) { return std::nullopt; }
bool TerminalDelegate::handleClipboardRead(Terminal&, const std::string&) { return false; }
// Returns a copy of the shared set, so a caller can change its result without affecting later
// calls.
std::set<uint8_t> TerminalDelegate::pasteControlBytes(Terminal&) { return standardPasteControlBytes(); }
KittyClipboardCapabilities TerminalDelegate::kittyClipboardCapabilities(Terminal&) { return {}; }

// True is returned whatever becomes of the data, because send reports no result.
bool TerminalDelegate::sendKittyPaste(Terminal& source, Bytes data)
{
    send(source, data);
    return true;
}

// The callback is dropped without being called, so after false a caller must not wait for it; the
// three Kitty requests below behave alike.
bool TerminalDelegate::kittyClipboardAvailableMimeTypes(Terminal&, KittyClipboardLocation,
                                                        std::function<void(std::optional<std::vector<std::string>>)>)
{
    return false;
}

bool TerminalDelegate::kittyClipboardRead(Terminal&, KittyClipboardLocation, const std::string&,
                                          std::function<void(KittyClipboardReadResult)>)
{
    return false;
}

bool TerminalDelegate::kittyClipboardWrite(Terminal&, KittyClipboardLocation, const KittyClipboardWriteContent&,
                                           std::function<void(KittyClipboardWriteResult)>)
{
    return false;
}

bool TerminalDelegate::kittyClipboardRequestPermission(Terminal&, const KittyClipboardPermissionRequest&,
                                                       std::function<void(KittyClipboardPermissionResult)>)
{
    return false;
}

void TerminalDelegate::notify(Terminal&, const std::string&, const std::string&) {}
void TerminalDelegate::progressReport(Terminal&, const ProgressReport&) {}
void TerminalDelegate::programStatusChanged(Terminal&, const std::vector<TerminalProgramStatus>&) {}
// The byte vector arrives by non-const reference, so an implementation may modify it or move from
// it; here it is left untouched.
void TerminalDelegate::placeRasterImage(Terminal&, std::vector<uint8_t>&, int64_t, int64_t) {}
void TerminalDelegate::placeEncodedImage(Terminal&, const std::vector<uint8_t>&, ImageSizeRequest, ImageSizeRequest,
                                         bool)
{}

} // namespace vorlith
