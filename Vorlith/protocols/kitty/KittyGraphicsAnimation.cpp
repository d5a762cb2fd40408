/*
 * Builds, edits, composes and deletes the frames of kitty images and plays them on a timer. Each
 * command changes a copy of the image and writes it back into the active screen's store, bumping
 * the generation. Changes to a running animation end in scheduleAnimationTimer, which has
 * advanceAnimations move due images on and arms one timer for the earliest deadline. The timer's
 * tick takes the terminal lock and follows the same path. Pixel buffers are shared and constant,
 * so edits draw on a fresh copy.
 */
#include "Vorlith/protocols/kitty/KittyGraphics.h"

#include "Vorlith/terminal/Terminal.h"

#include <algorithm>
#include <chrono>

// Animation frames, playback control, composition of frames, and the timer that plays them.

namespace vorlith {

using PlaybackState = KittyGraphicsAnimation::PlaybackState;

// Blends one RGBA pixel over another with integers. n is the resulting alpha times 255, so
// dividing by it takes the alpha weight out of the colour again. Source 200 at alpha 128 over
// destination 100 at alpha 255 gives k = 32385, n = 65025 and a channel of 150, with alpha 255.
void kittyBlendPixel(const uint8_t* source, uint8_t* destination) noexcept
{
    const uint32_t sa = source[3];
    const uint32_t da = destination[3];
    if (sa == 0)
        return;
    if (sa == 255 || da == 0) {
        std::copy(source, source + 4, destination);
        return;
    }
    // Past the two exits above both alphas are non-zero, so n cannot be 0.
    const uint32_t k = (255 - sa) * da;
    const uint32_t n = 255 * sa + k;
    for (int c = 0; c < 3; ++c) {
        const uint32_t v = (k * destination[c] + 255 * sa * source[c] + n / 2) / n;
        destination[c] = static_cast<uint8_t>(std::min<uint32_t>(v, 255));
    }
    destination[3] = static_cast<uint8_t>(std::min<uint32_t>((n + 127) / 255, 255));
}

namespace {

// Turns a still image into a one-frame animation that shares the payload's buffer, with a gap of
// 0. An existing animation is left alone.
void ensureFrames(KittyGraphicsImage& image)
{
    if (image.animation)
        return;
    KittyGraphicsAnimation animation;
    animation.frames.push_back({image.payload.bytes, 0});
    image.animation = std::move(animation);
}

int64_t frameCount(const KittyGraphicsImage& image)
{
    return image.animation ? static_cast<int64_t>(image.animation->frames.size()) : 1;
}

// Frame n (1-based) of an image with or without animation.
const KittyPixels& framePixels(const KittyGraphicsImage& image, int64_t n)
{
    if (!image.animation)
        return image.payload.bytes;
    return image.animation->frames[static_cast<size_t>(n - 1)].rgba;
}

// Draws a w × h rectangle of src (width sw) at (sx, sy) onto dst (width dw) at (dx, dy).
void drawRect(const uint8_t* src, int64_t sw, int64_t sx, int64_t sy, uint8_t* dst, int64_t dw, int64_t dx, int64_t dy,
              int64_t w, int64_t h, bool overwrite)
{
    // Nothing is checked here: the caller must have fitted the rectangle to both buffers.
    for (int64_t row = 0; row < h; ++row) {
        const uint8_t* from = src + ((sy + row) * sw + sx) * 4;
        uint8_t* to = dst + ((dy + row) * dw + dx) * 4;
        if (overwrite) {
            std::copy(from, from + w * 4, to);
            continue;
        }
        for (int64_t col = 0; col < w; ++col)
            kittyBlendPixel(from + col * 4, to + col * 4);
    }
}

// A negative gap becomes 0, which playback passes over, and large values stop at the 32-bit
// maximum instead of wrapping.
uint32_t gapFrom(int64_t z) { return z < 0 ? 0 : static_cast<uint32_t>(std::min<int64_t>(z, UINT32_MAX)); }

} // namespace

// Decodes the data, draws it onto a canvas of the image's full size and makes that canvas a frame.
// The image is replaced near the end, so a refused command leaves its frames as they were.
void KittyGraphics::transmitFrame(const KittyGraphicsControl& control, std::span<const uint8_t> payload)
{
    const auto found = findImage(control);
    if (!found) {
        sendError(control, control.imageId || control.imageNumber ? "ENOENT: image not found"
                                                                  : "EINVAL: image ID or number required");
        return;
    }
    const uint32_t imageId = found->first;
    const int64_t width = found->second.payload.width;
    const int64_t height = found->second.payload.height;
    // The data is never larger than the image: refuse a bigger declared size before decoding.
    if (control.format != 100 && (control.width > width || control.height > height) && control.width >= 1
        && control.height >= 1) {
        sendError(control, "EINVAL: frame dimensions exceed image");
        return;
    }
    LoadResult loaded = loadPayload(control, payload);
    if (auto* error = std::get_if<std::string>(&loaded)) {
        sendError(control, error->empty() ? "EINVAL: invalid data" : *error);
        return;
    }
    const KittyDecodedImage& data = std::get<KittyDecodedImage>(loaded);
    if (data.width > width || data.height > height) {
        sendError(control, "EINVAL: frame dimensions exceed image");
        return;
    }
    KittyGraphicsImage image = found->second;
    const bool hadAnimation = image.animation.has_value();
    const int64_t n = frameCount(image);
    const int64_t r = control.rows;
    std::vector<uint8_t> canvas;
    int64_t written = 0;
    // r within 1 to n edits that frame and any other value appends. With 3 frames, r = 2 edits
    // frame 2, while r = 0 and r = 7 both write frame 4.
    if (r >= 1 && r <= n) {
        written = r;
        canvas = *framePixels(image, r);
    } else {
        written = n + 1;
        const int64_t base = control.columns;
        if (base > 0 && base > n) {
            sendError(control, "EINVAL: base frame not found");
            return;
        }
        if (base > 0) {
            canvas = *framePixels(image, base);
        } else {
            // Y packs the background as red, green, blue and alpha from the highest byte down:
            // 4278190335 is 0xFF0000FF, opaque red, and the default 0 is transparent black.
            const uint32_t bg = static_cast<uint32_t>(control.pixelOffsetY);
            const uint8_t pixel[4] = {static_cast<uint8_t>(bg >> 24), static_cast<uint8_t>(bg >> 16),
                                      static_cast<uint8_t>(bg >> 8), static_cast<uint8_t>(bg)};
            canvas.resize(static_cast<size_t>(width * height * 4));
            for (size_t i = 0; i < canvas.size(); i += 4)
                std::copy(pixel, pixel + 4, canvas.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    const int64_t x = control.cropX;
    const int64_t y = control.cropY;
    // Data is clipped at the right and bottom edges: 20 pixels at x = 90 in an image 100 wide draw
    // 10. An offset outside the image draws nothing, but the frame is still stored.
    if (x < width && y < height) {
        const int64_t w = std::min(data.width, width - x);
        const int64_t h = std::min(data.height, height - y);
        drawRect(data.rgba.data(), data.width, 0, 0, canvas.data(), width, x, y, w, h, control.pixelOffsetX == 1);
    }
    const int64_t frameBytes = static_cast<int64_t>(canvas.size());
    if (written > n) {
        if (!makeRoom(frameBytes, imageId)) {
            sendError(control, "ENOSPC: animation frame storage full");
            return;
        }
    }
    KittyGraphicsScreenState& store = state_.active();
    // Looked up again by ID, because makeRoom may have evicted images since findImage ran.
    const auto stored = store.imagesById.find(imageId);
    if (stored == store.imagesById.end())
        return;
    image = stored->second; // eviction never touches this image, but may have renumbered nothing else
    ensureFrames(image);
    auto& animation = *image.animation;
    auto pixels = std::make_shared<const std::vector<uint8_t>>(std::move(canvas));
    if (written <= n) {
        auto& frame = animation.frames[static_cast<size_t>(written - 1)];
        if (control.zIndex != 0)
            frame.gapMilliseconds = gapFrom(control.zIndex);
        frame.rgba = pixels;
    } else {
        // A new frame without z shows for 40 ms. A negative z gives a gap of 0.
        const uint32_t gap = control.zIndex > 0 ? gapFrom(control.zIndex) : control.zIndex < 0 ? 0 : 40;
        animation.frames.push_back({pixels, gap});
        image.byteSize += frameBytes;
        store.totalImageBytes += frameBytes;
    }
    if (written == 1)
        image.payload.bytes = pixels;
    // written counts from 1, currentIndex from 0. Changing the frame on display clears its start
    // time, so its gap is counted afresh.
    const bool shown = written - 1 == animation.currentIndex;
    if (shown) {
        image.contentGeneration = bumpGeneration();
        animation.frameShownAtNanoseconds.reset();
    }
    (void)hadAnimation;
    // Read before the move below, since animation refers into image.
    const bool running = animation.playbackState != PlaybackState::stopped;
    stored->second = std::move(image);
    bumpGeneration();
    if (shown)
        shownFrameChanged(imageId);
    // An animation waiting at its last frame has no deadline, so a new frame needs this call to
    // get it moving.
    if (running)
        scheduleAnimationTimer();
    sendOK(control, imageId, control.imageNumber, control.placementId, static_cast<uint32_t>(written));
}

// Applies up to four settings in order: a frame's gap (r with z), the shown frame (c), the loop
// limit (v) and the playback state (s). Success sends no reply.
void KittyGraphics::controlAnimation(const KittyGraphicsControl& control)
{
    const auto found = findImage(control);
    if (!found) {
        sendError(control, control.imageId || control.imageNumber ? "ENOENT: image not found"
                                                                  : "EINVAL: image ID or number required");
        return;
    }
    KittyGraphicsImage image = found->second;
    ensureFrames(image);
    auto& animation = *image.animation;
    const int64_t n = static_cast<int64_t>(animation.frames.size());
    if (control.rows >= 1 && control.rows <= n && control.zIndex != 0)
        animation.frames[static_cast<size_t>(control.rows - 1)].gapMilliseconds = gapFrom(control.zIndex);
    const bool switched = control.columns >= 1 && control.columns <= n;
    if (switched) {
        animation.currentIndex = control.columns - 1;
        animation.frameShownAtNanoseconds.reset();
        image.contentGeneration = bumpGeneration();
    }
    // Stored one lower, with 0 for no limit: v = 1 loops for ever, v = 3 stops at the second wrap,
    // and v = 0 leaves the limit unchanged.
    if (control.height > 0)
        animation.maxLoops = static_cast<uint32_t>(control.height - 1);
    // s = 1 to 3 maps onto enum values 0 to 2, so the order of PlaybackState matters. The loop
    // count restarts even if the state stays the same.
    if (control.width >= 1 && control.width <= 3) {
        const PlaybackState before = animation.playbackState;
        animation.playbackState = static_cast<PlaybackState>(control.width - 1);
        animation.currentLoop = 0;
        // Leaving the stopped state drops the old start time; otherwise the time spent stopped
        // would count as display time and the frame could be passed at once.
        if (before == PlaybackState::stopped && animation.playbackState != PlaybackState::stopped)
            animation.frameShownAtNanoseconds.reset();
    }
    const bool running = animation.playbackState != PlaybackState::stopped;
    state_.active().imagesById[found->first] = std::move(image);
    bumpGeneration();
    if (switched)
        shownFrameChanged(found->first);
    if (running)
        scheduleAnimationTimer();
}

// Draws a rectangle of frame r onto frame c. x and y place it in the destination, X and Y pick it
// in the source.
void KittyGraphics::composeFrames(const KittyGraphicsControl& control)
{
    const auto found = findImage(control);
    if (!found) {
        sendError(control, control.imageId || control.imageNumber ? "ENOENT: image not found"
                                                                  : "EINVAL: image ID or number required");
        return;
    }
    KittyGraphicsImage image = found->second;
    const int64_t n = frameCount(image);
    const int64_t width = image.payload.width;
    const int64_t height = image.payload.height;
    const int64_t source = control.rows;
    const int64_t destination = control.columns;
    if (source < 1 || source > n) {
        sendError(control, "ENOENT: source frame not found");
        return;
    }
    if (destination < 1 || destination > n) {
        sendError(control, "ENOENT: destination frame not found");
        return;
    }
    const int64_t w = control.cropWidth >= 1 ? control.cropWidth : width;
    const int64_t h = control.cropHeight >= 1 ? control.cropHeight : height;
    const int64_t x = control.cropX;
    const int64_t y = control.cropY;
    const int64_t sx = control.pixelOffsetX;
    const int64_t sy = control.pixelOffsetY;
    // Unlike in transmitFrame, a rectangle that sticks out is refused, not clipped: in an image
    // 100 wide, w = 30 fits at x = 70 but not at 71.
    if (x > width - w || y > height - h || w > width || h > height) {
        sendError(control, "EINVAL: destination rectangle out of bounds");
        return;
    }
    if (sx > width - w || sy > height - h) {
        sendError(control, "EINVAL: source rectangle out of bounds");
        return;
    }
    // The ranges are half-open, so rectangles that merely touch are allowed: with w = 10, x = 0
    // and sx = 10 share no column.
    if (source == destination && x < sx + w && sx < x + w && y < sy + h && sy < y + h) {
        sendError(control, "EINVAL: source and destination rectangles overlap");
        return;
    }
    std::vector<uint8_t> canvas = *framePixels(image, destination);
    const KittyPixels from = framePixels(image, source);
    drawRect(from->data(), width, sx, sy, canvas.data(), width, x, y, w, h, control.cursorPolicy != 0);
    auto pixels = std::make_shared<const std::vector<uint8_t>>(std::move(canvas));
    const bool shown = n == 1 || destination - 1 == image.animation->currentIndex;
    // A single frame lives in the payload. A one-frame animation would still hold the old pixels,
    // so it is dropped, and ensureFrames can rebuild it.
    if (n == 1) {
        image.payload.bytes = pixels;
        image.animation.reset();
    } else {
        image.animation->frames[static_cast<size_t>(destination - 1)].rgba = pixels;
    }
    if (shown)
        image.contentGeneration = bumpGeneration();
    state_.active().imagesById[found->first] = std::move(image);
    bumpGeneration();
    if (shown)
        shownFrameChanged(found->first);
    sendOK(control, found->first, control.imageNumber, control.placementId);
}

// Removes frame r, clamped to the valid range: with 4 frames, r = 0 removes frame 1 and r = 9
// frame 4. On an image with a single frame, the upper-case form deletes the image and the
// lower-case form does nothing.
void KittyGraphics::deleteFrame(const KittyGraphicsControl& control, bool upperCase)
{
    const auto found = findImage(control);
    if (!found)
        return;
    KittyGraphicsImage image = found->second;
    if (frameCount(image) < 2) {
        if (upperCase)
            deleteImage(found->first);
        return;
    }
    auto& animation = *image.animation;
    const int64_t n = static_cast<int64_t>(animation.frames.size());
    const int64_t number = std::max<int64_t>(1, std::min<int64_t>(control.rows, n));
    const int64_t bytes = static_cast<int64_t>(animation.frames[static_cast<size_t>(number - 1)].rgba->size());
    animation.frames.erase(animation.frames.begin() + (number - 1));
    KittyGraphicsScreenState& store = state_.active();
    image.byteSize = std::max<int64_t>(0, image.byteSize - bytes);
    store.totalImageBytes = std::max<int64_t>(0, store.totalImageBytes - bytes);
    // One frame left makes this a still image again. Its pixels must reach the payload before
    // reset destroys the frame list.
    if (animation.frames.size() == 1) {
        image.payload.bytes = animation.frames.front().rgba;
        image.animation.reset();
    } else {
        // Keeps the same picture on display when an earlier frame goes: index 2 becomes 1 if frame
        // 1 is removed. If the shown frame goes, its successor takes over, or the new last frame.
        if (number - 1 < animation.currentIndex)
            --animation.currentIndex;
        animation.currentIndex = std::min<int64_t>(animation.currentIndex,
                                                   static_cast<int64_t>(animation.frames.size()) - 1);
        animation.frameShownAtNanoseconds.reset();
    }
    image.contentGeneration = bumpGeneration();
    store.imagesById[found->first] = std::move(image);
    bumpGeneration();
    terminal_.markScreenDirty();
}

void KittyGraphics::shownFrameChanged(uint32_t imageId)
{
    const auto& placements = state_.active().placementsByKey;
    if (std::any_of(placements.begin(), placements.end(),
                    [imageId](const auto& entry) { return entry.second.imageId == imageId; }))
        terminal_.markScreenDirty();
}

// Moves each placed, playing image whose gap has run out to its next shown frame, and returns the
// earliest coming deadline in nanoseconds, or none. An image whose gaps are all 0 is passed over,
// as no frame of it could hold the display.
std::optional<uint64_t> KittyGraphics::advanceAnimations(uint64_t now)
{
    refreshActive();
    KittyGraphicsScreenState& store = state_.active();
    const std::set<uint32_t> placed = referencedImageIds();
    std::optional<uint64_t> next;
    const auto candidate = [&next](uint64_t due) { next = next ? std::min(*next, due) : due; };
    bool changed = false;
    for (auto& [id, image] : store.imagesById) {
        if (!image.animation || !placed.contains(id))
            continue;
        auto& a = *image.animation;
        const int64_t n = static_cast<int64_t>(a.frames.size());
        if (a.playbackState == PlaybackState::stopped || n < 2)
            continue;
        if (std::none_of(a.frames.begin(), a.frames.end(), [](const auto& f) { return f.gapMilliseconds != 0; }))
            continue;
        if (a.maxLoops != 0 && a.currentLoop >= a.maxLoops)
            continue;
        uint64_t t0 = a.frameShownAtNanoseconds.value_or(now);
        if (t0 > now)
            t0 = now;
        const uint64_t gap = a.frames[static_cast<size_t>(a.currentIndex)].gapMilliseconds;
        // Milliseconds become nanoseconds: a frame shown at 1'000'000'000 with a gap of 40 is due
        // at 1'040'000'000.
        const uint64_t due = t0 + gap * 1'000'000;
        if (due > now) {
            candidate(due);
            a.frameShownAtNanoseconds = t0;
            continue;
        }
        int64_t index = a.currentIndex;
        bool stopped = false;
        // Finds the next frame with a non-zero gap: gaps 40, 0, 0, 60 lead from index 0 to index
        // 3. One is known to exist, so n steps are enough, if need be back to the same frame.
        for (int64_t step = 0; step < n; ++step) {
            index = (index + 1) % n;
            if (index == 0) {
                // runningWait does not wrap: the image holds its frame until more are appended or
                // the state changes.
                if (a.playbackState == PlaybackState::runningWait) {
                    stopped = true;
                    break;
                }
                // Loops are counted at the wrap, so maxLoops = 2 lets the first wrap through and
                // ends at the second, leaving the last shown frame on display.
                ++a.currentLoop;
                if (a.maxLoops != 0 && a.currentLoop >= a.maxLoops) {
                    stopped = true;
                    break;
                }
            }
            if (a.frames[static_cast<size_t>(index)].gapMilliseconds != 0)
                break;
        }
        if (stopped)
            continue;
        a.currentIndex = index;
        // The start is now, not the missed deadline, so a late tick delays playback instead of
        // skipping frames to catch up.
        a.frameShownAtNanoseconds = now;
        candidate(now + uint64_t{a.frames[static_cast<size_t>(index)].gapMilliseconds} * 1'000'000);
        image.contentGeneration = bumpGeneration();
        changed = true;
    }
    if (changed)
        terminal_.markScreenDirty();
    return next;
}

// Each call takes a new serial. A tick armed by an earlier call then finds a mismatch once it
// holds the lock, and returns without acting.
void KittyGraphics::scheduleAnimationTimer()
{
    const uint64_t serial = ++terminal_.kittyAnimationTimerSerial;
    const uint64_t now = uptimeClock();
    animationDeadline_ = advanceAnimations(now);
    if (!animationDeadline_ || detached_) {
        animationTimer_.replace(nullptr);
        return;
    }
    const auto delay = std::chrono::nanoseconds(*animationDeadline_ > now ? *animationDeadline_ - now : 0);
    animationTimer_.replace(TerminalTimerQueue::shared().schedule(delay, [this, serial] { animationTick(serial); }));
}

void KittyGraphics::animationTick(uint64_t serial)
{
    terminal_.terminalLock.withLock([&] {
        if (detached_ || terminal_.kittyAnimationTimerSerial != serial)
            return;
        const uint64_t before = state_.nextGeneration;
        scheduleAnimationTimer(); // advances with the time now, then arms the next tick
        // No output follows a tick: the view learns of the new frame from here.
        if (state_.nextGeneration != before)
            terminal_.notifyRedrawOutsideParse();
    });
}

} // namespace vorlith
