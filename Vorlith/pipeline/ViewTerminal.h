#pragma once

#include "Vorlith/terminal/Terminal.h"

#include <functional>

namespace vorlith {

// The terminal of a view: hands its synchronized-output changes and scroll notifications to
// its render owner instead of running a timer of its own. Both hooks run with the terminal
// lock held at the end of a parse pass; they must only store.
class ViewTerminal final : public Terminal {
public:
    using Terminal::Terminal;

    void updateSynchronizedOutputWatchdog(bool active, uint64_t generation) override
    {
        if (onSynchronizedOutputChange)
            onSynchronizedOutputChange(active, generation);
    }
    void notifyScrolled() override
    {
        if (onScrolled)
            onScrolled();
    }

    std::function<void(bool, uint64_t)> onSynchronizedOutputChange;
    std::function<void()> onScrolled;
};

} // namespace vorlith
