#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace corvane {

// One value behind a plain, non-recursive lock. Every access goes through withLock, which
// holds the lock only for the body; a body must not re-enter the same Locked.
template <typename T>
class Locked {
public:
    explicit Locked(T initial = T{}) : value_(std::move(initial)) {}
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

    template <typename Body>
    decltype(auto) withLock(Body&& body)
    {
        std::lock_guard guard(lock_);
        return std::forward<Body>(body)(value_);
    }

    // A copy of the value, taken under the lock.
    [[nodiscard]] T load()
    {
        std::lock_guard guard(lock_);
        return value_;
    }

private:
    std::mutex lock_;
    T value_;
};

// A replaceable callback that any thread may read, replace or invoke. The callback always
// runs with no lock held, so it may call set/callback/invoke on the same object; an invoke
// in progress finishes with the callback it took even if another thread replaces it.
class LockedVoidCallback {
public:
    using Callback = std::function<void()>;

    explicit LockedVoidCallback(Callback initial = {}) { set(std::move(initial)); }
    LockedVoidCallback(const LockedVoidCallback&) = delete;
    LockedVoidCallback& operator=(const LockedVoidCallback&) = delete;

    void set(Callback callback)
    {
        // Boxed once per set, outside the lock; the old box is released after unlocking.
        std::shared_ptr<const Callback> box;
        if (callback)
            box = std::make_shared<const Callback>(std::move(callback));
        {
            std::lock_guard guard(lock_);
            box_.swap(box);
        }
    }

    [[nodiscard]] Callback callback() const
    {
        const auto box = take();
        return box ? *box : Callback{};
    }

    void invoke() const
    {
        if (const auto box = take())
            (*box)();
    }

private:
    std::shared_ptr<const Callback> take() const
    {
        std::lock_guard guard(lock_);
        return box_;
    }

    mutable std::mutex lock_;
    std::shared_ptr<const Callback> box_;
};

} // namespace corvane
