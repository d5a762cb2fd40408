// libvterm with its screen layer, set up the way an embedding terminal uses it.
#include "bench/feed/FeedTarget.h"

#include <vterm.h>

#include <algorithm>
#include <vector>

namespace corvane::bench {

namespace {

// Drives a libvterm terminal and plays its host: feed pushes bytes in, and libvterm calls the
// static callbacks back with this object as the user pointer. No terminal exists until reset has
// run, so reset must come before feed. The object must stay at one address while the terminal
// lives.
class VtermTarget final : public FeedTarget {
public:
    ~VtermTarget() override { release(); }

    void reset(int cols, int rows) override
    {
        release();
        // libvterm takes rows first, so an 80x24 screen is vterm_new(24, 80).
        vt_ = vterm_new(rows, cols);
        vterm_set_utf8(vt_, 1);
        vterm_output_set_callback(vt_, &VtermTarget::output, this);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_set_callbacks(screen_, &callbacks, this);
        // Whole-screen damage plus scroll moves, as hosts that redraw per frame choose.
        vterm_screen_set_damage_merge(screen_, VTERM_DAMAGE_SCROLL);
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
        // All slots must exist before output arrives, since pushLine indexes the ring and divides
        // by its size. The damage, bell and reply totals carry on across resets.
        scrollback_.assign(scrollbackLines, {});
        head_ = 0;
        count_ = 0;
    }

    void feed(std::span<const char> bytes) override
    {
        vterm_input_write(vt_, bytes.data(), bytes.size());
        // Merged damage is held back until flushed, so each read ends by delivering it.
        vterm_screen_flush_damage(screen_);
    }

private:
    void release()
    {
        if (vt_)
            vterm_free(vt_);
        // The screen belongs to the terminal and is freed with it. Clearing both pointers makes a
        // repeated release do nothing.
        vt_ = nullptr;
        screen_ = nullptr;
    }

    static VtermTarget& self(void* user) { return *static_cast<VtermTarget*>(user); }

    static int damage(VTermRect rect, void* user)
    {
        // end_row is exclusive: rows 3 to 5 add 2.
        self(user).damagedRows_ += static_cast<unsigned>(rect.end_row - rect.start_row);
        return 1;
    }
    static int moveCursor(VTermPos pos, VTermPos, int, void* user)
    {
        self(user).cursor_ = pos;
        return 1;
    }
    static int setTermProp(VTermProp, VTermValue*, void*) { return 1; }
    static int bell(void* user)
    {
        ++self(user).bells_;
        return 1;
    }
    static void output(const char*, size_t len, void* user) { self(user).replyBytes_ += len; }

    // Scrollback is the host's job in libvterm: keep the pushed lines in a ring.
    static int pushLine(int cols, const VTermScreenCell* cells, void* user)
    {
        auto& t = self(user);
        auto& line = t.scrollback_[t.head_];
        line.assign(cells, cells + cols);
        // head_ is the next slot to write. Once the ring is full that slot holds the oldest line,
        // which gets overwritten: head_ goes from 999 to 0 and count_ stays at 1000.
        t.head_ = (t.head_ + 1) % t.scrollback_.size();
        t.count_ = std::min(t.count_ + 1, t.scrollback_.size());
        return 1;
    }
    static int popLine(int cols, VTermScreenCell* cells, void* user)
    {
        auto& t = self(user);
        if (t.count_ == 0)
            return 0;
        // Adding the size first avoids unsigned wraparound, so head_ 0 steps back to 999.
        t.head_ = (t.head_ + t.scrollback_.size() - 1) % t.scrollback_.size();
        --t.count_;
        const auto& line = t.scrollback_[t.head_];
        // The stored line may differ in width from the screen: extra cells are cut, and missing
        // ones are filled below with blanks in the last stored cell's colours.
        const auto n = std::min(line.size(), static_cast<std::size_t>(cols));
        std::copy_n(line.begin(), n, cells);
        VTermScreenCell blank{};
        blank.width = 1;
        if (n > 0) {
            blank.fg = line.back().fg;
            blank.bg = line.back().bg;
        }
        std::fill(cells + n, cells + cols, blank);
        return 1;
    }

    // libvterm keeps a pointer to this table, so it needs static lifetime.
    static constexpr VTermScreenCallbacks callbacks = {
        .damage = &VtermTarget::damage,
        .moverect = nullptr, // moves come back as damage
        .movecursor = &VtermTarget::moveCursor,
        .settermprop = &VtermTarget::setTermProp,
        .bell = &VtermTarget::bell,
        .resize = nullptr,
        .sb_pushline = &VtermTarget::pushLine,
        .sb_popline = &VtermTarget::popLine,
    };

    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    std::vector<std::vector<VTermScreenCell>> scrollback_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    VTermPos cursor_{};
    unsigned damagedRows_ = 0;
    unsigned bells_ = 0;
    std::size_t replyBytes_ = 0;
};

} // namespace

std::unique_ptr<FeedTarget> makeVtermTarget() { return std::make_unique<VtermTarget>(); }

} // namespace corvane::bench
