/*
 * Loads a preview on a detached thread and applies the result on the main queue. reload stamps the
 * load with a new generation, the thread posts through the outbox, and applyLoad drops results of
 * an older generation. For a file, a repeating check compares its stamp and reloads on a
 * difference. Web images are fetched one by one, by downloadRemoteImage and remoteImageArrived
 * calling each other, into a cache that the closing reload renders from. Threads and callbacks
 * hold the document weakly, so none of them keeps it alive.
 */
#include "app/features/preview/TerminalPreviewDocument.h"

#include "app/features/preview/TerminalPreviewLoader.h"
#include "app/features/preview/links/TerminalLinkImageDownloader.h"
#include "app/model/L10n.h"
#include "app/model/session/TerminalSession.h"
#include "runtime-core/text/UnicodeText.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <sys/stat.h>

namespace corvane {

// A running load posts its result only while the document lives: the main queue is known to
// outlive the document, not a load that outlives it.
struct TerminalPreviewDocument::Outbox {
    std::mutex lock;
    MainQueue* main = nullptr;

    void post(MainQueue::Work work)
    {
        // Held across the post, so the document's destructor cannot finish while a thread is still
        // using the queue.
        std::lock_guard guard(lock);
        if (main)
            main->post(std::move(work));
    }
};

namespace {

// Loads still running, process-wide. Never destroyed: a load may end during the exit.
struct RunningLoads {
    std::mutex lock;
    std::condition_variable ended;
    int count = 0;
};

RunningLoads& runningLoads()
{
    static auto* loads = new RunningLoads;
    return *loads;
}

// Counts one load, from its start until its thread lets go of it (also when no thread starts).
class RunningLoad {
public:
    RunningLoad()
    {
        std::lock_guard guard(runningLoads().lock);
        ++runningLoads().count;
    }
    ~RunningLoad()
    {
        auto& loads = runningLoads();
        std::lock_guard guard(loads.lock);
        --loads.count;
        loads.ended.notify_all();
    }
    RunningLoad(const RunningLoad&) = delete;
    RunningLoad& operator=(const RunningLoad&) = delete;
};

// An image without bytes counts as none, so the load falls back to the text or the path.
std::optional<std::string> pngOf(std::optional<EncodedImage> image)
{
    if (!image || image->bytes.empty())
        return std::nullopt;
    return std::move(image->bytes);
}

} // namespace

std::shared_ptr<TerminalPreviewDocument> TerminalPreviewDocument::make(const TerminalSession& source,
                                                                       std::optional<std::string> path,
                                                                       std::optional<std::string> selectedText,
                                                                       std::optional<EncodedImage> image,
                                                                       std::optional<std::string> title)
{
    std::shared_ptr<TerminalPreviewDocument> document(new TerminalPreviewDocument(
        source, std::move(path), std::move(selectedText), pngOf(std::move(image)), std::move(title)));
    // Must wait until the shared pointer owns the document: weak_from_this gives an empty pointer
    // inside the constructor, and the result would never be applied.
    document->reload();
    if (document->path) {
        document->checksForChanges_ = true;
        document->scheduleChangeCheck();
    }
    return document;
}

TerminalPreviewDocument::TerminalPreviewDocument(const TerminalSession& source, std::optional<std::string> path,
                                                 std::optional<std::string> selectedText,
                                                 std::optional<std::string> image, std::optional<std::string> title)
    : sourceID(source.id), sourceTitle(source.title()), path(std::move(path)), selectedText(std::move(selectedText)),
      providedImage(std::move(image)), providedTitle(std::move(title)), main_(source.mainQueue()),
      outbox_(std::make_shared<Outbox>())
{
    outbox_->main = &main_;
}

TerminalPreviewDocument::~TerminalPreviewDocument()
{
    // Waits for a post in progress; later posts find no queue and are dropped.
    std::lock_guard guard(outbox_->lock);
    outbox_->main = nullptr;
}

void TerminalPreviewDocument::waitForLoads()
{
    auto& loads = runningLoads();
    std::unique_lock guard(loads.lock);
    // The count is checked again after each wake-up, and with no load running this returns at
    // once.
    loads.ended.wait(guard, [&] { return loads.count == 0; });
}

void TerminalPreviewDocument::scheduleChangeCheck()
{
    // Each tick posts the next one, so a single call starts an endless chain; a second call would
    // start a second chain. The chain ends at the first tick that finds the document gone.
    main_.postAfter(changeCheckMilliseconds / 1000.0, [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->checkForChanges();
            self->scheduleChangeCheck();
        }
    });
}

