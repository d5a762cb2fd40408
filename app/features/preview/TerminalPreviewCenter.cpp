/*
 * Keeps two maps keyed by the tab's id, one for documents and one for the windows of detached
 * previews, and keeps them in step. Opening goes through replace, which closes the old window,
 * drops the old document and stores the new one. A window can go in two ways: closeWindow removes
 * it from here, and windowClosed handles a window that closed by itself. Listeners of `changed`
 * read the maps again.
 */
#include "app/features/preview/TerminalPreviewCenter.h"

#include "app/model/session/TerminalSession.h"

namespace corvane {

TerminalPreviewCenter::~TerminalPreviewCenter() { TerminalPreviewDocument::waitForLoads(); }

TerminalPreviewCenter& TerminalPreviewCenter::shared()
{
    // Lives for the whole process; windows and documents go only through the operations.
    static auto* center = new TerminalPreviewCenter;
    return *center;
}

std::shared_ptr<TerminalPreviewDocument> TerminalPreviewCenter::document(const Uuid& sourceID) const
{
    const auto it = documents_.find(sourceID);
    return it == documents_.end() ? nullptr : it->second;
}

void TerminalPreviewCenter::closeWindow(const Uuid& sourceID)
{
    // The entry goes first, so the window's own closing finds nothing to do.
    const auto it = windows_.find(sourceID);
    if (it == windows_.end())
        return;
    // The handle is moved out so that the window stays alive through close() after its entry is
    // gone.
    auto window = std::move(it->second);
    windows_.erase(it);
    window->close();
}

void TerminalPreviewCenter::replace(const Uuid& sourceID, std::shared_ptr<TerminalPreviewDocument> document)
{
    closeWindow(sourceID);
    documents_.erase(sourceID);
    // Announced while the tab has no document, so listeners let go of the old one before they see
    // its successor.
    changed.notify();
    documents_[sourceID] = std::move(document);
    changed.notify();
}

void TerminalPreviewCenter::open(const TerminalSession& source, std::optional<std::string> path,
                                 std::optional<std::string> text)
{
    replace(source.id, TerminalPreviewDocument::make(source, std::move(path), std::move(text)));
}

void TerminalPreviewCenter::openImage(const TerminalSession& source, EncodedImage image, const std::string& title)
{
    replace(source.id, TerminalPreviewDocument::make(source, std::nullopt, std::nullopt, std::move(image), title));
}

void TerminalPreviewCenter::close(const Uuid& sourceID)
{
    // Read before both entries go; closing a tab that has no preview announces nothing.
    const bool had = documents_.contains(sourceID) || windows_.contains(sourceID);
    closeWindow(sourceID);
    documents_.erase(sourceID);
    if (had)
        changed.notify();
}

void TerminalPreviewCenter::chooseFile(const std::shared_ptr<TerminalSession>& source)
{
    if (!source || !chooseFileDialog)
        return;
    // The dialog may answer late. The completion holds the tab weakly, and `alive` expires with
    // the centre, so `this` is used only while the centre exists.
    chooseFileDialog(source->currentDirectory(),
                     [weakSource = std::weak_ptr<TerminalSession>(source), alive = std::weak_ptr<bool>(alive_),
                      this](std::optional<std::string> path) {
                         auto tab = weakSource.lock();
                         if (!path || !tab || !alive.lock())
                             return;
                         open(*tab, std::move(path), std::nullopt);
                     });
}

void TerminalPreviewCenter::detach(const std::shared_ptr<TerminalPreviewDocument>& document)
{
    if (!document)
        return;
    // One window per tab: a second detach only raises the window that is there.
    if (const auto it = windows_.find(document->sourceID); it != windows_.end()) {
        it->second->bringToFront();
        return;
    }
    if (!makeWindow)
        return;
    auto window = makeWindow(*this, document);
    if (!window)
        return;
    // Taken before the move into the map, which leaves `window` empty.
    auto* shown = window.get();
    windows_[document->sourceID] = std::move(window);
    document->setDetached(true);
    changed.notify();
    shown->bringToFront();
}

void TerminalPreviewCenter::attach(const std::shared_ptr<TerminalPreviewDocument>& document)
{
    if (!document)
        return;
    closeWindow(document->sourceID);
    document->setDetached(false);
    changed.notify();
}

void TerminalPreviewCenter::windowClosed(const TerminalPreviewWindow* window)
{
    for (auto it = windows_.begin(); it != windows_.end(); ++it) {
        if (it->second.get() != window)
            continue;
        // Copied because erasing the entry destroys the key, which is still needed to find the
        // document.
        const Uuid id = it->first;
        windows_.erase(it);
        if (auto document = this->document(id))
            document->setDetached(false);
        changed.notify();
        return;
    }
}

} // namespace corvane
