// libtsm's screen and VTE, set up the way an embedding terminal uses them.
#include "bench/feed/FeedTarget.h"

#include <libtsm.h>

#include <stdexcept>

namespace corvane::bench {

namespace {

class TsmTarget final : public FeedTarget {
public:
    ~TsmTarget() override { release(); }

    void reset(int cols, int rows) override
    {
        release();
        if (tsm_screen_new(&screen_, nullptr, nullptr) < 0)
            throw std::runtime_error("tsm_screen_new failed");
        tsm_screen_set_max_sb(screen_, scrollbackLines);
        if (tsm_screen_resize(screen_, static_cast<unsigned>(cols), static_cast<unsigned>(rows)) < 0)
            throw std::runtime_error("tsm_screen_resize failed");
        if (tsm_vte_new(&vte_, screen_, &TsmTarget::write, this, nullptr, nullptr) < 0)
            throw std::runtime_error("tsm_vte_new failed");
        tsm_vte_set_osc_cb(vte_, &TsmTarget::osc, this);
    }

    // libtsm keeps damage as per-cell ages that a renderer reads when it draws a frame;
    // there is nothing to flush per read.
    void feed(std::span<const char> bytes) override { tsm_vte_input(vte_, bytes.data(), bytes.size()); }

private:
    void release()
    {
        if (vte_)
            tsm_vte_unref(vte_);
        if (screen_)
            tsm_screen_unref(screen_);
        vte_ = nullptr;
        screen_ = nullptr;
    }

    static void write(tsm_vte*, const char*, size_t len, void* data)
    {
        static_cast<TsmTarget*>(data)->replyBytes_ += len;
    }
    static void osc(tsm_vte*, const char*, size_t, void* data) { ++static_cast<TsmTarget*>(data)->oscs_; }

    tsm_screen* screen_ = nullptr;
    tsm_vte* vte_ = nullptr;
    std::size_t replyBytes_ = 0;
    unsigned oscs_ = 0;
};

} // namespace

std::unique_ptr<FeedTarget> makeTsmTarget() { return std::make_unique<TsmTarget>(); }

} // namespace corvane::bench
