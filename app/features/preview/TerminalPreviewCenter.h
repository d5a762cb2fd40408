#pragma once

#include "app/features/preview/TerminalPreviewDocument.h"
#include "common/Signal.h"
#include "common/Uuid.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace corvane {

class TerminalSession;

// A window of its own that shows one detached preview; the views make it. Destroying the
// handle lets the window go (also from inside the window's own closing).
class TerminalPreviewWindow {
public:
    virtual ~TerminalPreviewWindow() = default;
    // Front and key.
    virtual void bringToFront() = 0;
    // Closes the window without telling the centre.
    virtual void close() = 0;
};

// The one owner of the process's previews: at most one document per tab, shown in the
// preview sidebar beside that tab's terminal or, once detached, in a window of its own.
// Every open, close, detach and dock goes through here. Main thread only.
class TerminalPreviewCenter {
public:
    // Makes the window of a detached document; the window tells windowClosed when the user
    // closes it.
    using WindowFactory = std::function<std::unique_ptr<TerminalPreviewWindow>(
        TerminalPreviewCenter& center, const std::shared_ptr<TerminalPreviewDocument>& document)>;
    // Lets the user pick one file, starting in a folder (the tab's) when one is given; the
    // completion gets its path, or none when cancelled.
    using FileChooser = std::function<void(std::optional<std::string> folder,
                                           std::function<void(std::optional<std::string>)> completion)>;

    TerminalPreviewCenter() = default;
    // Waits for the loads still running (of any document: they are counted process-wide).
    ~TerminalPreviewCenter();
    TerminalPreviewCenter(const TerminalPreviewCenter&) = delete;
    TerminalPreviewCenter& operator=(const TerminalPreviewCenter&) = delete;

    // The process's centre, made on first use.
    [[nodiscard]] static TerminalPreviewCenter& shared();

    // Every change of the documents and of where one shows.
    Signal<> changed;
    WindowFactory makeWindow{};
    FileChooser chooseFileDialog{};

    [[nodiscard]] const std::map<Uuid, std::shared_ptr<TerminalPreviewDocument>>& documents() const
    {
        return documents_;
    }
    [[nodiscard]] std::shared_ptr<TerminalPreviewDocument> document(const Uuid& sourceID) const;
    [[nodiscard]] bool hasWindow(const Uuid& sourceID) const { return windows_.contains(sourceID); }

    // Replace the tab's preview with a new document: a file, or Markdown text without one.
    void open(const TerminalSession& source, std::optional<std::string> path, std::optional<std::string> text);
    // A PNG picture.
    void openImage(const TerminalSession& source, EncodedImage image, const std::string& title);
    // Discards the tab's preview and closes its window, if any.
    void close(const Uuid& sourceID);
    // Lets the user pick a file to preview for the tab.
    void chooseFile(const std::shared_ptr<TerminalSession>& source);
    void detach(const std::shared_ptr<TerminalPreviewDocument>& document);
    void attach(const std::shared_ptr<TerminalPreviewDocument>& document);
    // The user closed a detached window: its document returns to the sidebar.
    void windowClosed(const TerminalPreviewWindow* window);

private:
    void closeWindow(const Uuid& sourceID);
    void replace(const Uuid& sourceID, std::shared_ptr<TerminalPreviewDocument> document);

    std::map<Uuid, std::shared_ptr<TerminalPreviewDocument>> documents_;
    std::map<Uuid, std::unique_ptr<TerminalPreviewWindow>> windows_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace corvane
