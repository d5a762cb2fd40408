/*
 * Connects a terminal to the frame driver and to its host's handlers. Fed bytes go to the render
 * owner and mark the signal dirty; the driver then calls tick(), which either wakes the render
 * loop or prepares the frame on the main thread, and both ways end in applyEffects(). In the other
 * direction, the terminal's delegate calls leave the feeding thread through the main queue or the
 * event queue, except for send(). Queued tasks hold weak pointers, so they do nothing once the
 * view is gone.
 */
#include "Vorlith/pipeline/FramePipelineView.h"

#include <utility>

#include "Vorlith/pipeline/Precondition.h"
#include "Vorlith/selection/SelectionService.h"
#include "Vorlith/selection/search/SearchService.h"

namespace vorlith {

std::shared_ptr<FramePipelineView> FramePipelineView::create(std::shared_ptr<corvane::MainQueue> mainQueue,
                                                             TerminalOptions options, Handlers handlers)
{
    if (!mainQueue->isCurrent())
        pipelineMisuse("view made off the main thread");
    auto view = std::make_shared<FramePipelineView>(Token{}, mainQueue, std::move(handlers));
    std::weak_ptr<FramePipelineView> weak = view;
    view->signal_ = std::make_shared<FrameDriverSignal>(mainQueue);
    view->driver_ = FrameDriver::create(view->signal_, mainQueue);
    // The view owns the driver and the driver owns this callback, so a strong pointer would keep
    // the view alive in a cycle.
    view->driver_->onTick = [weak] {
        if (const auto self = weak.lock())
            self->tick();
    };
    view->events_ = std::make_shared<TerminalEventQueue>(mainQueue);
    view->events_->configure(
        [weak](TerminalEvent event) {
            const auto self = weak.lock();
            if (self && self->handlers_.event)
                self->handlers_.event(event);
        },
        [weak] {
            // False while the terminal is still being made, and on a thread that holds the
            // terminal lock.
            const auto self = weak.lock();
            return self && self->terminal_ && !self->terminal_->terminalLock.isHeldByCurrentThread();
        });
    // The terminal reports to its host while it is being made, so the host's parts come first.
    view->terminal_ = std::make_shared<ViewTerminal>(weak, std::move(options));
    view->selection_ = std::make_shared<SelectionService>(*view->terminal_, false);
    view->search_ = std::make_shared<SearchService>(*view->terminal_);
    view->owner_->attach(view->terminal_, view->selection_, view->search_);
    return view;
}

FramePipelineView::FramePipelineView(Token, std::shared_ptr<corvane::MainQueue> mainQueue, Handlers handlers)
    : mainQueue_(std::move(mainQueue)), handlers_(std::move(handlers)), owner_(std::make_unique<TerminalRenderOwner>())
{}

FramePipelineView::~FramePipelineView()
{
    // The loop's callback uses owner_ through a raw pointer, so the loop is stopped and destroyed
    // before the owner goes.
    if (renderLoop_)
        renderLoop_->stop();
    renderLoop_.reset();
    signal_->requestShutdown();
    owner_->synchronizedOutputWatchdog.invalidate();
    selection_.reset(); // unregisters under the terminal lock while the terminal lives
}

std::optional<bool> FramePipelineView::feed(std::span<const uint8_t> bytes)
{
    // The first post lets the driver wake while the bytes are still being processed. If a frame
    // takes that dirty midway, the second post makes sure the finished state is owed a frame too.
    signal_->post(FrameDriverSignal::dirty);
    const auto result = owner_->feed(bytes);
    signal_->post(FrameDriverSignal::dirty);
    return result;
}

std::optional<bool> FramePipelineView::feed(std::string_view text)
{
    return feed(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void FramePipelineView::attachTickSource(std::unique_ptr<FrameTickSource> source, bool visible)
{
    driver_->attach(std::move(source), visible);
}

void FramePipelineView::startRenderLoop()
{
    if (!mainQueue_->isCurrent())
        pipelineMisuse("render loop started off the main thread");
    if (renderLoop_ || shutDown_)
        return;
    std::weak_ptr<FramePipelineView> weak = weak_from_this();
    TerminalRenderOwner* owner = owner_.get();
    // Runs on the render thread, so it touches only the owner and the queue directly; the effects
    // travel to the main thread, where the handlers must run. A pass without effects posts
    // nothing.
    renderLoop_ = std::make_unique<RenderLoop>([weak, owner, queue = mainQueue_] {
        auto effects = owner->renderFrame();
        if (!effects)
            return;
        queue->post([weak, effects = std::move(*effects)] {
            if (const auto self = weak.lock())
                self->applyEffects(effects);
        });
    });
    renderLoop_->start();
}

void FramePipelineView::stopRenderLoop()
{
    if (renderLoop_)
        renderLoop_->stop();
    renderLoop_.reset();
}

void FramePipelineView::setViewState(const FrameViewState& state)
{
    viewState_ = state;
    signal_->post(FrameDriverSignal::dirty);
}

void FramePipelineView::setGridSize(FrameTerminalSize size)
{
    // Stored, not applied: the size waits in the mailbox for a frame. If 80x24 and then 100x30
    // arrive before that frame, only 100x30 is left.
    owner_->mailbox.state.withLock([&](auto& state) {
        state.pendingSize = size;
        state.updateScroller = true;
    });
    signal_->post(FrameDriverSignal::dirty);
}

void FramePipelineView::shutdown()
{
    if (!mainQueue_->isCurrent())
        pipelineMisuse("view shut down off the main thread");
    if (shutDown_)
        return;
    shutDown_ = true;
    stopRenderLoop();
    signal_->requestShutdown();
    // Takes the shutdown bit right now, so the driver is invalidated when this returns and not in
    // a later turn of the queue.
    driver_->drainSignal();
    owner_->synchronizedOutputWatchdog.invalidate();
}

void FramePipelineView::tick()
{
    if (renderLoop_) {
        owner_->mailbox.state.withLock([&](auto& state) { state.latestViewState = viewState_; });
        renderLoop_->requestRender();
        return;
    }
    // The one-shot values are taken and reset under one lock, so a resize goes into a single
    // request. With suppressAccessibility set, the third field is false for this request and true
    // for the next, unless it is set again.
    FrameRequest request = owner_->mailbox.state.withLock([&](TerminalRenderMailbox::State& state) {
        return FrameRequest{viewState_, std::exchange(state.pendingSize, std::nullopt),
                            !std::exchange(state.suppressAccessibility, false),
                            std::exchange(state.updateScroller, false)};
    });
    if (auto frame = owner_->prepareFrame(request))
        applyEffects(frame->mainEffects);
}

void FramePipelineView::applyEffects(const MainFrameEffects& effects)
{
    if (handlers_.frameApplied)
        handlers_.frameApplied(effects);
}

void FramePipelineView::scheduleLatest()
{
    // The exchange returns the old flag, so only the first store of a batch posts a task. Titles
    // "a" and "b" set before it runs give one delivery, with "b".
    const bool schedule = latest_.withLock(
        [](Latest& latest) { return !std::exchange(latest.deliveryScheduled, true); });
    if (!schedule)
        return;
    std::weak_ptr<FramePipelineView> weak = weak_from_this();
    mainQueue_->post([weak] {
        if (const auto self = weak.lock())
            self->deliverLatest();
    });
}

void FramePipelineView::deliverLatest()
{
    Latest taken = latest_.withLock([](Latest& latest) {
        Latest out = std::move(latest);
        // Needed after the move: moved-from optionals still count as filled, and deliveryScheduled
        // would stay true and block later deliveries. The handlers below run with the lock
        // released.
        latest = Latest{};
        return out;
    });
    if (taken.title && handlers_.titleChanged)
        handlers_.titleChanged(*taken.title);
    if (taken.iconTitle && handlers_.iconTitleChanged)
        handlers_.iconTitleChanged(*taken.iconTitle);
    if (taken.size && handlers_.sizeRequested)
        handlers_.sizeRequested(*taken.size);
}

void FramePipelineView::setTerminalTitle(Terminal&, const std::string& title)
{
    latest_.withLock([&](Latest& latest) { latest.title = title; });
    scheduleLatest();
}

void FramePipelineView::setTerminalIconTitle(Terminal&, const std::string& title)
{
    latest_.withLock([&](Latest& latest) { latest.iconTitle = title; });
    scheduleLatest();
}

std::optional<std::vector<uint8_t>> FramePipelineView::windowManipulation(Terminal& source,
                                                                          const WindowManipulationCommand& command)
{
    using Kind = WindowManipulationCommand::Kind;
    std::optional<FrameTerminalSize> size;
    // Only these three kinds become a size request. resizeToLines keeps the current width: with 80
    // columns and first = 50 the request is 80x50. Other kinds go to the base class.
    if (command.kind == Kind::resizeTo || command.kind == Kind::resizeTerminal)
        size = FrameTerminalSize{command.first, command.second};
    else if (command.kind == Kind::resizeToLines)
        size = FrameTerminalSize{source.cols(), command.first};
    if (!size)
        return TerminalDelegate::windowManipulation(source, command);
    latest_.withLock([&](Latest& latest) { latest.size = size; });
    scheduleLatest();
    return std::nullopt;
}

void FramePipelineView::send(Terminal&, Bytes data)
{
    // Called directly on the feeding thread with the terminal lock held, so the handler must not
    // wait for work that needs that lock.
    if (handlers_.send)
        handlers_.send(data);
}

void FramePipelineView::bufferActivated(Terminal&) { events_->post(TerminalEvent::bufferActivated); }
void FramePipelineView::bell(Terminal&) { events_->post(TerminalEvent::bell); }
void FramePipelineView::mouseModeChanged(Terminal&) { events_->post(TerminalEvent::mouseModeChanged); }
void FramePipelineView::programStatusChanged(Terminal&, const std::vector<TerminalProgramStatus>&)
{
    // The statuses are not passed on; the host learns only that they changed.
    events_->post(TerminalEvent::programStatusChanged);
}

void FramePipelineView::clipboardCopy(Terminal&, const std::vector<uint8_t>& content)
{
    std::weak_ptr<FramePipelineView> weak = weak_from_this();
    // The content is copied into the task, because the reference may not outlive this call. Each
    // copy gets its own task, so a later one does not replace an earlier one as titles do.
    mainQueue_->post([weak, content] {
        const auto self = weak.lock();
        if (self && self->handlers_.clipboardCopy)
            self->handlers_.clipboardCopy(content);
    });
}

} // namespace vorlith
