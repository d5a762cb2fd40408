#pragma once

#include "Vorlith/terminal/TerminalProgramStatus.h"
#include "Vorlith/terminal/input/KittyClipboardTypes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vorlith {

class TerminalView;

// The host of a TerminalView. Every call arrives on the main thread with the view as source.
class TerminalViewDelegate {
public:
    virtual ~TerminalViewDelegate() = default;

    virtual void sizeChanged(TerminalView& source, int64_t newCols, int64_t newRows) = 0;
    virtual void setTerminalTitle(TerminalView& source, const std::string& title) = 0;
    virtual void hostCurrentDirectoryUpdated(TerminalView& source, const std::optional<std::string>& directory) = 0;
    virtual void send(TerminalView& source, std::span<const uint8_t> data) = 0;
    virtual void scrolled(TerminalView& source, double position);
    virtual void requestOpenLink(TerminalView& source, const std::string& link,
                                 const std::map<std::string, std::string>& params) = 0;
    // Default: the system beep.
    virtual void bell(TerminalView& source);
    virtual void clipboardCopy(TerminalView& source, const std::vector<uint8_t>& content) = 0;
    // A program asks for the clipboard (OSC 52). Default: refused.
    virtual std::optional<std::vector<uint8_t>> clipboardRead(TerminalView& source);
    virtual KittyClipboardCapabilities kittyClipboardCapabilities(TerminalView& source);
    // The Kitty clipboard protocol's requests. No list, no answer or unsupported lets the view
    // serve the request from the clipboards itself. Default permission: deny.
    virtual std::optional<std::vector<std::string>> kittyClipboardAvailableMimeTypes(TerminalView& source,
                                                                                     KittyClipboardLocation location);
    // A read's answer: data, unavailable, denied or busy; none lets the view read the clipboard.
    virtual std::optional<KittyClipboardReadResult>
    kittyClipboardRead(TerminalView& source, KittyClipboardLocation location, const std::string& mimeType);
    virtual KittyClipboardWriteResult kittyClipboardWrite(TerminalView& source, KittyClipboardLocation location,
                                                          const KittyClipboardWriteContent& content);
    virtual KittyClipboardPermissionResult
    kittyClipboardRequestPermission(TerminalView& source, const KittyClipboardPermissionRequest& request);
    virtual void iTermContent(TerminalView& source, std::span<const uint8_t> content);
    virtual void rangeChanged(TerminalView& source, int64_t startY, int64_t endY);
    virtual void programStatusChanged(TerminalView& source, const std::vector<TerminalProgramStatus>& statuses);
    // The forms the view calls, so that the host may ask the person first. The defaults answer
    // at once from the two above. A read may stay unanswered (the program gets no reply); a
    // permission request is answered exactly once. Completions run on the main thread.
    virtual void requestClipboardRead(TerminalView& source,
                                      std::function<void(std::optional<std::vector<uint8_t>>)> completion);
    virtual void requestKittyClipboardPermission(TerminalView& source, const KittyClipboardPermissionRequest& request,
                                                 std::function<void(KittyClipboardPermissionResult)> completion);
    // A paste that could run commands by itself (line breaks outside a bracketed paste): true
    // sends it. Default: refused.
    virtual bool confirmPaste(TerminalView& source, const std::string& text);
};

} // namespace vorlith
