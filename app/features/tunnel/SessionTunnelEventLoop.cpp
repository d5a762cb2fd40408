#include "app/features/tunnel/SessionTunnelEventLoop.h"

#include "common/Date.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace corvane {

struct SessionTunnelEventLoop::State {
    struct Watch {
        short events = 0;
        Handler handler;
    };

    std::mutex lock;
    std::deque<Work> pending;
    std::multimap<double, Work> timed; // by due time on the monotonic clock
    bool stopping = false;
    std::thread worker;
    std::thread::id workerId;
    int wake = -1;
    // Touched on the worker only.
    std::map<int, Watch> watches;

    void signal() const
    {
        const std::uint64_t one = 1;
        while (::write(wake, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }
    void run();
};

void SessionTunnelEventLoop::State::run()
{
    std::vector<pollfd> polled;
    std::deque<Work> batch;
    for (;;) {
        double timeout = -1;
        {
            std::lock_guard guard(lock);
            const double now = monotonicSeconds();
            while (!timed.empty() && timed.begin()->first <= now) {
                pending.push_back(std::move(timed.begin()->second));
                timed.erase(timed.begin());
            }
            if (stopping)
                return;
            batch.swap(pending);
            if (!timed.empty())
                timeout = std::max(0.0, timed.begin()->first - now);
        }
        const bool ranWork = !batch.empty();
        while (!batch.empty()) {
            auto work = std::move(batch.front());
            batch.pop_front();
            work();
            work = nullptr; // its captures go before the next item runs
            std::lock_guard guard(lock);
            if (stopping)
                return;
        }
        polled.clear();
        polled.push_back({wake, POLLIN, 0});
        for (const auto& [fd, watch] : watches)
            if (watch.events != 0)
                polled.push_back({fd, watch.events, 0});
        // After work, only a look: more work may have been queued from the worker itself.
        const int wait = ranWork ? 0 : timeout < 0 ? -1 : static_cast<int>(std::ceil(timeout * 1000));
        const int ready = ::poll(polled.data(), polled.size(), wait);
        if (ready <= 0)
            continue;
        if (polled[0].revents != 0) {
            std::uint64_t count = 0;
            (void)::read(wake, &count, sizeof count);
        }
        for (std::size_t i = 1; i < polled.size(); ++i) {
            if (polled[i].revents == 0)
                continue;
            // An earlier handler of this round may have ended or changed the watch.
            const auto it = watches.find(polled[i].fd);
            if (it == watches.end() || it->second.events == 0)
                continue;
            const Handler handler = it->second.handler;
            handler(polled[i].revents);
            std::lock_guard guard(lock);
            if (stopping)
                return;
        }
    }
}

SessionTunnelEventLoop::SessionTunnelEventLoop(std::string label)
    : label_(std::move(label)), state_(std::make_shared<State>())
{
    state_->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::lock_guard guard(state_->lock);
    state_->worker = std::thread([state = state_, label = label_] {
        // The kernel keeps at most 15 characters; the end of a reverse-DNS label says the most.
        const auto name = label.size() > 15 ? label.substr(label.size() - 15) : label;
        pthread_setname_np(pthread_self(), name.c_str());
        state->run();
        std::lock_guard guard(state->lock);
        state->pending.clear();
        state->timed.clear();
        state->watches.clear();
    });
    state_->workerId = state_->worker.get_id();
}

SessionTunnelEventLoop::~SessionTunnelEventLoop()
{
    stop();
    ::close(state_->wake);
}

void SessionTunnelEventLoop::stop()
{
    std::thread worker;
    {
        std::lock_guard guard(state_->lock);
        state_->stopping = true;
        worker = std::move(state_->worker);
    }
    state_->signal();
    if (!worker.joinable())
        return;
    if (worker.get_id() == std::this_thread::get_id())
        worker.detach();
    else
        worker.join();
}

void SessionTunnelEventLoop::async(Work work)
{
    const bool current = isCurrent();
    {
        std::lock_guard guard(state_->lock);
        if (state_->stopping)
            return;
        state_->pending.push_back(std::move(work));
    }
    // The worker looks at its queue before it waits again.
    if (!current)
        state_->signal();
}

void SessionTunnelEventLoop::asyncAfter(double seconds, Work work)
{
    if (seconds <= 0)
        return async(std::move(work));
    {
        std::lock_guard guard(state_->lock);
        if (state_->stopping)
            return;
        state_->timed.emplace(monotonicSeconds() + seconds, std::move(work));
    }
    if (!isCurrent())
        state_->signal();
}

bool SessionTunnelEventLoop::isCurrent() const { return std::this_thread::get_id() == state_->workerId; }

void SessionTunnelEventLoop::watch(int fd, short events, Handler handler)
{
    state_->watches[fd] = {events, std::move(handler)};
}

void SessionTunnelEventLoop::setEvents(int fd, short events)
{
    if (const auto it = state_->watches.find(fd); it != state_->watches.end())
        it->second.events = events;
}

short SessionTunnelEventLoop::events(int fd) const
{
    const auto it = state_->watches.find(fd);
    return it == state_->watches.end() ? 0 : it->second.events;
}

void SessionTunnelEventLoop::unwatch(int fd) { state_->watches.erase(fd); }

} // namespace corvane
