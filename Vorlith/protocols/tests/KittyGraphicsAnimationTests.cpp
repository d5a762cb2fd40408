/*
 * Drives kitty graphics animation with APC commands, then checks the replies, frame pixels, byte
 * totals and the index of the shown frame. Frames are numbered from 1 in commands but stored from
 * index 0, so frame 3 in a command is index 2 in a check. The tests that step playback replace the
 * uptime clock with a number the test moves, then run a tick by hand under the terminal lock. The
 * last test instead leaves the real clock and timer thread in place and polls the shown index
 * until both frames have been seen.
 */
#include "Vorlith/protocols/tests/KittyGraphicsTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

namespace vorlith {
namespace {

using testing::apcReply;
using testing::b64;
using testing::feed;
using testing::KittyFixture;
using testing::solid;
using Rgba = std::array<uint8_t, 4>;

// Clock values are in nanoseconds, while the z key gives a frame's gap in milliseconds: z=100 is
// compared with 100 * ms.
constexpr uint64_t ms = 1'000'000;

// An image with a controllable clock; the timer's ticks see the same clock, so a tick that
// fires on its own changes nothing the test has not moved on.
struct AnimationFixture : KittyFixture {
    uint64_t now = 1'000 * ms;
    AnimationFixture()
    {
        // The lambda reads the member through this, so a later change to now is seen at once; the
        // fixture must stay at one address while the clock is installed.
        graphics().uptimeClock = [this] { return now; };
    }
    // Takes the frame number as commands do, counted from 1. An image without an animation has its
    // one picture in the payload, and then the frame argument is not looked at.
    Rgba pixel(uint32_t id, int64_t frame, int64_t x, int64_t y)
    {
        const KittyGraphicsImage& image = store().imagesById.at(id);
        const auto& bytes = image.animation ? *image.animation->frames.at(static_cast<size_t>(frame - 1)).rgba
                                            : *image.payload.bytes;
        // Four bytes a pixel, rows packed without padding: (9,9) in a 10-pixel-wide image starts
        // at byte (9 * 10 + 9) * 4 = 396.
        const size_t at = static_cast<size_t>((y * image.payload.width + x) * 4);
        return {bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]};
    }
    // Needs an image that has an animation, which means at least two frames; an image cut back to
    // one frame has none to dereference.
    const KittyGraphicsAnimation& animation(uint32_t id) { return *store().imagesById.at(id).animation; }
    // One tick at a time, as the timer would run it.
    std::optional<uint64_t> tickAt(uint64_t time)
    {
        // The clock moves before the tick, so code that reads uptimeClock and code that uses the
        // time argument agree. The result is the next deadline, or nullopt when nothing is left to
        // play.
        now = time;
        terminal.terminalLock.lock();
        const auto deadline = graphics().advanceAnimations(time);
        terminal.terminalLock.unlock();
        return deadline;
    }
    int64_t current(uint32_t id)
    {
        // The timer thread can change the index too, so it is read under the terminal lock.
        terminal.terminalLock.lock();
        const int64_t index = animation(id).currentIndex;
        terminal.terminalLock.unlock();
        return index;
    }
};

TEST(KittyGraphicsAnimation, framesAreDrawnOntoTheirCanvas)
{
    const std::vector<uint8_t> data = solid(4, 4, {0, 0, 255, 0}); // transparent blue
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite);
        AnimationFixture f;
        f.transmit(1, 10, 10);
        // Y=4278190335 is 0xFF0000FF, opaque red as RGBA, and fills the new frame's canvas. The
        // 4×4 data placed at (8,8) reaches past the 10×10 image, yet the command succeeds and the
        // part outside is cut off.
        EXPECT_EQ(
            f.apc(std::string("a=f,i=1,s=4,v=4,x=8,y=8,Y=4278190335") + (overwrite ? ",X=1" : "") + ";" + b64(data)),
            apcReply("Gi=1,r=2;OK"));
        ASSERT_EQ(f.animation(1).frames.size(), 2u);
        // No z key was sent, so the frame gets the default gap of 40 ms.
        EXPECT_EQ(f.animation(1).frames[1].gapMilliseconds, 40u);
        EXPECT_EQ(f.pixel(1, 2, 0, 0), (Rgba{255, 0, 0, 255}));
        // Blending a source with alpha 0 leaves the red canvas showing, while X=1 copies the
        // source bytes as they are, alpha included.
        EXPECT_EQ(f.pixel(1, 2, 9, 9), overwrite ? (Rgba{0, 0, 255, 0}) : (Rgba{255, 0, 0, 255}));
        EXPECT_EQ(f.pixel(1, 1, 9, 9), (Rgba{255, 0, 0, 255}));
        // A frame is stored at full image size whatever the size of its data: 2 frames * 10 * 10 *
        // 4 = 800 bytes.
        EXPECT_EQ(f.store().imagesById.at(1).byteSize, 800);
        EXPECT_EQ(f.store().totalImageBytes, 800);
    }
    AnimationFixture f;
    f.transmit(1, 2, 2);
    // Data wider than the image itself (3 against 2) is an error, unlike data that fits but is
    // offset over the edge.
    EXPECT_EQ(f.apc("a=f,i=1,s=3,v=1;" + b64(solid(3, 1, {1, 1, 1, 255}))),
              apcReply("Gi=1;EINVAL: frame dimensions exceed image"));
    // A PNG frame bigger than the store is refused before it is decoded.
    f.terminal.setOptions(KittyFixture::options(80, 24, 1000, {}, std::nullopt));
    EXPECT_EQ(f.apc("a=f,i=1,f=100;" + b64(testing::makePNG(solid(20, 20, {1, 1, 1, 1}), 20, 20))),
              apcReply("Gi=1;EINVAL: frame dimensions exceed image"));
    EXPECT_EQ(f.apc("a=f,i=1,c=5,s=1,v=1;" + b64(solid(1, 1, {1, 1, 1, 255}))),
              apcReply("Gi=1;EINVAL: base frame not found"));
    EXPECT_EQ(f.apc("a=f,i=2,s=1,v=1;" + b64(solid(1, 1, {1, 1, 1, 255}))), apcReply("Gi=2;ENOENT: image not found"));
    // Editing frame 1 in place writes the payload back.
    EXPECT_EQ(f.apc("a=f,i=1,r=1,X=1,s=1,v=1;" + b64(solid(1, 1, {7, 7, 7, 7}))), apcReply("Gi=1,r=1;OK"));
    EXPECT_EQ((*f.store().imagesById.at(1).payload.bytes)[0], 7);
}

