/*
 * Carries the terminal's callbacks over to the view, which is touched from queued tasks rather
 * than from the callback itself. Simple signals go to the frame signal or event queue, replies and
 * user events go through the input sender to keep their order, and frequent changes such as titles
 * and colours are merged into one pending notice set. Questions the terminal needs answered at
 * once are served from state kept under its own locks. Queued tasks hold the host weakly and check
 * view_ first, so work arriving after the view has gone is dropped or answered with a fallback
 * result.
 */
#include "Vorlith/view/TerminalViewTerminalHost.h"

#include "Vorlith/pipeline/TerminalRenderOwner.h"
#include "Vorlith/view/TerminalView.h"
#include "Vorlith/view/TerminalViewImage.h"
#include "Vorlith/view/TerminalViewPasteboard.h"
#include "common/Base64.h"
#include "common/Log.h"

#include <QPointer>

#include <utility>

namespace vorlith {

TerminalViewTerminalHost::TerminalViewTerminalHost(TerminalView* view, std::shared_ptr<corvane::MainQueue> mainQueue,
                                                   std::shared_ptr<FrameDriverSignal> frameSignal,
                                                   std::shared_ptr<TerminalEventQueue> eventQueue,
                                                   std::shared_ptr<TerminalInputSender> inputSender)
    : view_(view), mainQueue_(std::move(mainQueue)), frameSignal_(std::move(frameSignal)),
      eventQueue_(std::move(eventQueue)), inputSender_(std::move(inputSender))
{}

// Wraps a body so it runs only if both host and view still exist at that time. The host must be
// owned by a shared_ptr, otherwise weak_from_this is empty and the body never runs. Skipped bodies
// are not counted in mainHops.
std::function<void()> TerminalViewTerminalHost::onView(std::function<void(TerminalView&)> body)
{
    return [weak = weak_from_this(), body = std::move(body)] {
        const auto self = weak.lock();
        if (!self || !self->view_)
            return;
        self->diagnostics.withLock([](TerminalViewDiagnostics& d) { ++d.mainHops; });
        body(*self->view_);
    };
}

void TerminalViewTerminalHost::performOnMainQueue(std::function<void(TerminalView&)> body)
{
    mainQueue_->post(onView(std::move(body)));
}

// Uses the input sender's queue in place of the plain main queue, so these bytes keep their place
// among the input already posted there.
void TerminalViewTerminalHost::performInOutgoingOrder(std::function<void(TerminalView&)> body)
{
    inputSender_->postInOrder(onView(std::move(body)));
}

// Merges updates into one delivery. The first update schedules it and later ones only change the
// pending set, so 500 titles within one spacing interval cause one delivery carrying the last
// title.
template <typename Update>
void TerminalViewTerminalHost::postNotice(Update&& update)
{
    const bool schedule = notices_.withLock([&](Notices& notices) {
        update(notices);
        // Sets the flag and tests its old value in the same lock hold as the update, so two
        // threads cannot both schedule a delivery.
        return !std::exchange(notices.deliveryScheduled, true);
    });
    if (!schedule)
        return;
    std::weak_ptr<TerminalViewTerminalHost> weak = weak_from_this();
    mainQueue_->postAfter(noticeSpacingSeconds, [weak] {
        if (const auto self = weak.lock())
            self->deliverNotices();
    });
}

TerminalViewTerminalHost::Notices TerminalViewTerminalHost::takeNotices()
{
    return notices_.withLock([](Notices& notices) {
        Notices taken = std::move(notices);
        // A moved-from object has no dependable contents, so a fresh one is assigned. That also
        // clears deliveryScheduled and lets the next update schedule again.
        notices = Notices{};
        return taken;
    });
}

void TerminalViewTerminalHost::deliverNotices()
{
    // Without a view the pending set is still emptied, which releases its data.
    if (!view_) {
        (void)takeNotices();
        return;
    }
    diagnostics.withLock([](TerminalViewDiagnostics& d) { ++d.mainHops; });
    view_->applyCoalescedNotices();
}

void TerminalViewTerminalHost::showCursor(Terminal&) { frameSignal_->post(FrameDriverSignal::dirty); }
void TerminalViewTerminalHost::hideCursor(Terminal&) { frameSignal_->post(FrameDriverSignal::dirty); }

void TerminalViewTerminalHost::setTerminalTitle(Terminal&, const std::string& title)
{
    postNotice([&](Notices& notices) { notices.title = title; });
}

void TerminalViewTerminalHost::setTerminalIconTitle(Terminal&, const std::string&) {}

// Only the resize commands are acted on, and the resize is posted to the view, not done here. The
// others get no reply. In an 80 by 24 terminal, resizeToLines with 40 asks for 80 by 40.
std::optional<std::vector<uint8_t>>
TerminalViewTerminalHost::windowManipulation(Terminal& source, const WindowManipulationCommand& command)
{
    using Kind = WindowManipulationCommand::Kind;
    std::optional<FrameTerminalSize> size;
    switch (command.kind) {
    case Kind::resizeTo:
    case Kind::resizeTerminal: size = FrameTerminalSize{command.first, command.second}; break;
    case Kind::resizeToLines: size = FrameTerminalSize{source.cols(), command.first}; break;
    default: return std::nullopt;
    }
    // Zero or a negative number keeps the current value: resizeTerminal with 0 and 30 in an 80 by
    // 24 terminal becomes 80 by 30.
    if (size->cols <= 0)
        size->cols = source.cols();
    if (size->rows <= 0)
        size->rows = source.rows();
    performOnMainQueue([size = *size](TerminalView& view) { view.applyResizeRequest(size); });
    return std::nullopt;
}

void TerminalViewTerminalHost::sizeChanged(Terminal& source)
{
    // Read now and carried along, since the terminal may have another size by the time the task
    // runs.
    const int64_t cols = source.cols();
    const int64_t rows = source.rows();
    performOnMainQueue([cols, rows](TerminalView& view) {
        view.notifySizeChanged(cols, rows);
        view.renderOwner().mailbox.state.withLock([](auto& state) { state.updateScroller = true; });
        view.requestFrame();
    });
}

// The bytes are copied because the task runs after this call has returned, when the caller's
// buffer may no longer exist.
void TerminalViewTerminalHost::send(Terminal&, Bytes data)
{
    // Replies join the view's outgoing stream on the main thread, after what was sent before.
    std::vector<uint8_t> bytes(data.begin(), data.end());
    performInOutgoingOrder([bytes = std::move(bytes)](TerminalView& view) { view.sendReply(bytes); });
}

void TerminalViewTerminalHost::sendUserEvent(Terminal&, Bytes data)
{
    // The user's own acts join the outgoing stream as input, in the same order.
    std::vector<uint8_t> bytes(data.begin(), data.end());
    performInOutgoingOrder([bytes = std::move(bytes)](TerminalView& view) { view.sendUserEvent(bytes); });
}

void TerminalViewTerminalHost::bufferActivated(Terminal& source)
{
    // The observer is copied out and called after its lock is released, so it may set a new
    // observer without blocking itself. It runs on the calling thread before the event is queued.
    if (const auto observer = bufferActivationObserver.withLock([](const auto& f) { return f; }))
        observer(source.isAlternateBufferActive());
    eventQueue_->post(TerminalEvent::bufferActivated);
}

void TerminalViewTerminalHost::synchronizedOutputChanged(Terminal& source, bool active)
{
    // Only the end of a synchronized update matters here, as that is when the held-back screen may
    // be shown.
    if (active)
        return;
    // The caller must hold the terminal lock, because the scroll position is read from the live
    // terminal. The posted task uses the copied number and needs no lock for it.
    source.terminalLock.assertHeld();
    const double position = TerminalRenderOwner::scrollPosition(source);
    performOnMainQueue([position](TerminalView& view) {
        view.renderOwner().mailbox.state.withLock([](auto& state) { state.updateScroller = true; });
        view.requestFrame();
        view.requestFrame();
        if (const auto delegate = view.terminalDelegate())
            delegate->scrolled(view, position);
    });
}

void TerminalViewTerminalHost::bell(Terminal&) { eventQueue_->post(TerminalEvent::bell); }

void TerminalViewTerminalHost::selectionChanged(Terminal&)
{
    performOnMainQueue([](TerminalView& view) { view.requestFrame(); });
}

bool TerminalViewTerminalHost::isChildTrusted(Terminal&) { return true; }

std::optional<CellPixelSize> TerminalViewTerminalHost::cellPixelSize(Terminal&)
{
    // Answers from the value the main thread published, without asking the view. Empty until one
    // has been published.
    return crossThreadState.withLock([](TerminalViewCrossThreadState& state) { return state.cachedCellPixelSize; });
}

void TerminalViewTerminalHost::mouseModeChanged(Terminal& source)
{
    // The mode is stored before the event is posted, so whoever handles the event reads the new
    // one.
    mouseModeState.withLock([&](Terminal::MouseMode& mode) { mode = source.mouse.mouseMode; });
    eventQueue_->post(TerminalEvent::mouseModeChanged);
}

void TerminalViewTerminalHost::cursorStyleChanged(Terminal&, CursorStyle newStyle)
{
    performOnMainQueue([newStyle](TerminalView& view) { view.cursorStyleChanged(newStyle); });
}

void TerminalViewTerminalHost::hostCurrentDirectoryUpdated(Terminal& source)
{
    postNotice([&](Notices& notices) {
        notices.directoryChanged = true;
        notices.directory = source.hostCurrentDirectory;
    });
}

void TerminalViewTerminalHost::colorChanged(Terminal& source, std::optional<int64_t> index)
{
    const bool reverse = source.modes.reverseColors;
    // Published at once and not with the merged notice, because other threads read this flag
    // directly.
    crossThreadState.withLock([&](TerminalViewCrossThreadState& state) { state.reverseColorsActive = reverse; });
    postNotice([index](Notices& notices) {
        notices.paletteChanged = true;
        // Index 7 sets bit 7. No index, a negative one or 256 and above marks the whole palette as
        // changed, which also keeps the bit set from being addressed out of range.
        if (index && *index >= 0 && *index < 256)
            notices.changedPaletteEntries.set(static_cast<size_t>(*index));
        else
            notices.wholePaletteChanged = true;
    });
}

void TerminalViewTerminalHost::setForegroundColor(Terminal& source, const Color& color)
{
    // The terminal takes the colour immediately, so later output and queries see it, while the
    // view learns of it with the next merged notice. Background and cursor colour work the same
    // way.
    source.setForegroundColor(color);
    postNotice([&](Notices& notices) { notices.foreground = color; });
}

void TerminalViewTerminalHost::setBackgroundColor(Terminal& source, const Color& color)
{
    source.setBackgroundColor(color);
    postNotice([&](Notices& notices) { notices.background = color; });
}

void TerminalViewTerminalHost::setCursorColor(Terminal& source, const std::optional<Color>& color)
{
    source.setCursorColor(color);
    postNotice([&](Notices& notices) { notices.cursorColor = color; });
}

TerminalColors TerminalViewTerminalHost::queryColors(Terminal& source)
{
    // The view's published native colours come first; the terminal's own pair stands in until
    // there are any.
    const auto cached = crossThreadState.withLock(
        [](TerminalViewCrossThreadState& state) { return state.cachedNativeColors; });
    return cached.value_or(TerminalColors{source.foregroundColor(), source.backgroundColor()});
}

void TerminalViewTerminalHost::iTermContent(Terminal&, Bytes content)
{
    std::vector<uint8_t> bytes(content.begin(), content.end());
    // The delegate is looked up when the task runs, so the one set at that moment receives the
    // content.
    performOnMainQueue([bytes = std::move(bytes)](TerminalView& view) {
        if (const auto delegate = view.terminalDelegate())
            delegate->iTermContent(view, bytes);
    });
}

void TerminalViewTerminalHost::clipboardCopy(Terminal&, const std::vector<uint8_t>& content)
{
    postNotice([&](Notices& notices) {
        // Only the newest copy is kept: three copies before a delivery leave just the third.
        notices.clipboardCopies.clear();
        notices.clipboardCopies.push_back(content);
    });
}

std::optional<std::vector<uint8_t>> TerminalViewTerminalHost::clipboardRead(Terminal&) { return std::nullopt; }

// Returning true says the request was taken on, not that data was granted. The answer, if there is
// one, is sent later.
bool TerminalViewTerminalHost::handleClipboardRead(Terminal&, const std::string&)
{
    // The host decides on the main thread (its default refuses); an answer goes out as a reply.
    std::weak_ptr<TerminalViewTerminalHost> weak = weak_from_this();
    mainQueue_->post([weak] {
        const auto self = weak.lock();
        if (!self || !self->view_)
            return;
        TerminalView& view = *self->view_;
        const auto delegate = view.terminalDelegate();
        if (!delegate)
            return;
        // The delegate may answer long after this task has ended, so its callback checks the view
        // again.
        QPointer<TerminalView> weakView(&view);
        delegate->requestClipboardRead(view, [weakView](std::optional<std::vector<uint8_t>> data) {
            // A refusal sends nothing, so the program gets no reply rather than an empty one.
            if (!weakView || !data)
                return;
            // An OSC 52 reply with the data in Base64, closed by ESC and a backslash. The bytes of
            // "hi" go out with aGk= as their payload.
            std::string reply = "\x1b]52;c;";
            reply += corvane::base64Encode(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
            reply += "\x1b\\";
            weakView->sendReply(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(reply.data()), reply.size()));
        });
    });
    return true;
}

std::set<uint8_t> TerminalViewTerminalHost::pasteControlBytes(Terminal&)
{
    return TerminalViewPasteboard::pasteUnsafeControlBytes();
}

KittyClipboardCapabilities TerminalViewTerminalHost::kittyClipboardCapabilities(Terminal&)
{
    return kittyCapabilities.load();
}

bool TerminalViewTerminalHost::kittyAllows(uint8_t bit)
{
    return kittyCapabilities.withLock(
        [&](KittyClipboardCapabilities& capabilities) { return capabilities.contains(bit); });
}

// Like onView, but a missing host or view runs gone instead of staying silent. Exactly one of the
// two runs when the task does, so a waiting program can still be answered.
void TerminalViewTerminalHost::onMainOrGone(std::function<void(TerminalView&)> body, std::function<void()> gone)
{
    std::weak_ptr<TerminalViewTerminalHost> weak = weak_from_this();
    mainQueue_->post([weak, body = std::move(body), gone = std::move(gone)] {
        const auto self = weak.lock();
        if (!self || !self->view_) {
            gone();
            return;
        }
        self->diagnostics.withLock([](TerminalViewDiagnostics& d) { ++d.mainHops; });
        body(*self->view_);
    });
}

namespace {

uint8_t readBit(KittyClipboardLocation location)
{
    return location == KittyClipboardLocation::standard ? KittyClipboardCapabilities::readStandard
                                                        : KittyClipboardCapabilities::readPrimary;
}

uint8_t writeBit(KittyClipboardLocation location)
{
    return location == KittyClipboardLocation::standard ? KittyClipboardCapabilities::writeStandard
                                                        : KittyClipboardCapabilities::writePrimary;
}

} // namespace

bool TerminalViewTerminalHost::kittyClipboardAvailableMimeTypes(
    Terminal&, KittyClipboardLocation location, std::function<void(std::optional<std::vector<std::string>>)> completion)
{
    // False means refused, and the completion is never called. True means it will be called later
    // from the main queue. The four Kitty requests share this rule.
    if (!kittyAllows(readBit(location)))
        return false;
    onMainOrGone([location, completion](TerminalView& view) { completion(view.kittyAvailableMimeTypes(location)); },
                 [completion] { completion(std::nullopt); });
    return true;
}

bool TerminalViewTerminalHost::kittyClipboardRead(Terminal&, KittyClipboardLocation location,
                                                  const std::string& mimeType,
                                                  std::function<void(KittyClipboardReadResult)> completion)
{
    if (!kittyAllows(readBit(location)))
        return false;
    // Location and type are captured by value because the caller's references end with this call.
    // Without a view the result is a default one.
    onMainOrGone([location, mimeType,
                  completion](TerminalView& view) { completion(view.kittyReadClipboard(location, mimeType)); },
                 [completion] { completion(KittyClipboardReadResult{}); });
    return true;
}

bool TerminalViewTerminalHost::kittyClipboardWrite(Terminal&, KittyClipboardLocation location,
                                                   const KittyClipboardWriteContent& content,
                                                   std::function<void(KittyClipboardWriteResult)> completion)
{
    if (!kittyAllows(writeBit(location)))
        return false;
    // The content is copied into the task for the same reason. A view that has gone is reported as
    // an I/O error, so the write does not look successful.
    onMainOrGone([location, content,
                  completion](TerminalView& view) { completion(view.kittyWriteClipboard(location, content)); },
                 [completion] { completion(KittyClipboardWriteResult::ioError); });
    return true;
}

bool TerminalViewTerminalHost::kittyClipboardRequestPermission(
    Terminal&, const KittyClipboardPermissionRequest& request,
    std::function<void(KittyClipboardPermissionResult)> completion)
{
    // The request's direction picks which capability bit must be present before the delegate is
    // asked.
    const bool read = request.direction == KittyClipboardPermissionDirection::read;
    if (!kittyAllows(read ? readBit(request.location) : writeBit(request.location)))
        return false;
    onMainOrGone(
        [request, completion](TerminalView& view) {
            // With a delegate, calling the completion is left to it. Without one, the default
            // result is given straight away.
            if (const auto delegate = view.terminalDelegate())
                delegate->requestKittyClipboardPermission(view, request, completion);
            else
                completion(KittyClipboardPermissionResult{});
        },
        [completion] { completion(KittyClipboardPermissionResult{}); });
    return true;
}

void TerminalViewTerminalHost::notify(Terminal&, const std::string&, const std::string&) {}

void TerminalViewTerminalHost::progressReport(Terminal&, const ProgressReport& report)
{
    // Only the latest report survives until the delivery, so rapid progress does not flood the
    // main queue.
    postNotice([&](Notices& notices) { notices.progress = report; });
}

void TerminalViewTerminalHost::programStatusChanged(Terminal&, const std::vector<TerminalProgramStatus>& statuses)
{
    // Stored before the event is posted, as with the mouse mode.
    programStatusState.withLock([&](auto& state) { state = statuses; });
    eventQueue_->post(TerminalEvent::programStatusChanged);
}

void TerminalViewTerminalHost::placeRasterImage(Terminal& source, std::vector<uint8_t>& bytes, int64_t width,
                                                int64_t height)
{
    // load() passes a copy of the shared state, so its lock is not held while the image is placed.
    vorlith::placeRGBAImage(source, crossThreadState.load(), bytes, width, height);
}

void TerminalViewTerminalHost::placeEncodedImage(Terminal& source, const std::vector<uint8_t>& data,
                                                 ImageSizeRequest width, ImageSizeRequest height,
                                                 bool preserveAspectRatio)
{
    // The namespace is spelled out because this method has the same name and would hide the free
    // function.
    vorlith::placeEncodedImage(source, crossThreadState.load(), data, width, height, preserveAspectRatio);
}

} // namespace vorlith