void TerminalPreviewDocument::setRaw(bool raw)
{
    // Setting the same value announces nothing, so a view may write back what it has just read
    // without causing another round.
    if (raw_ == raw)
        return;
    raw_ = raw;
    changed.notify();
}

void TerminalPreviewDocument::setZoom(double zoom, bool fit)
{
    if (zoom_ == zoom && fit_ == fit)
        return;
    zoom_ = zoom;
    fit_ = fit;
    changed.notify();
}

void TerminalPreviewDocument::setDetached(bool detached)
{
    if (detached_ == detached)
        return;
    detached_ = detached;
    changed.notify();
}

std::string TerminalPreviewDocument::displayTitle() const
{
    if (providedTitle)
        return *providedTitle;
    if (!path)
        return L10n::string("preview.selection");
    return std::string(text::lastPathComponent(*path));
}

std::optional<std::string> TerminalPreviewDocument::fileStamp() const
{
    struct stat status {};
    if (!path || ::stat(path->c_str(), &status) != 0)
        return std::nullopt;
    // A file of 5 bytes changed at 10.5 seconds, on device 1 with inode 7, gives
    // "10.500000:5:1/7". The inode tells a file swapped in by renaming from the old one even when
    // size and time agree.
    const double modified = static_cast<double>(status.st_mtim.tv_sec) + status.st_mtim.tv_nsec / 1e9;
    return std::to_string(modified) + ":" + std::to_string(status.st_size) + ":" + std::to_string(status.st_dev) + "/"
           + std::to_string(status.st_ino);
}

void TerminalPreviewDocument::reload()
{
    // Makes every load and image run started earlier stale. The old content stays readable until
    // the new result arrives.
    generation_ = Uuid::random();
    loading_ = true;
    error_.reset();
    // Taken before the file is read: a change during the load then differs from this stamp and is
    // caught by a later check, at worst with one load too many.
    lastStamp_ = fileStamp();
    changed.notify();
    // The load gets copies of what it reads and hands back a value.
    std::thread([running = std::make_unique<RunningLoad>(), outbox = outbox_, weak = weak_from_this(),
                 generation = generation_, path = path, text = selectedText.value_or(""), cache = remoteCache_,
                 image = providedImage] {
        std::optional<TerminalPreviewContent> result;
        try {
            // A given image wins over everything, and the text is used only without a path.
            if (image) {
                result = TerminalPreviewContent{.imageData = image};
            } else if (!path) {
                result = TerminalPreviewLoader::renderMarkdown(text, std::nullopt, cache);
            } else {
                result = TerminalPreviewLoader::load(*path, cache);
            }
        } catch (const std::exception&) {
            // An exception leaving a thread would end the process, so a failure becomes an empty
            // result, which applyLoad shows as the error.
            result.reset();
        }
        outbox->post([weak, generation, result = std::move(result)]() mutable {
            if (auto self = weak.lock())
                self->applyLoad(generation, std::move(result));
        });
    }).detach();
}