TEST(KittyGraphicsAnimation, blendingIsSourceOver)
{
    struct BlendCase {
        Rgba source, destination, result;
    };
    // In order: a transparent source leaves the destination alone, an opaque one replaces it, and
    // a transparent destination takes the source without mixing in its own hidden colour. The last
    // row mixes: red is 255 * 128 / 255 = 128, blue is 255 * 127 / 255 = 127, and alpha is 128 +
    // 127 = 255.
    const BlendCase cases[] = {
        {{10, 20, 30, 0}, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {{10, 20, 30, 255}, {1, 2, 3, 4}, {10, 20, 30, 255}},
        {{10, 20, 30, 100}, {1, 2, 3, 0}, {10, 20, 30, 100}},
        {{255, 0, 0, 128}, {0, 0, 255, 255}, {128, 0, 127, 255}},
    };
    for (const auto& c : cases) {
        // The blend writes its result over the destination, so it works on a copy and the table
        // stays const.
        Rgba d = c.destination;
        kittyBlendPixel(c.source.data(), d.data());
        EXPECT_EQ(d, c.result);
    }
}

TEST(KittyGraphicsAnimation, playbackOnTheTimer)
{
    AnimationFixture f;
    f.transmit(1, 1, 1);
    f.apc("a=p,i=1,q=2");
    f.apc("a=f,i=1,s=1,v=1,z=100,q=2;" + b64(solid(1, 1, {0, 255, 0, 255})));
    f.apc("a=f,i=1,s=1,v=1,z=100,q=2;" + b64(solid(1, 1, {0, 0, 255, 255})));
    // Frame 1 gapless: it is stepped over on every pass.
    f.apc("a=a,i=1,s=3,v=1,r=1,z=-1");
    // Starting playback steps off the gapless first frame at once, without waiting for a tick.
    EXPECT_EQ(f.current(1), 1);
    const uint64_t start = f.now;
    EXPECT_EQ(f.graphics().animationDeadline(), start + 100 * ms);
    // A tick before the deadline changes nothing and gives the same deadline back.
    EXPECT_EQ(f.tickAt(start + 50 * ms), start + 100 * ms);
    EXPECT_EQ(f.current(1), 1);
    f.tickAt(f.now + 50 * ms);
    EXPECT_EQ(f.current(1), 2);
    f.tickAt(f.now + 100 * ms);
    // Index 2 wraps to 0, which has no gap, so the same tick goes on to 1. The wrap counts as one
    // loop, and v=1 does not end playback there.
    EXPECT_EQ(f.current(1), 1);
    EXPECT_EQ(f.animation(1).currentLoop, 1u);

    // Play once (s=2): stops on the last frame after one pass.
    f.apc("a=a,i=1,s=2,c=1,r=1,z=100");
    for (int i = 0; i < 5; ++i)
        f.tickAt(f.now + 100 * ms);
    EXPECT_EQ(f.current(1), 2);
    EXPECT_EQ(f.tickAt(f.now + 100 * ms), std::nullopt);

    // Loop twice (v=3): the frames show twice and playback stays on the last one.
    f.apc("a=a,i=1,s=3,v=3,c=1");
    std::vector<int64_t> shown;
    for (int i = 0; i < 9; ++i) {
        f.tickAt(f.now + 100 * ms);
        shown.push_back(f.current(1));
    }
    // Each sample is taken after a tick, so the starting index 0 is not in the list. The fifth
    // tick reaches the last frame for the second time, and the four after it show that it stays
    // there.
    EXPECT_EQ(shown, (std::vector<int64_t>{1, 2, 0, 1, 2, 2, 2, 2, 2}));
}

TEST(KittyGraphicsAnimation, unplacedAnimationsDoNotRun)
{
    AnimationFixture f;
    f.transmit(1, 1, 1);
    f.apc("a=f,i=1,s=1,v=1,z=100,q=2;" + b64(solid(1, 1, {0, 255, 0, 255})));
    f.apc("a=a,i=1,s=3");
    // Playback is switched on, but without a placement there is no deadline, and a tick 500 ms
    // later leaves the index alone.
    EXPECT_EQ(f.graphics().animationDeadline(), std::nullopt);
    EXPECT_EQ(f.tickAt(f.now + 500 * ms), std::nullopt);
    EXPECT_EQ(f.current(1), 0);
    // Placing it arms the timer.
    f.apc("a=p,i=1,q=2");
    EXPECT_TRUE(f.graphics().animationDeadline());
}

TEST(KittyGraphicsAnimation, composition)
{
    AnimationFixture f;
    f.transmit(1, 20, 2);
    // Here x,y is the destination and X,Y the source. Within one frame, columns 0-9 and 5-14 share
    // pixels, so the copy is refused.
    EXPECT_EQ(f.apc("a=c,i=1,r=1,c=1,x=0,y=0,X=5,Y=0,w=10"),
              apcReply("Gi=1;EINVAL: source and destination rectangles overlap"));
    EXPECT_EQ(f.apc("a=c,i=1,r=2,c=1"), apcReply("Gi=1;ENOENT: source frame not found"));
    EXPECT_EQ(f.apc("a=c,i=1,r=1,c=0"), apcReply("Gi=1;ENOENT: destination frame not found"));
    // 11 + 10 = 21 is one column past the 20-pixel width; the next command makes the same mistake
    // on the source side.
    EXPECT_EQ(f.apc("a=c,i=1,r=1,c=1,x=11,w=10"), apcReply("Gi=1;EINVAL: destination rectangle out of bounds"));
    EXPECT_EQ(f.apc("a=c,i=1,r=1,c=1,X=11,w=10"), apcReply("Gi=1;EINVAL: source rectangle out of bounds"));
    f.apc("a=f,i=1,r=1,X=1,s=10,v=2;" + b64(solid(10, 2, {0, 0, 255, 255})));
    // Columns 0-9 go to 10-19: the rectangles touch but do not overlap. No height is given and the
    // copy covers both rows, which the pixel read in row 1 shows.
    EXPECT_EQ(f.apc("a=c,i=1,r=1,c=1,x=10,y=0,X=0,Y=0,w=10,C=1"), apcReply("Gi=1;OK"));
    // Editing and composing the single frame work on the payload and create no animation.
    EXPECT_FALSE(f.store().imagesById.at(1).animation);
    EXPECT_EQ(f.pixel(1, 1, 15, 1), (Rgba{0, 0, 255, 255}));
}

// A placed image whose shown pixels change asks for the whole screen to be drawn again; an
// unplaced one, or a frame that is not shown, asks for nothing.
TEST(KittyGraphicsAnimation, changingTheShownFrameMarksTheScreen)
{
    struct ChangeCase {
        const char* name;
        std::string command;
        bool placed;
        bool marks;
    };
    const std::string blue = b64(solid(2, 2, {0, 0, 255, 255}));
    const ChangeCase cases[] = {
        {"another frame made current", "a=a,i=1,c=2,q=2", true, true},
        {"the current frame written over", "a=f,i=1,r=1,X=1,s=2,v=2,q=2;" + blue, true, true},
        {"a frame composed onto the current one", "a=c,i=1,r=2,c=1,C=1,q=2", true, true},
        {"a frame that is not shown written over", "a=f,i=1,r=2,X=1,s=2,v=2,q=2;" + blue, true, false},
        {"an unplaced image's frame made current", "a=a,i=1,c=2,q=2", false, false},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        AnimationFixture f;
        f.transmit(1, 2, 2);
        if (c.placed)
            f.apc("a=p,i=1,q=2");
        f.apc("a=f,i=1,s=2,v=2,q=2;" + b64(solid(2, 2, {0, 255, 0, 255})));
        // Placing the image and adding the frame may have marked the screen already; clearing here
        // leaves just the marks of the command under test.
        f.terminal.clearUpdateRange();
        f.apc(c.command);
        const TerminalRefreshRanges& marked = f.terminal.refreshRanges;
        if (c.marks) {
            EXPECT_EQ(marked.refreshStart, 0);
            EXPECT_EQ(marked.refreshEnd, f.terminal.rows());
        } else {
            // INT64_MAX and -1 are the empty range, with its start after its end.
            EXPECT_EQ(marked.refreshStart, INT64_MAX);
            EXPECT_EQ(marked.refreshEnd, -1);
        }
    }
}

TEST(KittyGraphicsAnimation, deletingFrames)
{
    AnimationFixture f;
    f.transmit(1, 1, 1);
    f.apc("a=f,i=1,s=1,v=1,q=2;" + b64(solid(1, 1, {2, 2, 2, 255})));
    f.apc("a=f,i=1,s=1,v=1,q=2;" + b64(solid(1, 1, {3, 3, 3, 255})));
    f.apc("a=a,i=1,c=3");
    EXPECT_EQ(f.store().totalImageBytes, 12);
    f.apc("a=d,d=f,i=1,r=2");
    // The shown frame was index 2; with the frame before it gone, the index drops to 1 so that the
    // same picture stays on screen.
    EXPECT_EQ(f.current(1), 1);
    EXPECT_EQ(f.pixel(1, 2, 0, 0), (Rgba{3, 3, 3, 255}));
    EXPECT_EQ(f.store().totalImageBytes, 8);
    f.apc("a=d,d=f,i=1,r=0"); // frame 1 goes; one frame left: no animation
    EXPECT_FALSE(f.store().imagesById.at(1).animation);
    // The remaining frame has become the payload, which is what pixel() reads once the animation
    // is gone.
    EXPECT_EQ(f.pixel(1, 1, 0, 0), (Rgba{3, 3, 3, 255}));
    // With no animation left, lowercase f leaves the image stored, while uppercase F removes it.
    f.apc("a=d,d=f,i=1");
    EXPECT_EQ(f.imageIds(), (std::vector<uint32_t>{1}));
    f.apc("a=d,d=F,i=1");
    EXPECT_TRUE(f.imageIds().empty());
}

TEST(KittyGraphicsAnimation, framesCountAgainstTheQuota)
{
    AnimationFixture f;
    f.terminal.setOptions(KittyFixture::options(80, 24, 40, {}, std::nullopt));
    f.transmit(1, 2, 2); // 16 bytes
    f.transmit(2, 2, 2);
    // The 1×1 data still costs a whole 16-byte frame: 32 + 16 = 48 is over the limit of 40, and
    // dropping image 2 brings it back to 32.
    EXPECT_EQ(f.apc("a=f,i=1,s=1,v=1;" + b64(solid(1, 1, {1, 1, 1, 1}))), apcReply("Gi=1,r=2;OK"));
    EXPECT_EQ(f.imageIds(), (std::vector<uint32_t>{1})); // image 2 was evicted for the frame
    // Another frame would again make 48, and the image that owns the frames is not evicted for its
    // own frame.
    EXPECT_EQ(f.apc("a=f,i=1,s=1,v=1;" + b64(solid(1, 1, {1, 1, 1, 1}))),
              apcReply("Gi=1;ENOSPC: animation frame storage full"));
    EXPECT_EQ(f.store().totalImageBytes, 32);
}

} // namespace
} // namespace vorlith

