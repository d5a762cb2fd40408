#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace corvane {

// A list of callbacks for change notification in plain C++ models. Single-threaded: connect,
// disconnect and emit on the owner's thread. A slot may disconnect itself (or others) while
// the signal is being emitted; entries connected during an emission are first called by the next.
template <class... Args>
class Signal {
    struct State {
        std::uint64_t nextId = 1;
        std::vector<std::pair<std::uint64_t, std::shared_ptr<std::function<void(Args...)>>>> entries;
    };

public:
    // Ends its connection when destroyed or reset; harmless after the signal is gone.
    class Connection {
    public:
        Connection() = default;
        Connection(const Connection&) = delete;
        Connection& operator=(const Connection&) = delete;
        Connection(Connection&& other) noexcept : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}
        Connection& operator=(Connection&& other) noexcept
        {
            if (this != &other) {
                reset();
                state_ = std::move(other.state_);
                id_ = std::exchange(other.id_, 0);
            }
            return *this;
        }
        ~Connection() { reset(); }

        void reset()
        {
            if (auto state = state_.lock()) {
                std::erase_if(state->entries, [&](const auto& slot) { return slot.first == id_; });
            }
            state_.reset();
            id_ = 0;
        }
        [[nodiscard]] bool connected() const { return !state_.expired() && id_ != 0; }

    private:
        friend class Signal;
        Connection(std::weak_ptr<State> state, std::uint64_t id) : state_(std::move(state)), id_(id) {}
        std::weak_ptr<State> state_{};
        std::uint64_t id_ = 0;
    };

    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    [[nodiscard]] Connection connect(std::function<void(Args...)> slot)
    {
        const auto id = state_->nextId++;
        state_->entries.emplace_back(id, std::make_shared<std::function<void(Args...)>>(std::move(slot)));
        return Connection(state_, id);
    }

    void notify(Args... args) const
    {
        // A copy, so entries may change the list while it is walked; a slot removed meanwhile is skipped.
        const auto snapshot = state_->entries;
        for (const auto& entry : snapshot) {
            const auto id = entry.first;
            const bool live = std::any_of(state_->entries.begin(), state_->entries.end(),
                                          [id](const auto& s) { return s.first == id; });
            if (live)
                (*entry.second)(args...);
        }
    }

    [[nodiscard]] std::size_t connectionCount() const { return state_->entries.size(); }

private:
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace corvane
