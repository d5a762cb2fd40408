// The view's side of the Kitty clipboard protocol: the capabilities the host allows, the
// terminal's clipboard requests served by the delegate or the clipboards, and pastes.
#include "Vorlith/view/TerminalView.h"
#include "Vorlith/view/TerminalViewPasteboard.h"

#include "Vorlith/view/KittyClipboardBridge.h"
#include "Vorlith/view/TerminalViewTerminalHost.h"

#include <QPointer>

namespace vorlith {

// Builds the bridge on the first call and returns that same object afterwards. Creation takes no
// lock, so callers have to stay on one thread.
KittyClipboardBridge& TerminalView::kittyClipboardBridge()
{
    if (!kittyClipboardBridge_)
        kittyClipboardBridge_ = std::make_unique<KittyClipboardBridge>();
    return *kittyClipboardBridge_;
}

// Copies the delegate's current answer into the host's locked store, then tells the terminal. With
// no live delegate the default capabilities are stored, replacing whatever an earlier delegate
// allowed.
void TerminalView::refreshKittyClipboardCapabilities()
{
    KittyClipboardCapabilities capabilities;
    if (const auto strong = delegate_.lock())
        capabilities = strong->kittyClipboardCapabilities(*this);
    // The store's own lock is released again before the terminal is told, so this function never
    // asks for terminalLock while holding it.
    host_->kittyCapabilities.withLock([&](KittyClipboardCapabilities& stored) { stored = capabilities; });
    // Also called from within terminal callbacks, which hold the lock already.
    if (terminal_->terminalLock.isHeldByCurrentThread())
        terminal_->kittyClipboardCapabilitiesChanged();
    else
        terminal_->terminalLock.withLock([&] { terminal_->kittyClipboardCapabilitiesChanged(); });
}

// True only when a protocol object exists, paste events are enabled and the protocol's last seen
// capabilities hold the read bit for this clipboard. It doesn't ask the delegate, so a caller that
// needs a current answer must refresh first.
bool TerminalView::kittyPasteEventPossible(KittyClipboardLocation location)
{
    const uint8_t bit = location == KittyClipboardLocation::standard ? KittyClipboardCapabilities::readStandard
                                                                     : KittyClipboardCapabilities::readPrimary;
    return terminal_->terminalLock.withLock([&] {
        TerminalClipboardProtocol* protocol = terminal_->ensureKittyClipboardProtocol();
        return protocol && terminal_->kittyPasteEventsEnabled && protocol->lastCapabilities().contains(bit);
    });
}

// A list from the delegate is final even when it is empty; only nullopt leads on to the types
// found through the bridge.
std::vector<std::string> TerminalView::kittyAvailableMimeTypes(KittyClipboardLocation location)
{
    if (const auto delegate = delegate_.lock())
        if (auto types = delegate->kittyClipboardAvailableMimeTypes(*this, location))
            return *types;
    return KittyClipboardBridge::mimeMapping(kittyClipboardBridge().typeIdentifiers(location)).mimeTypes;
}

// Any engaged answer from the delegate ends the read, a denial included. Otherwise the MIME type
// is mapped to one of the clipboard's own type identifiers and read through the bridge; an unknown
// type and missing data both give the default result.
KittyClipboardReadResult TerminalView::kittyReadClipboard(KittyClipboardLocation location, const std::string& mimeType)
{
    if (const auto delegate = delegate_.lock())
        if (auto answer = delegate->kittyClipboardRead(*this, location, mimeType))
            return std::move(*answer);
    KittyClipboardBridge& bridge = kittyClipboardBridge();
    const auto mapping = KittyClipboardBridge::mimeMapping(bridge.typeIdentifiers(location));
    // Folds ASCII letters only, independent of the locale, so "Text/PLAIN" is looked up as
    // "text/plain". The delegate has been given the spelling as requested.
    std::string wanted = mimeType;
    for (char& c : wanted)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    const auto it = mapping.typeForMime.find(wanted);
    if (it == mapping.typeForMime.end())
        return {};
    auto data = bridge.data(location, it->second);
    if (!data)
        return {};
    return {KittyClipboardReadResult::Kind::data, std::move(*data)};
}

KittyClipboardWriteResult TerminalView::kittyWriteClipboard(KittyClipboardLocation location,
                                                            const KittyClipboardWriteContent& content)
{
    if (const auto delegate = delegate_.lock()) {
        const KittyClipboardWriteResult result = delegate->kittyClipboardWrite(*this, location, content);
        // Only unsupported passes the write on. Every other result is returned as it is, so a
        // write the host turned down doesn't reach the clipboard through the bridge.
        if (result != KittyClipboardWriteResult::unsupported)
            return result;
    }
    return kittyClipboardBridge().write(location, content);
}

// Describes the clipboard at one moment: its types, the change count as identity, and a read
// function that fetches data later and only while that count still holds.
std::optional<TerminalClipboardSnapshot> TerminalView::kittyClipboardSnapshot(KittyClipboardLocation location)
{
    KittyClipboardBridge& bridge = kittyClipboardBridge();
    TerminalClipboardSnapshot snapshot;
    snapshot.location = location;
    bool delegateForm = false;
    if (const auto delegate = delegate_.lock()) {
        if (auto types = delegate->kittyClipboardAvailableMimeTypes(*this, location)) {
            snapshot.mimeTypes = *types;
            // Even when the delegate supplies the types, the identity comes from the bridge,
            // because the read function below compares against the bridge's counter.
            snapshot.identity = bridge.changeCount(location);
            delegateForm = true;
        }
    }
    if (!delegateForm) {
        // A clipboard that keeps changing while it is read gives no snapshot after three tries.
        bool stable = false;
        // The types count only if the change count is equal before and after listing them. With 7
        // before and 8 after, the list may mix two contents and is dropped; with 7 both times it
        // is kept under identity 7.
        for (int attempt = 0; attempt < 3 && !stable; ++attempt) {
            const uint64_t before = bridge.changeCount(location);
            const auto types = bridge.typeIdentifiers(location);
            if (bridge.changeCount(location) == before) {
                snapshot.mimeTypes = KittyClipboardBridge::mimeMapping(types).mimeTypes;
                snapshot.identity = before;
                stable = true;
            }
        }
        if (!stable)
            return std::nullopt;
    }
    // The snapshot may outlive the view, so the read function holds the view weakly and shares
    // ownership of the queue.
    QPointer<TerminalView> weak(this);
    const uint64_t identity = snapshot.identity;
    std::shared_ptr<corvane::MainQueue> queue = mainQueue_;
    snapshot.read = [weak, queue, location, identity](const std::string& mimeType,
                                                      std::function<void(KittyClipboardReadResult)> completion) {
        // False means the completion will not be called. After true the posted task calls it, with
        // an empty result if the view has gone or the clipboard has changed by then.
        if (!weak)
            return false;
        queue->post([weak, location, identity, mimeType, completion] {
            // Read after the clipboard changed: what the snapshot promised is gone.
            if (weak && weak->kittyClipboardBridge().changeCount(location) == identity)
                completion(weak->kittyReadClipboard(location, mimeType));
            else
                completion(KittyClipboardReadResult{});
        });
        return true;
    };
    return snapshot;
}

bool TerminalView::sendKittyPasteEvent(KittyClipboardLocation location)
{
    // Must come before the check, which looks at the capabilities the protocol saw last.
    refreshKittyClipboardCapabilities();
    if (!kittyPasteEventPossible(location))
        return false;
    auto snapshot = kittyClipboardSnapshot(location);
    if (!snapshot)
        return false;
    ensureCaretIsVisible();
    TerminalPasteRequest request;
    request.snapshot = std::move(snapshot);
    // The lock covers only the paste itself. The snapshot was built before it, so the delegate and
    // bridge calls made for it don't run under a lock taken here.
    const TerminalPasteResult result = terminal_->terminalLock.withLock(
        [&] { return terminal_->kittyClipboardPaste(request, false); });
    return result != TerminalPasteResult::failed;
}

void TerminalView::pasteText(const std::string& text) { pasteboard_->pasteText(text); }

} // namespace vorlith
