/*
 * Runs one terminal tab: it makes the view, starts or reattaches the tab's shell or SSH client
 * through the runtime, and carries bytes both ways. Keys reach sendInput and go on to the runtime,
 * or wait in a type-ahead buffer until the session accepts them; output comes back through the
 * Screen adapter. A start waits for a stable view size, then startWhenReady settles the launch and
 * wires the runtime's events, and startup commands follow once the session is ready. Much of the
 * delayed work tests alive_, and often a token, so that a late callback drops out.
 */
#include "app/ui/host/TerminalHostController.h"
#include "app/ui/host/TerminalRendererChoice.h"

#include "Vorlith/view/TerminalView.h"
#include "Vorlith/view/TerminalViewKeyboard.h"
#include "Vorlith/view/TerminalViewMouse.h"
#include "Vorlith/view/TerminalViewPasteboard.h"
#include "app/model/session/TerminalWorkingDirectory.h"
#include "app/ui/host/ClipboardAccessPrompt.h"
#include "app/ui/host/FocusableLocalProcessTerminalView.h"
#include "app/ui/host/SafetyConfirmationAlert.h"
#include "app/ui/host/TerminalHostContainer.h"
#include "app/ui/host/TerminalQFont.h"
#include "common/Date.h"
#include "common/Utf8.h"
#include "app/features/host/TerminalReminderPreferences.h"
#include "app/features/host/TerminalTypedInput.h"
#include "app/features/preview/TerminalPreviewCenter.h"
#include "app/features/shell/LocalShellLaunch.h"
#include "app/features/shell/RemoteShellIntegration.h"
#include "app/features/shell/TerminalGraphicsPolicy.h"
#include "app/features/ssh/SSHConfigMaterializer.h"
#include "app/model/L10n.h"
#include "app/model/preferences/TerminalFontResolver.h"
#include "app/model/session/TerminalSession.h"
#include "app/platform/XdgPaths.h"
#include "app/ui/SkinStyle.h"
#include "runtime-core/codec/Failure.h"
#include "runtime-core/protocol/TerminalMouseReportPolicy.h"

#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QProcess>

#include <algorithm>
#include <map>

namespace corvane::ui {

// The view as the runtime road's screen: output is fed into the view's terminal.
class TerminalHostController::Screen final : public TerminalHostScreen {
public:
    explicit Screen(QPointer<FocusableLocalProcessTerminalView> view) : view_(std::move(view)) {}

    void commit(std::string_view bytes) override
    {
        // The second argument is 0 for live output, while commitHistorical passes the size of the
        // whole chunk and so marks all of it as replay.
        if (view_)
            view_->feedRuntimeOutput(bytes, 0);
    }
    void commitHistorical(std::string_view bytes) override
    {
        if (view_)
            view_->feedRuntimeOutput(bytes, static_cast<std::int64_t>(bytes.size()));
    }
    void outputGap() override
    {
        if (!view_)
            return;
        // What the screen showed before the lost output is stale: cleared, in stream order.
        view_->markReplayScreenModeUnknown();
        // Resets the attributes, clears the screen and moves the cursor home. The reset goes
        // first, so the erase does not paint with a leftover background colour.
        const std::string_view clear = "\x1b[0m\x1b[2J\x1b[H";
        view_->feedRuntimeOutput(clear, static_cast<std::int64_t>(clear.size()));
    }
    [[nodiscard]] bool feedsInSteps() const override { return true; }
    // With the view gone nothing is queued, so the action runs at once and whoever waits for it
    // still goes on. whenBacklogAtMost does the same.
    void afterCommitted(std::function<void()> action) override
    {
        if (view_)
            view_->afterQueuedOutput(std::move(action));
        else
            action();
    }
    void whenBacklogAtMost(std::size_t bytes, std::function<void()> action) override
    {
        if (view_)
            view_->whenQueuedOutputAtMost(bytes, std::move(action));
        else
            action();
    }
    std::string historyText() override
    {
        if (!view_)
            return {};
        return view_->bufferContentsText(vorlith::Terminal::BufferKind::active);
    }
    HistoryTail historyTail(std::size_t minimumBytes, std::int64_t maximumRows) override
    {
        if (!view_)
            return {};
        auto tail = view_->bufferContentsTail(minimumBytes, maximumRows);
        return {std::move(tail.text), tail.atTop, tail.bytesBeforeShared};
    }
    std::optional<std::string> typedInput() override
    {
        if (!view_)
            return std::nullopt;
        auto& terminal = view_->terminal();
        // The question can come from a thread that already holds the terminal's lock. The screen
        // is then read under that hold instead of taking the lock a second time.
        if (terminal.terminalLock.isHeldByCurrentThread())
            return typedInputOnScreen(terminal);
        return terminal.terminalLock.withLock([&] { return typedInputOnScreen(terminal); });
    }
    void holdGrid(std::int64_t columns, std::int64_t rows) override
    {
        if (view_)
            view_->holdGrid(columns, rows);
    }
    void releaseGrid() override
    {
        if (view_)
            view_->releaseGrid();
    }
    void replayRestart(bool resetModes) override
    {
        if (view_)
            view_->replaySessionRestart(resetModes);
    }

private:
    // Becomes null when the widget is destroyed, which is why the methods above test it before
    // use.
    QPointer<FocusableLocalProcessTerminalView> view_;
};

// The view's host: grid size, titles, directory and clipboard reach the tab.
class TerminalHostController::TerminalDelegateRouter final : public vorlith::TerminalViewDelegate {
public:
    explicit TerminalDelegateRouter(TerminalHostController& owner) : owner_(owner) {}

