#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <utility>

namespace corvane::ui {

// A view's rebuild on the next turn of the event loop, however often it is asked for in this
// one: models announce before they change, so the view reads them once they have. Bound to its
// owner, of which it is a member: nothing runs once the owner is gone.
class DeferredRebuild {
public:
    DeferredRebuild(QObject* owner, std::function<void()> rebuild) : owner_(owner), rebuild_(std::move(rebuild)) {}
    DeferredRebuild(const DeferredRebuild&) = delete;
    DeferredRebuild& operator=(const DeferredRebuild&) = delete;

    void schedule()
    {
        if (pending_)
            return;
        pending_ = true;
        QTimer::singleShot(0, owner_, [this] {
            if (pending_)
                rebuild_();
        });
    }
    // A rebuild that runs now takes the place of the scheduled one.
    void done() { pending_ = false; }
    [[nodiscard]] bool isPending() const { return pending_; }

private:
    QObject* owner_;
    std::function<void()> rebuild_;
    bool pending_ = false;
};

} // namespace corvane::ui
