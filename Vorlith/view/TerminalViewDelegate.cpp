/*
 * Gives the delegate's optional callbacks their default behaviour, so a host overrides only what
 * it handles. Notifications do nothing apart from the beep, and queries return a neutral value:
 * nullopt or unsupported sends the view's clipboard code on to its own clipboards. The two request
 * functions bridge to the direct forms by calling them and handing the result to the completion.
 */
#include "Vorlith/view/TerminalViewDelegate.h"

#include <QApplication>

namespace vorlith {

void TerminalViewDelegate::scrolled(TerminalView&, double) {}
void TerminalViewDelegate::bell(TerminalView&) { QApplication::beep(); }
std::optional<std::vector<uint8_t>> TerminalViewDelegate::clipboardRead(TerminalView&) { return std::nullopt; }
// Default-constructed capabilities; the view stores them just as it would a host's own answer.
KittyClipboardCapabilities TerminalViewDelegate::kittyClipboardCapabilities(TerminalView&) { return {}; }
std::optional<std::vector<std::string>> TerminalViewDelegate::kittyClipboardAvailableMimeTypes(TerminalView&,
                                                                                               KittyClipboardLocation)
{
    return std::nullopt;
}
std::optional<KittyClipboardReadResult> TerminalViewDelegate::kittyClipboardRead(TerminalView&, KittyClipboardLocation,
                                                                                 const std::string&)
{
    return std::nullopt;
}
KittyClipboardWriteResult TerminalViewDelegate::kittyClipboardWrite(TerminalView&, KittyClipboardLocation,
                                                                    const KittyClipboardWriteContent&)
{
    return KittyClipboardWriteResult::unsupported;
}
KittyClipboardPermissionResult
TerminalViewDelegate::kittyClipboardRequestPermission(TerminalView&, const KittyClipboardPermissionRequest&)
{
    return {};
}
void TerminalViewDelegate::requestClipboardRead(TerminalView& source,
                                                std::function<void(std::optional<std::vector<uint8_t>>)> completion)
{
    // The call is virtual, so a host that overrides only clipboardRead is still asked. The
    // completion runs before this function returns, and callers must be ready for that.
    completion(clipboardRead(source));
}
void TerminalViewDelegate::requestKittyClipboardPermission(
    TerminalView& source, const KittyClipboardPermissionRequest& request,
    std::function<void(KittyClipboardPermissionResult)> completion)
{
    completion(kittyClipboardRequestPermission(source, request));
}
void TerminalViewDelegate::iTermContent(TerminalView&, std::span<const uint8_t>) {}
void TerminalViewDelegate::rangeChanged(TerminalView&, int64_t, int64_t) {}
void TerminalViewDelegate::programStatusChanged(TerminalView&, const std::vector<TerminalProgramStatus>&) {}
bool TerminalViewDelegate::confirmPaste(TerminalView&, const std::string&) { return false; }

} // namespace vorlith
