#pragma once

#include "Vorlith/terminal/Terminal.h"

#include <functional>

namespace vorlith {

// The terminal of a view: hands its synchronized-output changes and scroll notifications to
// its render owner instead of running a timer of its own. The hooks run with the terminal
// lock held (the first two at the end of a parse pass); they must only store or post.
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
    void notifyRedrawOutsideParse() override
    {
        if (onRedrawOutsideParse)
            onRedrawOutsideParse();
    }

    std::function<void(bool, uint64_t)> onSynchronizedOutputChange;
    std::function<void()> onScrolled;
    // Output brings its own frame; a frame an animation's timer changed needs this one.
    std::function<void()> onRedrawOutsideParse;
};

} // namespace vorlith