    // The new grid goes to the view's stable resize rather than straight to the process;
    // onStableTerminalResize, set in terminalView, passes it on to the runtime.
    void sizeChanged(vorlith::TerminalView&, int64_t cols, int64_t rows) override
    {
        if (owner_.view_)
            owner_.view_->scheduleStableResize(cols, rows);
    }
    void setTerminalTitle(vorlith::TerminalView&, const std::string& title) override
    {
        if (auto session = owner_.session_.lock())
            session->title.set(title);
    }
    void hostCurrentDirectoryUpdated(vorlith::TerminalView&, const std::optional<std::string>& directory) override
    {
        auto session = owner_.session_.lock();
        if (!session || !directory)
            return;
        // A local shell's report must name a directory here; a remote one is taken as it is.
        const auto value = session->launchConfiguration.isLocalShell() ? TerminalWorkingDirectory::normalized(directory)
                                                                       : directory;
        // A report that normalizes to nothing leaves the last known directory in place, and a
        // repeated one is not set again, so observers hear of real changes.
        if (value && session->currentDirectory() != value)
            session->currentDirectory.set(value);
    }
    void send(vorlith::TerminalView&, std::span<const uint8_t> data) override
    {
        const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
        // The view's mouse report capture gets the first look, and bytes it takes go no further.
        // What is left is dropped during replay, as it would answer output from the past.
        if (owner_.view_ && owner_.view_->captureMouseReport(bytes))
            return;
        if (!replaying())
            owner_.sendInput(std::string(data.begin(), data.end()));
    }
    void requestOpenLink(vorlith::TerminalView&, const std::string& link,
                         const std::map<std::string, std::string>&) override
    {
        if (owner_.view_)
            owner_.view_->openRequestedLink(link);
    }
    void bell(vorlith::TerminalView&) override
    {
        if (replaying())
            return;
        QApplication::beep();
        if (auto session = owner_.session_.lock())
            session->reportBell();
    }
    void clipboardCopy(vorlith::TerminalView&, const std::vector<uint8_t>& content) override
    {
        const std::string_view text(reinterpret_cast<const char*>(content.data()), content.size());
        // Text that is not valid UTF-8 is dropped whole, not copied with replacement characters.
        // Replayed output leaves the clipboard alone, since the user may have copied something
        // newer.
        if (replaying() || !isValidUtf8(text))
            return;
        QGuiApplication::clipboard()->clear();
        QGuiApplication::clipboard()->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
    // Line breaks in a paste are the input gate's question, asked when the bytes go out.
    bool confirmPaste(vorlith::TerminalView&, const std::string&) override { return true; }

    // Programs may use both clipboards, each use behind the person's answer.
    vorlith::KittyClipboardCapabilities kittyClipboardCapabilities(vorlith::TerminalView&) override
    {
        return {vorlith::KittyClipboardCapabilities::all};
    }
    // A program's read of the clipboard (OSC 52) waits for the person: a remote program over
    // SSH asks this way too. Replayed output asks nothing and gets nothing.
    void requestClipboardRead(vorlith::TerminalView&,
                              std::function<void(std::optional<std::vector<uint8_t>>)> completion) override
    {
        if (replaying())
            return;
        // The answer comes later, so the clipboard is read after consent and not before the
        // question. When access is denied, or the clipboard has no text by then, completion is not
        // called.
        owner_.clipboardPrompt().ask({}, [completion = std::move(completion)](ClipboardAccessPrompt::Answer answer) {
            if (answer == ClipboardAccessPrompt::Answer::deny)
                return;
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            if (!data || !data->hasText())
                return;
            const QByteArray text = data->text().toUtf8();
            completion(std::vector<uint8_t>(text.begin(), text.end()));
        });
    }
    void
    requestKittyClipboardPermission(vorlith::TerminalView&, const vorlith::KittyClipboardPermissionRequest& request,
                                    std::function<void(vorlith::KittyClipboardPermissionResult)> completion) override
    {
        if (replaying()) {
            // Unlike requestClipboardRead, this request is completed during replay too, with a
            // default result.
            completion({});
            return;
        }
        const ClipboardAccessPrompt::Question question{request.direction, request.location, request.name,
                                                       request.mimeTypes};
        owner_.clipboardPrompt().ask(
            question, [completion = std::move(completion), remember = request.canRememberPassword](auto answer) {
                vorlith::KittyClipboardPermissionResult result;
                if (answer != ClipboardAccessPrompt::Answer::deny) {
                    result.kind = vorlith::KittyClipboardPermissionResult::Kind::allow;
                    // Remembering needs both sides: the request must permit it and the person must
                    // have allowed the whole tab. Allowing a single use grants access without it.
                    result.rememberPassword = remember && answer == ClipboardAccessPrompt::Answer::allowForTab;
                }
                completion(result);
            });
    }

private:
    // Effects outside the screen, such as the bell, clipboard access and replies, are held back
    // while this is true: the program asked for them in the past. Without a view it is false.
    [[nodiscard]] bool replaying() const { return owner_.view_ && owner_.view_->isReplayingHistoricalOutput(); }

    TerminalHostController& owner_;
};

namespace {

// The open SSH tabs of each saved host in this process, by the host's id: the forwards of a
// host's shared master are its tabs' together.
std::map<std::string, int>& openSSHTabsByHost()
{
    // One map for the whole process, without a lock, so controllers must be created and ended on
    // the same thread.
    static std::map<std::string, int> tabs;
    return tabs;
}

QString sshProgram()
{
    return QString::fromUtf8(SSHConfigMaterializer::sshExecutable.data(),
                             static_cast<qsizetype>(SSHConfigMaterializer::sshExecutable.size()));
}

QStringList qtArguments(const std::vector<std::string>& arguments)
{
    QStringList list;
    for (const auto& a : arguments)
        list << QString::fromStdString(a);
    return list;
}

} // namespace

TerminalHostController::TerminalHostController(const TerminalHostEnvironment& environment,
                                               std::weak_ptr<TerminalSession> session)
    : environment_(environment), session_(std::move(session)), zmodem_(makeFileTransfer())
{
    // The tab is counted when the controller is made, before any connection exists. The id is kept
    // so that releaseSSHHost takes back the same entry.
    if (auto s = session_.lock(); s && s->launchConfiguration.sshProfile()) {
        countedSSHHost_ = s->launchConfiguration.sshProfile()->id.toString();
        ++openSSHTabsByHost()[*countedSSHHost_];
    }
}

// Gives up the tab's place in its host's count, at most once: the exchange empties
// countedSSHHost_, so the destructor's call after terminate does nothing. With two tabs open,
// closing the first takes the count from 2 to 1 and leaves the forwards; closing the second takes
// it to 0, removes the entry and cancels them. A detached tab passes false and leaves them
// running.
void TerminalHostController::releaseSSHHost(bool closed)
{
    if (!countedSSHHost_)
        return;
    auto& tabs = openSSHTabsByHost();
    const auto host = *std::exchange(countedSSHHost_, std::nullopt);
    const bool last = --tabs[host] <= 0;
    if (last)
        tabs.erase(host);
    const auto* profile = activeSSHProfile();
    if (!closed || !last || !profile)
        return;
    // The shared master outlives its last tab (ControlPersist) and would keep the forwards
    // listening: they end with the tab that opened them; the master stays for the next tab.
    const auto arguments = SSHConfigMaterializer::forwardCancelArguments(*profile);
    if (arguments.empty())
        return;
    // Started detached so that the command outlives the closing tab; its result is not waited for.
    QProcess::startDetached(sshProgram(), qtArguments(arguments));
}

// Lets go of the prompt, the file transfer and the observers before the runtime and the view. The
// runtime is detached here, not closed: ending the session is the work of terminate.
TerminalHostController::~TerminalHostController()
{
    releaseSSHHost(false);
    *alive_ = false;
    clipboardPrompt_.reset();
    zmodem_.reset();
    galleryObservation_.reset();
    if (runtime_)
        runtime_->detach();
    runtime_.reset();
    if (view_) {
        view_->stopUserInterface();
        view_->setTerminalDelegate({});
        view_->inputSender()->setDeliver(nullptr);
        view_->hide();
        // The view leaves the container before either is deleted, and deleteLater lets Qt finish
        // an event that one of them may still be handling.
        view_->setParent(nullptr);
        view_->deleteLater();
    }
    if (container_) {
        container_->hide();
        container_->setParent(nullptr);
        container_->deleteLater();
    }
}

// Made on first use around the terminal view. No view is made after terminate, so a tab that had
// none by then gives null.
TerminalHostContainer* TerminalHostController::container()
{
    if (container_ || !terminalView())
        return container_;
    container_ = new TerminalHostContainer(view_);
    std::weak_ptr<bool> alive = alive_;
    // The margin is computed from the view's font at the time of the call, which is why
    // applyPreferences lays the container out again after it sets a font.
    container_->marginForWidth = [this, alive](double width) {
        return alive.lock() && view_ ? terminalMarginWidth(view_->font().pointSizeF(), width) : 0.0;
    };
    // Preferences may have been applied when the view was made, before there was a container to
    // colour, so they are handed over now.
    if (lastAppliedPreferences_)
        container_->applyAppearance(*lastAppliedPreferences_);
    container_->layoutViews();
    return container_;
}

vorlith::TerminalView* TerminalHostController::view() { return terminalView(); }

// Made with the first question. The parent window and the tab's title are given as callbacks, not
// values, since the view can move to another window and the title can change.
ClipboardAccessPrompt& TerminalHostController::clipboardPrompt()
{
    if (!clipboardPrompt_) {
        std::weak_ptr<bool> alive = alive_;
        clipboardPrompt_ = std::make_unique<ClipboardAccessPrompt>(
            [this, alive]() -> QWidget* { return alive.lock() && view_ ? view_->window() : nullptr; },
            [this, alive] {
                const auto session = alive.lock() ? session_.lock() : nullptr;
                return session ? QString::fromStdString(session->displayTitle()) : QString();
            });
    }
    return *clipboardPrompt_;
}

// Makes the view on first use and returns the same one afterwards; once the tab is terminated no
// new one is made. The callbacks, the delegate and the input sender are set before the preferences
// are applied, and Screen is made after the view it feeds.
FocusableLocalProcessTerminalView* TerminalHostController::terminalView()
{
    if (view_ || terminated_)
        return view_;
    // The image cache is taken once, when the view is made: a change reaches new tabs.
    auto options = TerminalGraphicsPolicy::terminalOptions(environment_.preferences
                                                               ? environment_.preferences->imageCacheMegabytes()
                                                               : TerminalPreferences::defaultImageCacheMegabytes);
    options.scrollback = TerminalPreferences::clampScrollbackLines(environment_.preferences
                                                                       ? environment_.preferences->scrollbackLines()
                                                                       : TerminalPreferences::defaultScrollbackLines);
    // Clipboard reads and writes of programs are asked about one by one (clipboardPrompt).
    options.kittyClipboardPolicy.rawValue = vorlith::KittyClipboardPolicy::all;
    view_ = new FocusableLocalProcessTerminalView(options);
    // Noted so that applyPreferences does not set the scrollback again to the value the view began
    // with.
    view_->appliedScrollbackLines = options.scrollback;
    view_->setFocusPolicy(Qt::StrongFocus);
    std::weak_ptr<bool> alive = alive_;
    view_->onStableTerminalResize = [this, alive](std::int64_t columns, std::int64_t rows) {
        if (!alive.lock())
            return;
        // Before the process runs there is nothing to resize, as launch reads the view's grid
        // itself. The size change still counts as activity for the startup watch.
        if (isProcessRunning() && runtime_ && runtime_->handle())
            runtime_->handle()->resize(columns, rows);
        startupWatch_.noteActivity(monotonicSeconds());
    };
    view_->onReadyForProcessStart = [this, alive] {
        if (alive.lock())
            scheduleStartWhenStable();
    };
    view_->onReceivedProcessData = [this, alive](std::string_view bytes) -> std::optional<std::string> {
        if (alive.lock())
            observeSSHOutput(bytes);
        return std::nullopt;
    };
    view_->shouldCopyOnSelect = [this, alive] {
        return alive.lock() && environment_.preferences && environment_.preferences->copyOnSelect();
    };
    installPreviewHooks();
    delegate_ = std::make_shared<TerminalDelegateRouter>(*this);
    view_->setTerminalDelegate(delegate_);
    // Typed bytes and the terminal's replies may come from any thread; the runtime road is
    // the main thread's. Replies to replayed output never reach the shell.
    MainQueue* main = &environment_.main;
    QPointer<FocusableLocalProcessTerminalView> guard = view_;
    view_->inputSender()->setDeliver([this, main, guard](std::vector<uint8_t> bytes) {
        if (main->isCurrent()) {
            if (guard && !guard->isReplayingHistoricalOutput())
                sendInput(std::string(bytes.begin(), bytes.end()));
            return;
        }
        // From another thread the bytes are moved into a task for the main thread, because
        // sendInput works on the type-ahead buffer and the session, which are used there without a
        // lock.
        main->post([this, guard, bytes = std::move(bytes)] {
            if (guard)
                sendInput(std::string(bytes.begin(), bytes.end()));
        });
    });
    view_->inputSender()->setDeliverReply([this, guard](std::vector<uint8_t> bytes) {
        if (guard && !guard->isReplayingHistoricalOutput())
            sendReply(std::string(bytes.begin(), bytes.end()));
    });
    // An image pasted into a gallery program goes out as gallery frames; the text paste follows.
    view_->pasteboard().offerPasteEvent = [this, alive, offer = std::move(view_->pasteboard().offerPasteEvent)](
                                              vorlith::KittyClipboardLocation location) {
        // The gallery image goes out first and its result is ignored. The handler that was
        // installed before, moved into offer, still decides about the paste event; where there was
        // none the answer is false.
        if (alive.lock() && location == vorlith::KittyClipboardLocation::standard)
            (void)pasteGalleryImage();
        return offer && offer(location);
    };
    observeGalleryFrames();
    // The controller and the runtime share the screen. The view's callback below holds it weakly,
    // so the view does not keep it alive.
    screen_ = std::make_shared<Screen>(view_);
    view_->externalIsRunning = [this, alive] { return alive.lock() && isProcessRunning(); };
    view_->onProcessOutputCommitted = [screen = std::weak_ptr<Screen>(screen_)] {
        if (auto s = screen.lock(); s && s->committed)
            s->committed();
    };
    if (environment_.preferences) {
        applyPreferences(*environment_.preferences);
        // Announced before the change: applied once the settings hold their new values.
        preferenceChanges_ = environment_.preferences->objectWillChange.connect([this, alive] {
            // Several changes in a row make one pass: the first sets the flag and posts the task,
            // and the others return until that task has run.
            if (preferencesPosted_)
                return;
            preferencesPosted_ = true;
            environment_.main.post([this, alive] {
                if (!alive.lock())
                    return;
                // Cleared before applying, so that a change announced during the work posts a pass
                // of its own.
                preferencesPosted_ = false;
                if (view_ && environment_.preferences)
                    applyPreferences(*environment_.preferences);
            });
        });
    }
    return view_;
}

// The hooks look the session up when they run. With the session gone, a link gets an empty context
// and the two previews do nothing.
void TerminalHostController::installPreviewHooks()
{
    std::weak_ptr<bool> alive = alive_;
    // Clicked paths are read where the tab's shell stands; a remote shell's paths mean nothing here.
    view_->linkContext = [this, alive] {
        auto session = alive.lock() ? session_.lock() : nullptr;
        if (!session)
            return TerminalLinkContext{};
        return TerminalLinkContext{session->currentDirectory(),
                                   session->executionContext().targetKind == TerminalExecutionTargetKind::ssh};
    };
    view_->onPreviewFile = [this, alive](const std::string& path) {
        if (auto session = alive.lock() ? session_.lock() : nullptr)
            TerminalPreviewCenter::shared().open(*session, path, std::nullopt);
    };
    view_->onPreviewMarkdown = [this, alive](const std::string& text) {
        if (auto session = alive.lock() ? session_.lock() : nullptr)
            TerminalPreviewCenter::shared().open(*session, std::nullopt, text);
    };
}

// True when keys can go straight to the process: the handle is connected, its info says running
// and no exit was reported. isProcessRunning asks for less and can stay true while the connection
// is lost.
bool TerminalHostController::runtimeAcceptsInput() const
{
    if (!runtime_ || !runtime_->handle() || runtime_->exitReported())
        return false;
    const auto& handle = *runtime_->handle();
    return handle.connected() && handle.info() && handle.info()->running;
}

void TerminalHostController::beep() { QApplication::beep(); }

// Keeps what is typed in order. Once something waits in typeAhead_, later bytes join it even if
// the session has come up meanwhile, or they would overtake the earlier ones: an l typed too early
// waits, an s typed just after the session is up is appended, and the flush sends both together.
void TerminalHostController::sendInput(std::string bytes)
{
    // Keys of an ended tab reach nothing; Return starts its process again.
    if (canRestartExitedProcess()) {
        if (bytes == "\r")
            restartExitedProcess();
        return;
    }
    // Read by pollStartupPrompt, which tells the startup watch whether input has been given. Empty
    // input does not count.
    if (!bytes.empty())
        didReceiveProcessInput_ = true;
    // What is typed before the shell's session is up waits for it, as a terminal's
    // type-ahead does.
    if (!runtimeAcceptsInput() || !typeAhead_.empty()) {
        if (terminated_ || (runtime_ && runtime_->exitReported()))
            return;
        // Input that does not fit is refused whole, so no half of a pasted command is left in the
        // buffer. Input that fills it exactly is still taken.
        if (typeAhead_.size() + bytes.size() > maximumTypeAhead) {
            reportTypeAheadOverflow(bytes.size());
            return;
        }
        typeAhead_ += bytes;
        scheduleTypeAheadFlush();
        return;
    }
    // Taken before the move, after which the string can no longer tell its length.
    const auto length = bytes.size();
    if (!runtime_ || !runtime_->sendInput(std::move(bytes)))
        reportRefusedInput(length);
}

// Turns a failed send into the tab's connection notice, from whether the handle is connected and
// how many bytes were refused. A missing handle counts as not connected.
void TerminalHostController::reportRefusedInput(std::size_t length)
{
    auto session = session_.lock();
    const auto handle = runtime_ ? runtime_->handle() : nullptr;
    // A handle finding its session again says so itself; what was typed meanwhile is not told.
    if (!session || (handle && handle->reconnecting()))
        return;
    session->runtimeConnectionIssue.set(TerminalRuntimePresentationIssues::forRejectedInput(
        handle && handle->connected(), static_cast<std::int64_t>(length)));
}

void TerminalHostController::reportTypeAheadOverflow(std::size_t length)
{
    auto session = session_.lock();
    if (!session)
        return;
    // A lost connection or an ended session tells more than the keys it cost.
    const auto issue = session->runtimeConnectionIssue.get();
    if (issue == TerminalRuntimePresentationIssue::disconnected
        || issue == TerminalRuntimePresentationIssue::sessionEnded)
        return;
    // Passed as connected, because the keys were lost to a full buffer and not to a broken
    // connection.
    session->runtimeConnectionIssue.set(
        TerminalRuntimePresentationIssues::forRejectedInput(true, static_cast<std::int64_t>(length)));
}

// Replies do not enter the type-ahead buffer. One that comes before there is a runtime is dropped,
// as typed in later it would reach the shell as stray keys.
void TerminalHostController::sendReply(std::string bytes)
{
    // A mouse report is the user's act, whichever road it came by.
    if (TerminalMouseReportPolicy::isMouseReport(bytes))
        return sendInput(std::move(bytes));
    if (runtime_)
        (void)runtime_->sendReply(std::move(bytes));
}

// Keeps one retry timer at a time, however many keys arrive. While the session is not ready the
// timer sets itself again; it stops when the buffer is empty, the tab has ended or the process has
// exited.
void TerminalHostController::scheduleTypeAheadFlush()
{
    if (flushScheduled_)
        return;
    flushScheduled_ = true;
    std::weak_ptr<bool> alive = alive_;
    environment_.main.postAfter(typeAheadRetryInterval, [this, alive] {
        if (!alive.lock())
            return;
        // Cleared before anything else, or the call to scheduleTypeAheadFlush below would return
        // at once and the waiting keys would have no timer.
        flushScheduled_ = false;
        if (typeAhead_.empty() || terminated_)
            return;
        if (!runtimeAcceptsInput()) {
            if (!runtime_ || !runtime_->exitReported())
                scheduleTypeAheadFlush();
            return;
        }
        const auto length = typeAhead_.size();
        // The exchange empties the buffer before the send. Sending may put up a modal question,
        // and keys that come in meanwhile must not be added to bytes already on their way.
        if (!runtime_->sendInput(std::exchange(typeAhead_, {})))
            reportRefusedInput(length);
    });
}

// Works in two parts. Reminders and scrollback are handled first, so they take effect even when
// the signature is unchanged; everything after the comparison is skipped if it equals the one last
// applied.
void TerminalHostController::applyPreferences(const TerminalPreferences& preferences)
{
    if (!view_)
        return;
    if (runtime_ && runtime_->handle())
        if (auto policy = validReminderPolicy(preferences))
            runtime_->handle()->configureReminders(*policy);
    const auto scrollback = TerminalPreferences::clampScrollbackLines(preferences.scrollbackLines());
    if (view_->appliedScrollbackLines != scrollback) {
        view_->changeScrollback(scrollback);
        view_->appliedScrollbackLines = scrollback;
    }
    auto signature = TerminalPreferenceSignature::from(preferences);
    if (lastAppliedPreferences_ == signature)
        return;
    const auto skin = signature.skin;
    const auto background = withClampedAlpha(skin.terminalBackgroundColor(), signature.terminalOpacity);
    view_->setNativeForegroundColor(qColor(skin.terminalForegroundColor()));
    view_->setNativeBackgroundColor(qColor(background));
    view_->setSelectedTextBackgroundColor(qColor(skin.terminalSelectionColor(signature.terminalOpacity)));
    // Selected text keeps its colours: one colour for all of it is unreadable on some fills.
    view_->setSelectedTextForegroundColor(std::nullopt);
    auto caret = skin.terminalCaretColor();
    // The caret is drawn opaque whatever alpha the skin's colour has. The container's tint uses
    // the same colour with an opacity of its own.
    caret.alpha = 1;
    view_->setCaretColor(qColor(caret));
    view_->setStartupCoverColor(qColor(skin.terminalBackgroundColor()));

    const auto font = TerminalFontResolver::resolve(signature.fontFamily, signature.fallbackFontFamilies,
                                                    signature.fontSize);
    QFont qfont = terminalQFont(font);
    // Sizes are held between 4 and 96 points: a font of 2 becomes 4 and one of 120 becomes 96.
    qfont.setPointSizeF(std::clamp(font.size, 4.0, 96.0));
    qfont.setStyleHint(QFont::Monospace);
    view_->setFont(qfont);
    view_->installColors(skin.terminalPalette());
    view_->setLineSpacing(signature.lineHeight);
    view_->keyboard().optionAsMetaKey = signature.optionAsMeta;
    view_->mouse().allowMouseReporting = signature.mouseReporting;
    view_->setCursorStyle(terminalCursorStyle(signature.cursorShape, signature.cursorBlink));
    // Programs read the skin's scheme; one that asked for updates hears of a change of it.
    const auto scheme = skin.isDarkColorScheme() ? vorlith::TerminalColorScheme::dark
                                                 : vorlith::TerminalColorScheme::light;
    // The first time appliedColorScheme_ is empty, so the second argument is false and a new view
    // announces no change. Going from dark to light later makes it true.
    view_->setColorScheme(scheme, appliedColorScheme_ && *appliedColorScheme_ != scheme);
    appliedColorScheme_ = scheme;
    view_->setCustomBlockGlyphs(true);
    view_->setAntiAliasCustomBlockGlyphs(true);
    view_->setUseBrightColors(true);
    didConfigureGl_ = applyRendererChoice(*view_, signature.terminalOpacity, didConfigureGl_);
    if (container_) {
        container_->applyAppearance(signature);
        // The margins depend on the font set above, so new frames may be needed even though the
        // container's size is the same.
        container_->layoutViews();
    }
    // signature is moved from here and must not be read further down.
    lastAppliedPreferences_ = std::move(signature);
    view_->update();
    if (view_->isGlRendererActive()) {
        // The GL surface takes its scale afresh.
        view_->setGlScaleFactorOverride(1.0);
        view_->setGlScaleFactorOverride(std::nullopt);
    }
}

double TerminalHostController::terminalMargin() const
{
    const double size = lastAppliedPreferences_ ? lastAppliedPreferences_->fontSize : 0;
    return terminalMarginWidth(size, view_ ? view_->width() : 0);
}

// Settles what the runtime is to run, trying the SSH profile first, then the tab's own command,
// then the local shell. It gives nothing without a session, for any other kind of configuration,
// or when the SSH launch cannot be built; in that last case launchError_ holds the text
// startWhenReady prints.
std::optional<TerminalRuntimeLaunch> TerminalHostController::launch()
{
    auto session = session_.lock();
    if (!session)
        return std::nullopt;
    launchError_.reset();
    const auto* sshProfile = session->launchConfiguration.sshProfile();
    if (!sshProfile && !session->launchConfiguration.isLocalShell())
        return std::nullopt;
    // The view's grid once it sits in a window big enough to have a real one.
    std::int64_t columns = 80, rows = 24;
    // A view without a usable size leaves the start at 80 by 24, and onStableTerminalResize
    // corrects that later. Counts below 1 are raised to 1.
    if (viewMeetsStartSize()) {
        const auto grid = view_->dimensions();
        columns = std::max<std::int64_t>(grid.cols, 1);
        rows = std::max<std::int64_t>(grid.rows, 1);
    }
    // The directory the session was last in comes first, so a restarted tab returns there; then
    // the configured start directory, then home.
    std::string directory = session->currentDirectory().value_or(
        session->launchConfiguration.startDirectory().value_or(xdg::homeDirectory()));
    // value_or accepts an empty string as a value, so that case is caught separately.
    if (directory.empty())
        directory = xdg::homeDirectory();
    if (sshProfile) {
        // The host as saved now, so an edit reaches the next connection of an open tab.
        std::optional<SSHConnectionProfile> saved;
        if (environment_.savedSSHProfile)
            saved = environment_.savedSSHProfile(sshProfile->id);
        // Kept because later steps, through activeSSHProfile, have to use the host as it was
        // launched and not as it may have been edited since.
        launchedSSHProfile_ = saved ? std::move(*saved) : *sshProfile;
        // The OpenSSH client on the profile's freshly written configuration.
        try {
            // The client itself runs in the local home directory, since an SSH tab's current
            // directory names a place on the remote machine.
            return SSHConfigMaterializer::launchDescriptor(*launchedSSHProfile_)
                .runtimeLaunch(xdg::homeDirectory(), columns, rows);
        } catch (const std::exception& e) {
            launchError_ = e.what();
            return std::nullopt;
        }
    }
    if (auto command = session->launchConfiguration.command(); !command.empty()) {
        // The program is looked up on the PATH by a shell that then becomes it; its words go
        // through as separate arguments, never through the shell's parser.
        TerminalRuntimeLaunch launch("/bin/sh", directory);
        // The word after the script becomes $0, so sh only fills that place and the command begins
        // at $1. For vim and a file called "my notes" the list is -c, the script, sh, vim, my
        // notes, and the space stays inside one argument.
        launch.arguments = {"-c", "exec \"$@\"", "sh"};
        launch.arguments.insert(launch.arguments.end(), std::make_move_iterator(command.begin()),
                                std::make_move_iterator(command.end()));
        launch.environment = LocalShellLaunch::shellEnvironment(std::nullopt);
        launch.columns = columns;
        launch.rows = rows;
        return launch;
    }
    const auto descriptor = LocalShellLaunch::localShellDescriptor(session->launchConfiguration.localProfile());
    return descriptor.runtimeLaunch(directory, columns, rows);
}

// Decides both when a start may happen and whether the view's grid can be believed: a hidden or
// tiny view has a grid that means nothing to the process.
bool TerminalHostController::viewMeetsStartSize() const
{
    return view_ && view_->isVisible() && view_->width() >= minimumStartWidth && view_->height() >= minimumStartHeight;
}

// Marks the start as pending and makes the view if there is none. While the view is hidden or too
// small no timer is set; onReadyForProcessStart tries again later.
void TerminalHostController::startWhenStable()
{
    if (started_ || terminated_)
        return;
    (void)view();
    pendingStart_ = true;
    scheduleStartWhenStable();
}

// Starts once the view has kept one size for stableStartDelay. Every call raises the token, so an
// older timer finds its number out of date: after calls 4 and 5, the timer of 4 does nothing. If
// the size has changed during the delay, a new wait begins.
void TerminalHostController::scheduleStartWhenStable()
{
    const auto token = ++pendingStartToken_;
    if (!pendingStart_ || !viewMeetsStartSize())
        return;
    const QSize size = view_->size();
    std::weak_ptr<bool> alive = alive_;
    environment_.main.postAfter(stableStartDelay, [this, alive, token, size] {
        if (!alive.lock() || token != pendingStartToken_ || !pendingStart_ || !viewMeetsStartSize())
            return;
        if (view_->size() == size)
            startWhenReady();
        else
            scheduleStartWhenStable();
    });
}

// Starts a local shell before its tab is shown. There is no wait for a stable size, as the
// geometry is fixed here. Tabs that do not run a local shell are left alone, and so is one already
// started.
void TerminalHostController::prewarm()
{
    if (started_ || terminated_ || prewarmWindow_)
        return;
    auto session = session_.lock();
    if (!session || !session->launchConfiguration.isLocalShell())
        return;
    wasPrewarmed_ = true;
    // Shown without reaching the screen, so the view has a real size and grid.
    prewarmWindow_ = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    prewarmWindow_->setAttribute(Qt::WA_DontShowOnScreen);
    prewarmWindow_->setGeometry(-30'000, -30'000, 900, 560);
    auto* root = container();
    root->setParent(prewarmWindow_.get());
    root->setGeometry(0, 0, 900, 560);
    root->show();
    prewarmWindow_->show();
    // Layout and frame come before the start, because launch reads the view's grid and the shell
    // should begin with the one of this size.
    root->layoutViews();
    view_->reapplyFrameSize();
    startWhenReady();
}

void TerminalHostController::releasePrewarmWindow()
{
    if (!prewarmWindow_)
        return;
    // Qt deletes children with their parent, so a container still inside the hidden window is
    // taken out first, or the terminal would go with it. One already moved to another window stays
    // there.
    if (container_ && container_->parentWidget() == prewarmWindow_.get()) {
        container_->hide();
        container_->setParent(nullptr);
    }
    prewarmWindow_->hide();
    prewarmWindow_.reset();
}

// Starts the tab's process or attaches to a kept one. The order counts: the launch is settled, the
// state of the former attempt is reset, the events are wired, and startRuntimeSession comes last
// so that no event meets half-set state.
void TerminalHostController::startWhenReady()
{
    pendingStart_ = false;
    // Puts a timer of scheduleStartWhenStable that is still waiting out of date, since the start
    // happens now.
    ++pendingStartToken_;
    if (started_ || terminated_)
        return;
    auto session = session_.lock();
    if (!session)
        return;
    (void)view();
    std::string runtimeRoot = environment_.runtimeRoot;
    std::optional<TerminalRuntimeLaunch> launched;
    if (session->runtimeAttachOnly) {
        // A session kept by a daemon, possibly of another root: never spawned, only attached.
        launched = TerminalRuntimeLaunch(std::string(attachExistingOnlyExecutable), "/");
        runtimeRoot = session->runtimeRecoveryRoot.value_or(environment_.runtimeRoot);
    } else {
        launched = launch();
        // The shell the tab launches is known before it says so itself (or never does).
        const auto& configuration = session->launchConfiguration;
        // A tab with a command of its own is left out, because its program need not be the
        // configured shell.
        if (launched && configuration.isLocalShell() && configuration.command().empty())
            session->commands().shellDetected(
                LocalShellLaunch::localShellDescriptor(configuration.localProfile()).shellName);
    }
    if (!launched) {
        // A launch that failed shows why; a tab that only reattaches still gets its session.
        if (!session->runtimeRequiresExisting && !session->runtimeGenerationToRestore) {
            if (view_ && launchError_) {
                view_->feed(L10n::format("ssh.launch_failed", {*launchError_}) + "\r\n");
                session->state.set(TerminalSession::State::exited());
            }
            return;
        }
        // The runtime needs a launch even to reattach, so the login shell in the home directory
        // fills in for the one that could not be built.
        launched = TerminalRuntimeLaunch(LocalShellLaunch::loginShellPath(), xdg::homeDirectory());
    }
    started_ = true;
    // A fresh start series: its exit is handled once, when its output is on the screen.
    sshAttemptID_ = Uuid::random();
    sshExitCleanupPending_ = false;
    pendingManualSSHReconnect_ = false;
    runtimeExitWasReported_ = false;
    if (session->launchConfiguration.isSSH()) {
        resetSSHDiagnostics();
        sshLastStartUptime_ = monotonicSeconds();
        sshLoggedIn_ = false;
        // A check of the shared master begun for the former attempt holds the old token, so its
        // late answer cannot mark this attempt as logged in.
        ++sshLoginToken_;
        pendingSSHStartup_ = false;
        remoteShellReport_.reset();
        echoErase_.reset();
    }
    // Taken out so that it serves one start. Left in place, it would make a later ordinary start
    // look like a restart.
    auto restartExpected = std::exchange(runtimeRestartExpected_, std::nullopt);
    std::weak_ptr<bool> alive = alive_;
    // A restart of the ended process keeps the tab's runtime road.
    if (!runtime_) {
        runtime_ = TerminalHostRuntime::make(environment_.main, session_, screen_, std::move(runtimeRoot),
                                             environment_.helperExecutable, gateHooks());
        runtime_->events.stateChanged = [this, alive](const std::shared_ptr<TerminalRuntimeSessionHandle>& handle) {
            if (alive.lock())
                checkRuntimeExit(handle);
        };
        // An exit can become complete through either event, the change of state or the drawing of
        // the last output, so both run the same check.
        runtime_->events.outputRendered = runtime_->events.stateChanged;
        runtime_->events.shellEvent = [this, alive](const TerminalShellIntegrationEvent& event) {
            // The remote shell reported itself: the connection is up.
            const auto* detected = event.as<TerminalShellIntegrationEvent::ShellDetected>();
            if (alive.lock() && detected && isSSHTab()) {
                sshDiagnosticBuffer_.markSessionStarted();
                remoteShellReport_ = detected->shell;
            }
        };
        runtime_->events.shellEventShown = [this, alive](const TerminalShellIntegrationEvent& event) {
            // The typed script's marker: it now waits for the rows to erase.
            if (!alive.lock() || !echoErase_ || !echoErase_->bootstrapTyped)
                return;
            // Which event is awaited depends on the script typed: the tracking hooks answer with
            // an execution context, the script that only erases with the shell report.
            const bool awaited = echoErase_->marker == EchoErase::Marker::context
                                     ? event.as<TerminalShellIntegrationEvent::ExecutionContext>() != nullptr
                                     : event.as<TerminalShellIntegrationEvent::ShellDetected>() != nullptr;
            if (awaited)
                answerEchoErase();
        };
        runtime_->events.ready = [this, alive] {
            if (alive.lock())
                runtimeReady();
        };
        runtime_->events.attachedExisting = [this, alive] {
            // The shell was already running: nothing to hide, nothing to type.
            if (!alive.lock())
                return;
            endStartupWatch();
            markStartupCommandsFinished();
        };
        runtime_->events.liveOutput = [this, alive] {
            if (!alive.lock())
                return;
            // awaitRemotePrompt reads this time too, to tell when the output after a login has
            // settled.
            lastLiveOutputUptime_ = monotonicSeconds();
            startupWatch_.noteActivity(lastLiveOutputUptime_);
        };
        runtime_->events.approveMouseEvent = [this, alive](const std::optional<std::string>& owner) {
            return alive.lock() && approveRuntimeMouseEvent(owner);
        };
        runtime_->events.reminderPolicy = [this, alive]() -> std::optional<TerminalReminderPolicy> {
            if (!alive.lock() || !environment_.preferences)
                return std::nullopt;
            return validReminderPolicy(*environment_.preferences);
        };
        runtime_->events.isShown = [this, alive] { return alive.lock() && view_ && view_->isVisible(); };
        runtime_->events.snapshotPublished = [this, alive] {
            if (!alive.lock())
                return;
            refreshForegroundProcessName();
            sampleForegroundAgent(Date::now());
        };
        // Gives nothing while the view has no usable size, so the session is not fitted to the
        // grid of a hidden tab.
        runtime_->events.viewGrid = [this, alive]() -> std::optional<std::pair<std::int64_t, std::int64_t>> {
            if (!alive.lock() || !viewMeetsStartSize())
                return std::nullopt;
            const auto grid = view_->dimensions();
            return std::pair<std::int64_t, std::int64_t>(grid.cols, grid.rows);
        };
        runtime_->events.takeLiveOutput = [this, alive](std::string_view bytes, std::optional<std::uint64_t> offset) {
            if (!alive.lock())
                return false;
            // Without a tunnel the file transfer decides whether to take the bytes. With one, the
            // output belongs to the tunnel and is reported as taken.
            if (!activeSessionTunnel_)
                return takeFileTransferOutput(bytes, offset);
            startupWatch_.noteActivity(monotonicSeconds());
            if (offset)
                noteSessionTunnelOutput(*offset, bytes);
            activeSessionTunnel_->receiveRemoteOutput(std::string(bytes));
            return true;
        };
    }
    // applyPreferences can set reminders only on an existing handle, so for a new session the
    // policy travels with the launch.
    if (environment_.preferences)
        if (auto policy = validReminderPolicy(*environment_.preferences))
            launched->reminderPolicy = policy;
    session->commands().resetStartupCommands();
    // An expected restart makes a new process even if the session still carries a generation to
    // restore, so it does not count as reattaching.
    const bool reattaching = !restartExpected
                             && (session->runtimeRequiresExisting || session->runtimeGenerationToRestore.has_value());
    // The cover is for a shell that is starting up; a reattached one already has its prompt.
    if (!reattaching && session->launchConfiguration.isLocalShell())
        beginStartupWatch();
    if (const auto* ssh = activeSSHProfile()) {
        // Until a new client has logged in, what is typed answers its questions (host key,
        // password): no command. A client that never reports its login leaves them commands,
        // as does a session reattached after its login.
        session->commands().setTypedLinesAreCommands(reattaching
                                                     || !SSHConfigMaterializer::reportsConnection(ssh->normalized()));
    }
    if (reattaching) {
        // The daemon replays only the tail of what the program wrote; a full-screen program
        // draws its whole screen again when its size changes, so it gets one change.
        runtimeInfoChanges_ = session->runtimeInfo.changes().connect(
            [this, alive](const std::optional<TerminalRuntimeSessionInfo>& info) {
                // The first info asks for the redraw. The flag keeps later changes, such as those
                // the resize itself may bring, from asking again.
                if (!info || redrawRequested_)
                    return;
                redrawRequested_ = true;
                environment_.main.post([this, alive] {
                    if (alive.lock())
                        requestProgramRedraw();
                });
            });
    }
    runtime_->startRuntimeSession(std::move(*launched), std::move(restartExpected));
}

// Makes a full-screen program repaint by taking one row away and giving it back: at 80 by 24 the
// process is told 80 by 23 and, after redrawSizeHoldSeconds, 80 by 24. The view keeps its size
// throughout.
void TerminalHostController::requestProgramRedraw()
{
    if (!view_ || !runtime_ || !runtime_->handle())
        return;
    std::weak_ptr<bool> alive = alive_;
    // While the replay is still held at the program's old size, a redraw for it would land
    // after the reflow at the new one; the change waits for the view's own grid.
    if (view_->isGridHeld()) {
        environment_.main.postAfter(redrawSizeHoldSeconds, [this, alive] {
            if (alive.lock())
                requestProgramRedraw();
        });
        return;
    }
    const auto grid = view_->dimensions();
    // With a single row there is none to take away, as the process would be told 0 rows.
    if (grid.cols <= 0 || grid.rows <= 1)
        return;
    runtime_->handle()->resize(grid.cols, grid.rows - 1);
    environment_.main.postAfter(redrawSizeHoldSeconds, [this, alive] {
        if (!alive.lock() || !view_ || !runtime_ || !runtime_->handle())
            return;
        // Read again because the window may have been resized during the wait; the earlier numbers
        // would leave the process at a size the view no longer has.
        const auto now = view_->dimensions();
        if (now.cols > 0 && now.rows > 0)
            runtime_->handle()->resize(now.cols, now.rows);
    });
}

// Gives the input gate its knowledge of the tab as callbacks, so it sees the state at the moment
// bytes arrive. Once the controller is gone, those that depend on it answer no, nothing or an
// empty text, and a safety question counts as refused.
TerminalInputGate::Hooks TerminalHostController::gateHooks()
{
    std::weak_ptr<bool> alive = alive_;
    TerminalInputGate::Hooks hooks;
    hooks.settings = [this, alive]() -> std::optional<TerminalInputGate::SafetySettings> {
        if (!alive.lock() || !environment_.preferences)
            return std::nullopt;
        return TerminalInputGate::SafetySettings::from(*environment_.preferences);
    };
    hooks.confirm = [this, alive](const SafetyConfirmation& question) {
        if (!alive.lock())
            return false;
        // The dialog is modal and this call returns with the answer, so the bytes wait for the
        // person. Other events are still handled meanwhile.
        return SafetyConfirmationAlert::ask(question, view_ ? view_->window() : nullptr);
    };
    hooks.hasRuntimeHandle = [this, alive] { return alive.lock() && runtime_ && runtime_->handle(); };
    hooks.sessionTunnelActive = [this, alive] { return alive.lock() && activeSessionTunnel_ != nullptr; };
    hooks.expireAIControl = [](TerminalSession& session, Date now) { session.expireAIControlIfNeeded(now); };
    hooks.acquireAIControl = [](TerminalSession& session, const std::optional<std::string>& owner) {
        return session.tryRequireAIControl(owner);
    };
    hooks.historyText = [this, alive] { return alive.lock() && screen_ ? screen_->historyText() : std::string(); };
    hooks.typedInputOnScreen = [this, alive]() -> std::optional<std::string> {
        return alive.lock() && screen_ ? screen_->typedInput() : std::nullopt;
    };
    hooks.fileTransferActive = [this, alive] { return alive.lock() && zmodem_ && zmodem_->isTransferActive(); };
    hooks.fileTransferProbePending = [this, alive] {
        return alive.lock() && zmodem_ && zmodem_->isRemoteProbePending();
    };
    hooks.cancelFileTransfer = [this, alive] {
        if (alive.lock() && zmodem_)
            zmodem_->cancelFileTransfer();
    };
    hooks.cancelFileTransferProbe = [this, alive] {
        if (alive.lock() && zmodem_)
            zmodem_->cancelRemoteProbe();
    };
    return hooks;
}

// Covers the view in the terminal's background colour while the shell starts, and begins to poll
// the screen. endStartupWatch lifts the cover again.
void TerminalHostController::beginStartupWatch()
{
    if (!view_)
        return;
    startupWatch_.begin(monotonicSeconds());
    const auto skin = environment_.preferences ? environment_.preferences->skin() : TerminalVisualSkin();
    view_->showStartupCover(qColor(skin.terminalBackgroundColor()));
    scheduleStartupPromptPoll(TerminalStartupWatch::firstPollDelay);
}

void TerminalHostController::scheduleStartupPromptPoll(double delay)
{
    // A newer poll, the end of the watch and terminate all raise this number, so at most one timer
    // still counts.
    const auto token = ++startupPollToken_;
    std::weak_ptr<bool> alive = alive_;
    environment_.main.postAfter(delay, [this, alive, token] {
        if (alive.lock() && token == startupPollToken_)
            pollStartupPrompt();
    });
}

// Hands the watch the time, whether input was given, whether the process runs, and the screen's
// text, then does what it decides. The form feed goes out before the next poll is set, and a step
// without a next poll ends the watch.
void TerminalHostController::pollStartupPrompt()
{
    if (!startupWatch_.isRunning())
        return;
    const bool running = runtime_ && runtime_->handle() && !runtime_->exitReported();
    const auto step = startupWatch_.poll(monotonicSeconds(), didReceiveProcessInput_, running, screenText());
    if (step.sendFormFeed)
        sendFormFeed();
    if (step.pollAfter)
        scheduleStartupPromptPoll(*step.pollAfter);
    else
        endStartupWatch();
}

void TerminalHostController::endStartupWatch()
{
    startupWatch_.end();
    ++startupPollToken_;
    if (view_)
        view_->hideStartupCover();
}

std::string TerminalHostController::screenText()
{
    if (!view_)
        return {};
    const auto rows = view_->dimensions().rows;
    if (rows < 1)
        return {};
    std::string text;
    for (const auto& line : view_->lineTexts(0, rows)) {
        // The line break is added once there is some text, so empty rows at the top leave no
        // trace: an empty row, a, an empty row and b give a, two line breaks and b.
        if (!text.empty())
            text += '\n';
        text += line;
    }
    return text;
}

void TerminalHostController::sendFormFeed()
{
    // Straight to the shell: not typing, so it neither ends the watch nor builds a command line.
    if (runtime_)
        runtime_->sendToBackend(std::string(1, TerminalStartupWatch::formFeed));
    if (view_)
        view_->update();
}

// Begins the startup commands when the session is up. A local tab types its profile's commands at
// once. An SSH tab whose client reports its login sets pendingSSHStartup_ and leaves the rest to
// sshSessionStarted; without such a report it goes on directly.
void TerminalHostController::runtimeReady()
{
    auto session = session_.lock();
    if (!session)
        return;
    std::vector<std::string> commands;
    std::set<std::size_t> hooks;
    if (session->launchConfiguration.isLocalShell()) {
        if (const auto& profile = session->launchConfiguration.localProfile())
            commands = profile->normalized().startupCommands;
    } else if (const auto* ssh = activeSSHProfile()) {
        // Nothing is typed while the client may still ask for a host key, password or passphrase.
        const auto profile = ssh->normalized();
        if (!sshLoggedIn_ && SSHConfigMaterializer::reportsConnection(profile)) {
            pendingSSHStartup_ = true;
            // With connection reuse a login can also be seen from the shared master, so that is
            // asked about as well.
            if (profile.connectionReuseEnabled)
                checkSSHMaster(sshLoginToken_);
            return;
        }
        runSSHStartupCommands();
        return;
    }
    runStartupCommands(std::move(commands), std::move(hooks));
}

void TerminalHostController::runSSHStartupCommands()
{
    // The remote shell reports itself first; its hooks, in the form for that shell, and the
    // host's own commands follow once the report is in.
    remoteShellReport_.reset();
    const auto now = monotonicSeconds();
    // The wait has an end: at the deadline the report line is typed even if the output has not
    // settled.
    awaitRemotePrompt(sshAttemptID_, now, now + remotePromptWaitSeconds);
}

void TerminalHostController::awaitRemotePrompt(const Uuid& attempt, double since, double deadline)
{
    if (terminated_ || attempt != sshAttemptID_)
        return;
    // A line typed before the remote shell reads its terminal is echoed twice, once by the
    // terminal itself, maybe in the middle of the greeting: the report waits until the output
    // after the login has settled.
    const auto now = monotonicSeconds();
    // Quiet means no output for remotePromptQuietSeconds. Answered means something has come since
    // the wait began, or nothing has for remotePromptSilentSeconds. Without the second test, a
    // slow host that has not yet said a word would pass as settled.
    const bool quiet = now - lastLiveOutputUptime_ >= remotePromptQuietSeconds;
    const bool answered = lastLiveOutputUptime_ > since || now - since >= remotePromptSilentSeconds;
    std::weak_ptr<bool> alive = alive_;
    if (!(quiet && answered) && isProcessRunning() && now < deadline) {
        environment_.main.postAfter(0.05, [this, alive, attempt, since, deadline] {
            if (alive.lock())
                awaitRemotePrompt(attempt, since, deadline);
        });
        return;
    }
    // Passing a follow-up keeps runStartupCommands from marking the startup as finished while the
    // hooks and the host's own commands are still to come.
    runStartupCommands({RemoteShellIntegration::shellReportCommand()}, {}, [this, alive, attempt] {
        if (alive.lock())
            awaitRemoteShellReport(attempt, monotonicSeconds() + remoteShellReportWaitSeconds);
    });
}

// Waits for the shellEvent handler to fill remoteShellReport_, looking every 0.05 seconds until
// the deadline or the end of the process. Then it types the tracking hooks, the script that only
// erases, or just the host's own commands.
void TerminalHostController::awaitRemoteShellReport(const Uuid& attempt, double deadline)
{
    auto session = session_.lock();
    const auto* ssh = session ? activeSSHProfile() : nullptr;
    if (!ssh || terminated_ || attempt != sshAttemptID_)
        return;
    // A shell that never reports gets the POSIX form, as any shell but fish.
    if (!remoteShellReport_ && isProcessRunning() && monotonicSeconds() < deadline) {
        std::weak_ptr<bool> alive = alive_;
        environment_.main.postAfter(0.05, [this, alive, attempt, deadline] {
            if (alive.lock())
                awaitRemoteShellReport(attempt, deadline);
        });
        return;
    }
    const auto profile = ssh->normalized();
    const bool tracking = !environment_.preferences || environment_.preferences->sshRemoteCommandTrackingEnabled();
    auto hooks = RemoteShellIntegration::startupCommands(profile, tracking, remoteShellReport_);
    // Untracked, the shell gets no hooks; the echo of the report line still goes, by a script
    // that only erases and says when it waits with the shell marker. A shell that gave no report
    // would give no such marker either, and may not even read the script: it gets nothing.
    auto marker = EchoErase::Marker::context;
    if (hooks.empty()) {
        if (!remoteShellReport_) {
            runStartupCommands(profile.startupCommands);
            return;
        }
        hooks = RemoteShellIntegration::echoEraseCommands(remoteShellReport_);
        marker = EchoErase::Marker::shell;
    }
    // The shell showed the report line and the quiet install line as they were typed; the
    // script itself is read with the echo off.
    echoErase_ = EchoErase{
        .attempt = attempt, .typed = {RemoteShellIntegration::shellReportCommand(), hooks.front()}, .marker = marker};
    std::set<std::size_t> positions;
    // All of these lines are hooks, so every position is marked: two lines give 0 and 1, and both
    // go out through sendBuiltInHook.
    for (std::size_t i = 0; i < hooks.size(); ++i)
        positions.insert(i);
    std::weak_ptr<bool> alive = alive_;
    runStartupCommands(std::move(hooks), std::move(positions), [this, alive, attempt, own = profile.startupCommands] {
        if (!alive.lock())
            return;
        // From here on shellEventShown accepts the marker. Before this, a shell report could still
        // be the answer to the report line typed earlier.
        if (echoErase_ && echoErase_->attempt == attempt)
            echoErase_->bootstrapTyped = true;
        awaitEchoErase(attempt, monotonicSeconds() + echoEraseWaitSeconds, own);
    });
}

// Holds the host's own commands back until answerEchoErase has emptied echoErase_, since the
// waiting script would read the first of them as its answer. The list is moved from one timer to
// the next.
void TerminalHostController::awaitEchoErase(const Uuid& attempt, double deadline, std::vector<std::string> commands)
{
    if (terminated_ || attempt != sshAttemptID_)
        return;
    const bool waiting = echoErase_ && echoErase_->attempt == attempt;
    if (waiting && isProcessRunning() && monotonicSeconds() < deadline) {
        std::weak_ptr<bool> alive = alive_;
        environment_.main.postAfter(0.05, [this, alive, attempt, deadline, commands = std::move(commands)]() mutable {
            if (alive.lock())
                awaitEchoErase(attempt, deadline, std::move(commands));
        });
        return;
    }
    // No answer this late: the script has stopped waiting and would take it for a command.
    if (waiting)
        echoErase_.reset();
    runStartupCommands(std::move(commands));
}

// Reads the screen down to the cursor and tells the waiting script what to erase. If the rows
// cannot be read, the default answer is still sent, because the script is waiting for a line.
void TerminalHostController::answerEchoErase()
{
    // Emptied at once, so the marker is answered a single time; awaitEchoErase takes the empty
    // value as its sign to go on.
    auto erase = std::exchange(echoErase_, std::nullopt);
    if (!erase || erase->attempt != sshAttemptID_ || !isProcessRunning())
        return;
    // The screen as the script's marker found it: the cursor at the start of the row below
    // the quiet install line's echo, where the erase begins.
    RemoteShellIntegration::EraseAnswer rows;
    if (view_)
        if (const auto snapshot = view_->contentSnapshot(echoEraseHistoryRows, false,
                                                         vorlith::Terminal::BufferKind::active)) {
            const auto columns = static_cast<std::size_t>(
                std::max<std::int64_t>(snapshot->inputState.dimensions.cols, 0));
            std::vector<std::string> lines;
            for (const auto& row : snapshot->rows) {
                if (row.absoluteRow > snapshot->cursorRow)
                    break;
                std::string line;
                std::size_t cells = 0;
                for (const auto& cell : row.cells) {
                    // A cell of width 0 is the rest of the wide character before it, whose text
                    // has already been added.
                    if (cell.width == 0)
                        continue;
                    // Blank cells, empty or holding a NUL, become spaces, so the text after them
                    // does not move to the left.
                    line += cell.text.empty() || cell.text == std::string(1, '\0') ? std::string(" ") : cell.text;
                    ++cells;
                }
                if (cells < columns)
                    line.append(columns - cells, ' ');
                lines.push_back(std::move(line));
            }
            // The last row collected has to be the cursor's own. If the snapshot is empty or stops
            // short of it, the positions would not fit and the default answer stays.
            if (!lines.empty() && snapshot->rows.size() >= lines.size()
                && snapshot->rows[lines.size() - 1].absoluteRow == snapshot->cursorRow)
                rows = RemoteShellIntegration::eraseAnswer(lines, erase->typed,
                                                           snapshot->cursorRow - snapshot->liveTopRow);
        }
    sendBuiltInHook(rows.answer() + "\n");
}

// With the session ready and nothing waiting, the bytes go out marked as built-in. Otherwise they
// take the ordinary road through sendInput, which puts them behind what was typed before.
void TerminalHostController::sendBuiltInHook(const std::string& bytes)
{
    // A built-in hook is the system's own text, not the user's paste.
    if (runtime_ && runtimeAcceptsInput() && typeAhead_.empty())
        runtime_->sendInput(bytes, TerminalRuntimeInputSource::human, std::nullopt, true);
    else
        sendInput(bytes);
}

// Acts on the first sign of a login and ignores later ones. Raising the token also ends the
// polling of the shared master.
void TerminalHostController::sshSessionStarted()
{
    if (sshLoggedIn_)
        return;
    sshLoggedIn_ = true;
    ++sshLoginToken_;
    if (auto session = session_.lock())
        session->commands().setTypedLinesAreCommands(true);
    // If runtimeReady has not run yet, nothing is pending here; it will find sshLoggedIn_ set and
    // start the commands itself. Either order works, and they are started once.
    if (std::exchange(pendingSSHStartup_, false))
        runSSHStartupCommands();
}

// Gives the profile as last launched, or the tab's own before the first launch, and null for a tab
// without SSH. A new launch overwrites the stored profile, so the reference must not be kept
// beyond that.
const SSHConnectionProfile* TerminalHostController::activeSSHProfile() const
{
    auto session = session_.lock();
    const auto* own = session ? session->launchConfiguration.sshProfile() : nullptr;
    return own && launchedSSHProfile_ ? &*launchedSSHProfile_ : own;
}

// Asks about the shared master and, while the process runs, asks again a second after an answer of
// no or none. The token is tested before the question and again with the answer, as the login may
// have been seen in between.
void TerminalHostController::checkSSHMaster(std::uint64_t token)
{
    auto session = session_.lock();
    const auto* profile = session ? activeSSHProfile() : nullptr;
    if (!profile || terminated_ || sshLoggedIn_ || token != sshLoginToken_ || !pendingSSHStartup_)
        return;
    std::weak_ptr<bool> alive = alive_;
    askSSHMaster(*profile, [this, alive, token](std::optional<bool> running) {
        if (!alive.lock() || token != sshLoginToken_)
            return;
        if (running.value_or(false))
            sshSessionStarted();
        else if (isProcessRunning())
            environment_.main.postAfter(1.0, [this, alive, token] {
                if (alive.lock())
                    checkSSHMaster(token);
            });
    });
}

// Runs the client's master check as a process of its own and answers once: true for exit code 0,
// false for another code, and nothing if it crashed, was killed or could not start.
void TerminalHostController::askSSHMaster(const SSHConnectionProfile& profile,
                                          std::function<void(std::optional<bool>)> answer)
{
    auto* check = new QProcess();
    auto answered = std::make_shared<bool>(false);
    const auto reply = [check, answered, answer = std::move(answer)](std::optional<bool> running) {
        // Two signals may report the same process; the shared flag lets the first through, so the
        // answer is given a single time.
        if (std::exchange(*answered, true))
            return;
        check->deleteLater();
        answer(running);
    };
    QObject::connect(check, &QProcess::finished, check, [reply](int code, QProcess::ExitStatus exit) {
        reply(exit == QProcess::NormalExit ? std::optional<bool>(code == 0) : std::nullopt);
    });
    QObject::connect(check, &QProcess::errorOccurred, check, [reply](QProcess::ProcessError error) {
        // A process that fails to start sends no finished signal, so it is answered here. A crash
        // is answered through finished.
        if (error == QProcess::FailedToStart)
            reply(std::nullopt);
    });
    // The check only talks to the local control socket; one that hangs is given up.
    QPointer<QProcess> guarded(check);
    environment_.main.postAfter(10.0, [guarded] {
        // Killing it brings the finished signal with a crash exit, so the caller still gets an
        // answer. The pointer is null if the check was over and deleted earlier.
        if (guarded && guarded->state() != QProcess::NotRunning)
            guarded->kill();
    });
    // Started after the signals are connected, since a failed start may be reported straight away.
    check->start(sshProgram(), qtArguments(SSHConfigMaterializer::masterCheckArguments(profile)));
}

// Types the commands through TerminalStartupCommands; hooks holds the positions of the lines to
// send as built-in text. A given follow-up takes the place of marking the startup finished, and it
// runs for an empty list too, so a chain of steps is not cut short.
void TerminalHostController::runStartupCommands(std::vector<std::string> commands, std::set<std::size_t> hooks,
                                                std::function<void()> then)
{
    if (commands.empty()) {
        if (then)
            then();
        else
            markStartupCommandsFinished();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    startupTarget_ = std::make_shared<TerminalStartupCommands::Target>(TerminalStartupCommands::Target{
        .isProcessRunning = [this, alive] { return alive.lock() && isProcessRunning(); },
        .send =
            [this, alive](const std::string& bytes, bool hook) {
                if (!alive.lock())
                    return;
                if (hook)
                    sendBuiltInHook(bytes);
                else
                    sendInput(bytes);
            },
        .finished =
            [this, alive, then = std::move(then)] {
                if (!alive.lock())
                    return;
                if (then)
                    then();
                else
                    markStartupCommandsFinished();
            },
    });
    TerminalStartupCommands::run(environment_.main, std::move(commands), std::move(hooks), startupTarget_);
}

void TerminalHostController::markStartupCommandsFinished()
{
    if (auto session = session_.lock())
        session->commands().markStartupCommandsFinished();
}

std::optional<std::string> TerminalHostController::currentDirectory() const
{
    auto session = session_.lock();
    return session ? TerminalWorkingDirectory::normalized(session->currentDirectory()) : std::nullopt;
}

// Ends the tab once. preserveRuntimeSession chooses between detaching, which lets the session live
// on, and closing it. terminated_ is set before the teardown, so that timers and calls which test
// it, such as the type-ahead flush, stop working on the tab.
void TerminalHostController::terminate(bool preserveRuntimeSession)
{
    if (terminated_)
        return;
    if (!preserveRuntimeSession)
        if (auto session = session_.lock())
            session->releaseAIControl("terminal_closed");
    terminated_ = true;
    releaseSSHHost(!preserveRuntimeSession);
    // The tunnel ends with the tab, at once: nothing of it is typed any more. A session that
    // lives on gets its shell back first.
    if (activeSessionTunnel_) {
        if (preserveRuntimeSession)
            shutDownSessionTunnelForDetach();
        activeSessionTunnel_->finish(std::nullopt);
        activeSessionTunnel_.reset();
        activeSessionTunnelID_.reset();
        tunnelOutbox_.reset();
    }
    if (auto session = session_.lock())
        session->sessionTunnelStatus.set(std::nullopt);
    cancelSSHReconnect();
    // Raising this number and pendingStartToken_ makes the prompt poll and the delayed start drop
    // out if their timers still fire.
    ++startupPollToken_;
    pendingStart_ = false;
    ++pendingStartToken_;
    releasePrewarmWindow();
    startupTarget_.reset();
    if (runtime_) {
        if (preserveRuntimeSession)
            runtime_->detach();
        else
            runtime_->close();
    }
    if (view_)
        view_->stopUserInterface();
}

bool TerminalHostController::isProcessRunning() const
{
    if (!runtime_ || !runtime_->handle() || runtime_->exitReported())
        return false;
    const auto& info = runtime_->handle()->info();
    // Info that has not arrived yet counts as not running.
    return info && info->running;
}

bool TerminalHostController::hasForegroundProcess() const
{
    if (!started_ || !isProcessRunning())
        return false;
    // Without a connection there is no telling what runs now, so the tab is taken to be busy.
    if (!runtime_->handle()->connected())
        return true;
    const auto session = session_.lock();
    const auto info = session ? session->runtimeInfo.get() : std::nullopt;
    if (!info)
        return true;
    // The group is reported with output: a job that started after the last output is seen
    // by its running command block. Unknown counts as busy.
    const auto group = runtime_->foregroundPID().value_or(0);
    // With the shell's pid at 500, group 500 and no active block mean idle. Group 612 means a job
    // is in front, and group 0, which is unknown, counts as busy.
    return group < 1 || info->pid < 1 || group != info->pid || session->activeCommandBlockID().has_value();
}

std::optional<TerminalRuntimeOutputCursor> TerminalHostController::runtimeRenderedCursor() const
{
    if (!runtime_ || !runtime_->handle())
        return std::nullopt;
    return runtime_->handle()->renderedCursor();
}

void TerminalHostController::reconnectSSH() { reconnectSSHManually(); }

void TerminalHostController::reconnectRuntime()
{
    if (runtime_)
        runtime_->reconnect();
}

TerminalHostController* hostController(TerminalSession& session)
{
    // The cast is on a pointer, so a session with another kind of controller gives null instead of
    // an exception.
    return dynamic_cast<TerminalHostController*>(&session.controller());
}

} // namespace corvane::ui