namespace vorlith {
namespace {

// The real timer thread plays a placed animation, and a terminal closed while ticks are due
// stops them before it goes.
TEST(KittyGraphicsAnimation, theTimerQueuePlaysAndStopsWithTheTerminal)
{
    // A plain KittyFixture keeps the real clock. Holding it by pointer lets the test choose the
    // moment of destruction.
    auto f = std::make_unique<KittyFixture>();
    f->transmit(1, 1, 1);
    f->apc("a=p,i=1,q=2");
    f->apc("a=f,i=1,s=1,v=1,z=1,q=2;" + b64(solid(1, 1, {0, 255, 0, 255})));
    f->apc("a=a,i=1,r=1,z=1,s=3");
    // This reference points into the fixture and must not be used after the reset below.
    KittyGraphicsScreenState& store = f->store();
    std::set<int64_t> seen;
    // The time limit turns playback that does not move into a failed check instead of an endless
    // loop.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (seen.size() < 2 && std::chrono::steady_clock::now() < until) {
        // The timer thread advances the index under this lock; letting go of it on every pass
        // gives that thread its turn.
        f->terminal.terminalLock.lock();
        seen.insert(store.imagesById.at(1).animation->currentIndex);
        f->terminal.terminalLock.unlock();
        std::this_thread::yield();
    }
    EXPECT_EQ(seen, (std::set<int64_t>{0, 1}));
    f.reset(); // with ticks still due every millisecond
}

} // namespace
} // namespace vorlith
