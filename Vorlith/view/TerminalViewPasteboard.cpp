/*
 * Moves text between the terminal and the system clipboard, and selects the whole buffer.
 * Selection reads and changes run under the terminal lock, while clipboard access happens outside
 * it. A clipboard paste goes through pasteText, which sends it at once or first asks the view's
 * delegate.
 */
#include "Vorlith/view/TerminalViewPasteboard.h"

#include "Vorlith/selection/SelectionService.h"
#include "Vorlith/terminal/TerminalDelegate.h"
#include "Vorlith/view/TerminalView.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <optional>

namespace vorlith {

namespace {

QClipboard::Mode clipboardMode(KittyClipboardLocation location)
{
    return location == KittyClipboardLocation::primary ? QClipboard::Selection : QClipboard::Clipboard;
}

} // namespace

const std::set<uint8_t>& TerminalViewPasteboard::pasteUnsafeControlBytes()
{
    // Built once on the first call, so the returned reference stays valid for later callers.
    static const std::set<uint8_t> bytes = [] {
        std::set<uint8_t> out = standardPasteControlBytes();
        out.insert(0x1B);
        return out;
    }();
    return bytes;
}

void TerminalViewPasteboard::copy()
{
    Terminal& terminal = view_.terminal();
    const std::string text = terminal.terminalLock.withLock([&] { return view_.selection_->selectedText(); });
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(QString::fromStdString(text), QClipboard::Clipboard);
}

void TerminalViewPasteboard::paste(KittyClipboardLocation location)
{
    // The hook goes first: when it returns true, the paste ends before the clipboard is read.
    if (offerPasteEvent && offerPasteEvent(location))
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        return;
    const QClipboard::Mode mode = clipboardMode(location);
    // Without a primary selection on the platform, the paste does nothing rather than fall back to
    // the ordinary clipboard.
    if (mode == QClipboard::Selection && !clipboard->supportsSelection())
        return;
    const std::string text = clipboard->text(mode).toStdString();
    if (!text.empty())
        pasteText(text);
}

void TerminalViewPasteboard::selectAll()
{
    view_.terminal().terminalLock.withLock([&] { view_.selection_->selectAll(); });
    view_.requestFrame();
}

bool TerminalViewPasteboard::pasteText(std::string_view text)
{
    if (text.empty())
        return false;
    view_.ensureCaretIsVisible();
    Terminal& terminal = view_.terminal();
    TerminalPasteRequest request;
    request.text = std::string(text);
    const bool lineBreak = std::any_of(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; });
    // With ESC always neutralised, only line breaks outside a bracketed paste can act by themselves.
    const std::optional<TerminalPasteResult> sent = terminal.terminalLock.withLock(
        [&]() -> std::optional<TerminalPasteResult> {
            // An empty result means nothing was sent yet: with bracketed paste off, "ls\n" stops
            // here for confirmation, while "ls" is sent directly.
            if (!terminal.modes.bracketedPasteMode && lineBreak)
                return std::nullopt;
            return terminal.kittyClipboardPaste(request, true);
        });
    if (sent)
        return *sent == TerminalPasteResult::textSent;
    const auto delegate = view_.terminalDelegate();
    // Asked with the lock released, so the terminal is not held up during the decision. No
    // delegate counts as a refusal.
    if (!delegate || !delegate->confirmPaste(view_, *request.text))
        return false;
    // The lock is taken afresh, so the terminal's modes may differ from those tested above.
    const TerminalPasteResult result = terminal.terminalLock.withLock(
        [&] { return terminal.kittyClipboardPaste(request, true); });
    return result == TerminalPasteResult::textSent;
}

} // namespace vorlith
