#pragma once

#include "Vorlith/terminal/CursorStyle.h"
#include "Vorlith/terminal/input/KittyClipboardTypes.h"
#include "Vorlith/buffer/Color.h"
#include "Vorlith/terminal/osc/ProgressReport.h"
#include "Vorlith/terminal/TerminalOptions.h"
#include "Vorlith/terminal/TerminalProgramStatus.h"
#include "Vorlith/terminal/query/WindowManipulationCommand.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace vorlith {

class Terminal;

// Control characters a line discipline gives a special meaning (interrupt, discard, start,
// reprint, stop, kill, literal next, word erase, suspend, quit); a paste turns them into spaces.
[[nodiscard]] const std::set<uint8_t>& standardPasteControlBytes();

struct CellPixelSize {
    int64_t width = 0;
    int64_t height = 0;
    friend bool operator==(const CellPixelSize&, const CellPixelSize&) = default;
};

struct TerminalColors {
    Color foreground;
    Color background;
};

// The host of a Terminal. The terminal holds it weakly and calls it with its TerminalLock
// held, on the thread that feeds or changes it: an implementation must not take that lock
// again, must not wait for the main thread and must return promptly. Every operation has a
// default, so a host implements only what it needs. The four kitty clipboard requests are the
// exception to the locking rule: the clipboard protocol calls them on its own queue without
// the lock, and their completions may run on any thread.
class TerminalDelegate {
public:
    virtual ~TerminalDelegate() = default;

    using Bytes = std::span<const uint8_t>;

    virtual void showCursor(Terminal& source);
    virtual void hideCursor(Terminal& source);
    virtual void setTerminalTitle(Terminal& source, const std::string& title);
    virtual void setTerminalIconTitle(Terminal& source, const std::string& title);
    // Bytes answering a report, or none; the terminal sends an answer on unchanged.
    virtual std::optional<std::vector<uint8_t>> windowManipulation(Terminal& source,
                                                                   const WindowManipulationCommand& command);
    virtual void sizeChanged(Terminal& source);
    // The terminal's own answers to the child (reports, query replies); valid only during the call.
    virtual void send(Terminal& source, Bytes data);
    // Bytes for the child that stand for an act of the user (mouse reports, focus changes,
    // clicks in the input line); valid only during the call. Default: send.
    virtual void sendUserEvent(Terminal& source, Bytes data);
    virtual void bufferActivated(Terminal& source);
    virtual void synchronizedOutputChanged(Terminal& source, bool active);
    virtual void bell(Terminal& source);
    virtual void selectionChanged(Terminal& source);
    // False suppresses OSC 6, OSC 7 and DECRQCRA.
    virtual bool isChildTrusted(Terminal& source);
    virtual std::optional<CellPixelSize> cellPixelSize(Terminal& source);
    virtual void mouseModeChanged(Terminal& source);
    virtual void cursorStyleChanged(Terminal& source, CursorStyle newStyle);
    virtual void hostCurrentDirectoryUpdated(Terminal& source);
    virtual void hostCurrentDocumentUpdated(Terminal& source);
    // idx none: the whole palette changed.
    virtual void colorChanged(Terminal& source, std::optional<int64_t> idx);
    // The defaults of the three colour operations assign the colour back to the source.
    virtual void setForegroundColor(Terminal& source, const Color& color);
    virtual void setBackgroundColor(Terminal& source, const Color& color);
    virtual void setCursorColor(Terminal& source, const std::optional<Color>& color);
    // Default: the source's foregroundColor and backgroundColor.
    virtual TerminalColors queryColors(Terminal& source);
    virtual void iTermContent(Terminal& source, Bytes content);
    virtual void clipboardCopy(Terminal& source, const std::vector<uint8_t>& content);
    virtual std::optional<std::vector<uint8_t>> clipboardRead(Terminal& source);
    // True: the host answers the OSC 52 query itself and the terminal sends nothing.
    virtual bool handleClipboardRead(Terminal& source, const std::string& selection);
    virtual std::set<uint8_t> pasteControlBytes(Terminal& source);
    virtual KittyClipboardCapabilities kittyClipboardCapabilities(Terminal& source);
    // Default: send(source, data) and true.
    virtual bool sendKittyPaste(Terminal& source, Bytes data);
    // The four requests answer false when they cannot serve the call (the completion is then
    // never called); true obliges the host to call the completion exactly once.
    virtual bool
    kittyClipboardAvailableMimeTypes(Terminal& source, KittyClipboardLocation location,
                                     std::function<void(std::optional<std::vector<std::string>>)> completion);
    virtual bool kittyClipboardRead(Terminal& source, KittyClipboardLocation location, const std::string& mimeType,
                                    std::function<void(KittyClipboardReadResult)> completion);
    virtual bool kittyClipboardWrite(Terminal& source, KittyClipboardLocation location,
                                     const KittyClipboardWriteContent& content,
                                     std::function<void(KittyClipboardWriteResult)> completion);
    virtual bool kittyClipboardRequestPermission(Terminal& source, const KittyClipboardPermissionRequest& request,
                                                 std::function<void(KittyClipboardPermissionResult)> completion);
    virtual void notify(Terminal& source, const std::string& title, const std::string& body);
    virtual void progressReport(Terminal& source, const ProgressReport& report);
    virtual void programStatusChanged(Terminal& source, const std::vector<TerminalProgramStatus>& statuses);
    // RGBA pixels; the host may take the vector.
    virtual void placeRasterImage(Terminal& source, std::vector<uint8_t>& bytes, int64_t width, int64_t height);
    virtual void placeEncodedImage(Terminal& source, const std::vector<uint8_t>& data, ImageSizeRequest width,
                                   ImageSizeRequest height, bool preserveAspectRatio);
};

} // namespace vorlith