void TerminalPreviewDocument::applyLoad(const Uuid& generation, std::optional<TerminalPreviewContent> result)
{
    // If load B starts before A's result lands, A is ignored here and loading_ stays true until B
    // arrives.
    if (generation != generation_)
        return; // a newer load is on its way
    loading_ = false;
    if (result) {
        content_ = std::move(result);
    } else {
        // A failed load also removes what was shown before, for example after the file was
        // deleted.
        content_.reset();
        error_ = L10n::string("preview.load_error");
    }
    changed.notify();
}

void TerminalPreviewDocument::checkForChanges()
{
    // A change seen during a load is not lost: lastStamp_ stays as it was, so the next tick
    // compares again. A deleted file has no stamp, which differs once and then equals the stored
    // one, so it reloads only once.
    if (fileStamp() == lastStamp_ || loading_)
        return;
    remoteCache_.clear();
    reload();
}

void TerminalPreviewDocument::loadRemoteImages()
{
    if (loadingRemote_ || !content_ || content_->remoteImages.empty())
        return;
    loadingRemote_ = true;
    remoteError_.reset();
    changed.notify();
    downloadRemoteImage(0, generation_);
}

// The generation comes by value because a reference to generation_ would follow every reload and
// never look stale.
void TerminalPreviewDocument::downloadRemoteImage(std::size_t position, Uuid generation)
{
    const auto* images = content_ ? &content_->remoteImages : nullptr;
    // With two images the run visits positions 0 and 1 and ends at 2, where the reload renders the
    // cache. A run that a newer load overtook only clears its flag.
    if (generation != generation_ || !images || position >= images->size()) {
        loadingRemote_ = false;
        if (generation == generation_)
            reload(); // the run finished: render again with what arrived
        else
            changed.notify();
        return;
    }
    // Copied because content_ may be replaced while the download runs.
    const std::string address = (*images)[position];
    const auto url = Url::parse(address, Url::Reading::tolerant);
    if (!url) {
        // An unreadable address counts as a failed image and the run goes on with the next one.
        remoteImageArrived(position, generation, address, std::nullopt);
        return;
    }
    TerminalLinkImageDownloader::start(
        *url, [weak = weak_from_this(), position, generation, address](TerminalLinkImageDownloader::Result result) {
            auto self = weak.lock();
            if (!self)
                return;
            const auto* file = std::get_if<std::string>(&result);
            self->remoteImageArrived(position, generation, address,
                                     file ? std::optional<std::string>(*file) : std::nullopt);
        });
}

void TerminalPreviewDocument::remoteImageArrived(std::size_t position, const Uuid& generation,
                                                 const std::string& address, const std::optional<std::string>& file)
{
    // Stops the run without storing the image: its address belongs to a rendering that has been
    // superseded.
    if (generation != generation_) {
        loadingRemote_ = false;
        changed.notify();
        return;
    }
    bool stored = false;
    if (file) {
        try {
            auto bytes = TerminalPreviewLoader::readLimited(*file, TerminalPreviewLoader::imageByteLimit);
            std::size_t total = bytes.size();
            for (const auto& [key, cached] : remoteCache_)
                total += cached.size();
            // One limit covers the whole cache together with the new image. An image that does not
            // fit is left out, and a smaller one later in the list may still fit.
            if (total <= TerminalPreviewLoader::imageByteLimit) {
                remoteCache_[address] = std::move(bytes);
                stored = true;
            }
        } catch (const std::exception&) {
        }
    }
    if (!stored) {
        // Stays set through the reload that ends the run; only the next loadRemoteImages clears
        // it.
        remoteError_ = L10n::string("preview.remote_error");
        changed.notify();
    }
    downloadRemoteImage(position + 1, generation);
}

void TerminalPreviewDocument::copy(TerminalPreviewPasteboard& pasteboard) const
{
    // Done even without content, so an older clipboard entry is not mistaken for the copy.
    pasteboard.clear();
    if (!content_)
        return;
    if (content_->markdown) {
        pasteboard.writeText(*content_->markdown);
        return;
    }
    if (content_->imageData)
        pasteboard.writeImage(*content_->imageData);
}

} // namespace corvane
