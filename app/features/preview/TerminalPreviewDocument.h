#pragma once

#include "app/features/preview/TerminalPreviewContent.h"
#include "app/platform/ImageCodec.h"
#include "common/MainQueue.h"
#include "common/Signal.h"
#include "common/Uuid.h"

#include <memory>
#include <optional>
#include <string>

namespace corvane {

class TerminalSession;

// The clipboard a preview copies to; the application's is the system clipboard.
class TerminalPreviewPasteboard {
public:
    virtual ~TerminalPreviewPasteboard() = default;
    // Empties it; the first step of every copy, also of one with nothing to copy.
    virtual void clear() = 0;
    virtual void writeText(const std::string& text) = 0;
    // A picture in PNG; nothing when the bytes are no picture.
    virtual void writeImage(const std::string& png) = 0;
};

// One preview of one tab: a local file (Markdown or image), a Markdown text or a given
// image. Each load runs on a thread of its own and lands on the tab's main queue; the file is
// loaded again within about a second of a change. It downloads the web images its Markdown
// names on request, copies its content and holds the panel's view state. `changed` is
// announced after every change of what the panel reads. Main thread only; made and owned by
// the preview centre.
class TerminalPreviewDocument : public std::enable_shared_from_this<TerminalPreviewDocument> {
public:
    static constexpr int changeCheckMilliseconds = 1000;

    // `path`: an absolute file path; `selectedText`: Markdown shown without a path; `image`:
    // a PNG picture shown instead of both.
    [[nodiscard]] static std::shared_ptr<TerminalPreviewDocument>
    make(const TerminalSession& source, std::optional<std::string> path, std::optional<std::string> selectedText,
         std::optional<EncodedImage> image = std::nullopt, std::optional<std::string> title = std::nullopt);
    ~TerminalPreviewDocument();
    TerminalPreviewDocument(const TerminalPreviewDocument&) = delete;
    // Until no load of any document runs. Loads read with the toolkit's image codec, so the
    // process waits for them before its libraries are torn down.
    static void waitForLoads();
    TerminalPreviewDocument& operator=(const TerminalPreviewDocument&) = delete;

    const Uuid id = Uuid::random();
    const Uuid sourceID;
    const std::string sourceTitle;
    const std::optional<std::string> path;
    const std::optional<std::string> selectedText;
    // The given image as PNG.
    const std::optional<std::string> providedImage;
    const std::optional<std::string> providedTitle;

    Signal<> changed;

    [[nodiscard]] const std::optional<TerminalPreviewContent>& content() const { return content_; }
    [[nodiscard]] const std::optional<std::string>& error() const { return error_; }
    [[nodiscard]] const std::optional<std::string>& remoteError() const { return remoteError_; }
    [[nodiscard]] bool loading() const { return loading_; }
    [[nodiscard]] bool loadingRemote() const { return loadingRemote_; }
    [[nodiscard]] const TerminalPreviewRemoteCache& remoteCache() const { return remoteCache_; }
    [[nodiscard]] bool hasChangeTimer() const { return checksForChanges_; }

    // The panel's state of this document.
    [[nodiscard]] bool raw() const { return raw_; }
    void setRaw(bool raw);
    [[nodiscard]] double zoom() const { return zoom_; }
    [[nodiscard]] bool fit() const { return fit_; }
    void setZoom(double zoom, bool fit);
    // Kept by the centre: the document shows in a window of its own.
    [[nodiscard]] bool detached() const { return detached_; }
    void setDetached(bool detached);

    // The given title, else the text of "preview.selection" without a path, else the file name.
    [[nodiscard]] std::string displayTitle() const;

    // Loads again; only the newest load's result is applied.
    void reload();
    // Downloads, one after the other, the web images the content names, then reloads.
    void loadRemoteImages();
    // The Markdown source, else the image, onto the pasteboard; it is left empty without content.
    void copy(TerminalPreviewPasteboard& pasteboard) const;
    // One tick of the change check: reloads (with an empty web image cache) when the file's
    // stamp changed and no load runs.
    void checkForChanges();
    // Modification time, size and file identity; none without a path or a readable file.
    [[nodiscard]] std::optional<std::string> fileStamp() const;

private:
    struct Outbox;

    TerminalPreviewDocument(const TerminalSession& source, std::optional<std::string> path,
                            std::optional<std::string> selectedText, std::optional<std::string> image,
                            std::optional<std::string> title);
    void scheduleChangeCheck();
    void applyLoad(const Uuid& generation, std::optional<TerminalPreviewContent> result);
    void downloadRemoteImage(std::size_t position, Uuid generation);
    void remoteImageArrived(std::size_t position, const Uuid& generation, const std::string& address,
                            const std::optional<std::string>& file);

    std::optional<TerminalPreviewContent> content_{};
    std::optional<std::string> error_{};
    std::optional<std::string> remoteError_{};
    bool loading_ = false;
    bool raw_ = false;
    double zoom_ = 1;
    bool fit_ = true;
    bool detached_ = false;
    TerminalPreviewRemoteCache remoteCache_{};
    MainQueue& main_;
    // What running loads post their results through; closed when the document goes.
    std::shared_ptr<Outbox> outbox_;
    bool checksForChanges_ = false;
    Uuid generation_ = Uuid::random();
    std::optional<std::string> lastStamp_{};
    bool loadingRemote_ = false;
};

} // namespace corvane
