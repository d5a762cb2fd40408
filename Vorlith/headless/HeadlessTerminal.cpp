/*
 * Connects a terminal emulator to a child process and passes bytes both ways. Child output and
 * exit events come in through the process delegate methods, take callbackLock_ and then the
 * terminal lock, and that order has to be kept. Input from the host is scanned for a submitted
 * line, on the calling thread or on the delivery queue, and written to the child. Replies the
 * terminal produces while parsing go straight to the child. The recorded directory and images are
 * shared state under the terminal lock.
 */
#include "Vorlith/headless/HeadlessTerminal.h"

#include "Vorlith/protocols/StandardProtocols.h"
#include "common/SerialQueue.h"

#include <algorithm>
#include <concepts>

namespace vorlith {

namespace {

// The sent-input scanner of the semantic prompt handlers, when the terminal has one.
template <typename T>
concept ScansSentInput = requires(T& terminal, std::span<const uint8_t> bytes)
{
    {
        terminal.scanSentInput(bytes)
        } -> std::convertible_to<bool>;
};

// Has to stay a template: only there does if constexpr leave the untaken branch uninstantiated, so
// a terminal type without scanSentInput still compiles.
template <typename T>
bool submitsLine(T& terminal, std::span<const uint8_t> bytes)
{
    if constexpr (ScansSentInput<T>)
        return terminal.scanSentInput(bytes);
    else {
        (void)terminal;
        (void)bytes;
        return false; // no scanner yet: no input is ever seen as submitted
    }
}

// Clamps before narrowing: 70000 becomes 65535 instead of wrapping to 4464, and negative values
// become 0.
uint16_t windowDimension(int64_t value) { return static_cast<uint16_t>(std::clamp<int64_t>(value, 0, 65535)); }

} // namespace

std::shared_ptr<HeadlessTerminal> HeadlessTerminal::create(std::shared_ptr<corvane::SerialQueue> queue,
                                                           TerminalOptions options, bool directDelivery,
                                                           LaunchFailureHandler onLaunchFailure, EndHandler onEnd)
{
    auto headless = std::make_shared<HeadlessTerminal>(Token{}, std::move(queue), directDelivery,
                                                       std::move(onLaunchFailure), std::move(onEnd));
    // Done here and not in the constructor, because weak_from_this() is empty until make_shared
    // has handed the object to a shared_ptr.
    headless->terminal_ = std::make_shared<Terminal>(headless->weak_from_this(), std::move(options));
    headless->terminal_->setProtocols(standardTerminalProtocols());
    headless->inputRegistrationTerminal_->withLock([&](auto& terminal) { terminal = headless->terminal_; });
    // The process comes last, since its callbacks go straight to terminal_.
    headless->process_.withLock([&](auto& process) {
        process = LocalProcess::create(headless->weak_from_this(), headless->deliveryQueue_, directDelivery);
    });
    return headless;
}

HeadlessTerminal::HeadlessTerminal(Token, std::shared_ptr<corvane::SerialQueue> queue, bool directDelivery,
                                   LaunchFailureHandler onLaunchFailure, EndHandler onEnd)
    : onLaunchFailure_(std::move(onLaunchFailure)), onEnd_(std::move(onEnd)),
      deliveryQueue_(LocalProcess::makeDeliveryQueue(std::move(queue))), directDelivery_(directDelivery),
      inputRegistrationTerminal_(std::make_shared<corvane::Locked<std::shared_ptr<Terminal>>>())
{}

// Queued scans hold the registration, not this object, so they can run after it is gone. A scan
// that has already loaded the terminal keeps it alive through its own shared_ptr.
HeadlessTerminal::~HeadlessTerminal()
{
    // Scans still queued on the delivery queue find no terminal.
    inputRegistrationTerminal_->withLock([](auto& terminal) { terminal.reset(); });
}

void HeadlessTerminal::setProcess(std::shared_ptr<LocalProcess> process)
{
    // Swapping leaves the old process in the parameter, so this reference to it is released after
    // the process_ lock, not under it.
    process_.withLock([&](auto& current) { current.swap(process); });
}

// Lets the same method be called from outside and from code that already runs under the lock, such
// as a terminal callback. The guard also unlocks when body throws, and only after the return value
// has been built.
template <typename Body>
decltype(auto) HeadlessTerminal::underTerminalLock(Body&& body)
{
    TerminalLock& lock = terminal_->terminalLock;
    if (lock.isHeldByCurrentThread())
        return std::forward<Body>(body)();
    lock.lock();
    struct Unlock {
        TerminalLock& lock;
        ~Unlock() { lock.unlock(); }
    } unlock{lock};
    return std::forward<Body>(body)();
}

std::optional<std::string> HeadlessTerminal::dir()
{
    // The lambda returns by value, so the copy is made while the lock is held; images() relies on
    // the same.
    return underTerminalLock([&] { return dir_; });
}

std::vector<HeadlessImage> HeadlessTerminal::images()
{
    return underTerminalLock([&] { return images_; });
}

void HeadlessTerminal::processLaunchFailed(const LocalProcessError& error)
{
    // The mutex must be recursive: without a handler, dataReceived below takes it again on this
    // thread.
    std::lock_guard guard(callbackLock_);
    if (onLaunchFailure_) {
        onLaunchFailure_(error);
        return;
    }
    // The leading line break keeps the message off a row that already holds text, such as a
    // prompt.
    const std::string text = "\r\nProcess launch failed: " + error.description() + "\r\n";
    dataReceived({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

void HeadlessTerminal::processTerminated(std::optional<int32_t> exitCode)
{
    std::lock_guard guard(callbackLock_);
    // Open statuses end before the handler runs, and the terminal lock is released by then, so the
    // handler may take it.
    underTerminalLock([&] { terminal_->endOpenProgramStatuses(); });
    if (onEnd_)
        onEnd_(exitCode);
}

void HeadlessTerminal::dataReceived(std::span<const uint8_t> bytes)
{
    std::lock_guard guard(callbackLock_);
    Terminal& t = *terminal_;
    t.terminalLock.lock();
    t.feedBytes(bytes);
    t.terminalLock.unlock();
}

winsize HeadlessTerminal::getWindowSize()
{
    // getDims gives columns first, while winsize lists rows first; keep the names matched when
    // editing.
    const auto [cols, rows] = underTerminalLock([&] { return terminal_->getDims(); });
    winsize size{};
    size.ws_row = windowDimension(rows);
    size.ws_col = windowDimension(cols);
    size.ws_xpixel = 16;
    size.ws_ypixel = 16;
    return size;
}

void HeadlessTerminal::scanSubmittedInput(Terminal& terminal, std::span<const uint8_t> bytes)
{
    // The scan comes first so that the scanner gets the sent bytes in every state. With the
    // operands swapped, bytes sent while not armed would be hidden from it.
    if (submitsLine(terminal, bytes) && terminal.buffer().semanticInput == SemanticInputState::armed)
        terminal.buffer().semanticInput = SemanticInputState::submitted;
}

void HeadlessTerminal::send(std::span<const uint8_t> data)
{
    // The caller's span may be gone when the queued block runs, so the block shares ownership of a
    // copy.
    auto bytes = std::make_shared<const std::vector<uint8_t>>(data.begin(), data.end());
    if (directDelivery_) {
        underTerminalLock([&] { scanSubmittedInput(*terminal_, *bytes); });
    } else {
        // Captures the registration instead of this, so a pending scan does not keep the object
        // alive. In this mode the child may receive the bytes before they are scanned.
        deliveryQueue_->async([registration = inputRegistrationTerminal_, bytes] {
            const auto terminal = registration->load();
            if (!terminal)
                return;
            terminal->terminalLock.lock();
            scanSubmittedInput(*terminal, *bytes);
            terminal->terminalLock.unlock();
        });
    }
    // load() hands out its own reference, so the write happens without holding the process_ lock.
    if (const auto process = process_.load())
        process->send(*bytes);
}

void HeadlessTerminal::send(std::string_view text)
{
    send(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void HeadlessTerminal::setVisibility(TerminalVisibility visibility)
{
    underTerminalLock([&] {
        Terminal& t = *terminal_;
        const bool changed = t.reportedVisibility != visibility;
        // Stored even while reports are off, so the terminal's recorded state stays current.
        t.reportedVisibility = visibility;
        if (changed && t.visibilityReportsEnabled)
            t.sendVisibilityReport();
    });
}

TerminalInputStateSnapshot HeadlessTerminal::inputStateSnapshot() { return terminal_->inputStateSnapshotTakingLock(); }

TerminalContentSnapshot HeadlessTerminal::contentSnapshot(TerminalContentRegion region, Terminal::BufferKind kind)
{
    return terminal_->contentSnapshotTakingLock(region, kind);
}

void HeadlessTerminal::changeScrollback(std::optional<int64_t> lines)
{
    underTerminalLock([&] { terminal_->changeScrollback(lines); });
}

void HeadlessTerminal::setCellPixelSize(int64_t width, int64_t height)
{
    underTerminalLock([&] { terminal_->setCellPixelSize(width, height); });
}

void HeadlessTerminal::appendImage(std::vector<uint8_t> rgba, int64_t width, int64_t height)
{
    // Takes no lock itself; the caller must hold the terminal lock, because images() reads under
    // it.
    images_.push_back({std::move(rgba), width, height});
}

// --- LocalProcessDelegate ---

void HeadlessTerminal::childExited(LocalProcess&, std::optional<std::int32_t> exitCode) { processTerminated(exitCode); }

void HeadlessTerminal::launchFailed(LocalProcess&, const LocalProcessError& error) { processLaunchFailed(error); }

void HeadlessTerminal::outputReceived(std::vector<std::uint8_t> bytes) { dataReceived(bytes); }

void HeadlessTerminal::borrowedOutputReceived(const std::uint8_t* bytes, std::size_t count)
{
    dataReceived({bytes, count});
}

winsize HeadlessTerminal::currentWindowSize() { return getWindowSize(); }

// --- TerminalDelegate ---

void HeadlessTerminal::send(Terminal&, Bytes data)
{
    // Replies skip the input scan, so they can't turn armed input into submitted input.
    if (const auto process = process_.load())
        process->send(data);
}

// Written without locking, so the caller must already hold the terminal lock that dir() takes.
void HeadlessTerminal::hostCurrentDirectoryUpdated(Terminal& source) { dir_ = source.hostCurrentDirectory; }

void HeadlessTerminal::placeRasterImage(Terminal&, std::vector<uint8_t>& bytes, int64_t width, int64_t height)
{
    // Moves the pixels out, so the caller must not rely on the contents of bytes afterwards.
    appendImage(std::move(bytes), width, height);
}

} // namespace vorlith
