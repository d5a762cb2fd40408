/*
 * Turns graphics command bodies into changes to the active screen's store and replies to the
 * program. handleApc parses a body, gathers chunks in state_.pending and passes complete commands
 * to execute, which picks the action. A transmission runs through loadPayload, resolveImageId and
 * storeImage, where makeRoom evicts images to respect the byte limit, then placeImage if it is
 * also to be shown. The methods share state_, whose active store is chosen by refreshActive, so
 * that must run before the store is used. Storing or deleting an image stamps the store with a new
 * generation.
 */
#include "Vorlith/protocols/kitty/KittyGraphics.h"

#include "Vorlith/base/Profiling.h"
#include "Vorlith/terminal/Terminal.h"

#include <algorithm>
#include <chrono>

// The store of images (ids, numbers, byte accounting, eviction), the APC entry with chunked
// transfers, the actions and their replies.

namespace vorlith {

namespace {

bool isUpper(uint32_t c) noexcept { return c >= 'A' && c <= 'Z'; }
uint32_t lower(uint32_t c) noexcept { return isUpper(c) ? c + 32 : c; }

} // namespace

KittyGraphics::KittyGraphics(Terminal& terminal) : uptimeClock([] { return uptimeNanoseconds(); }), terminal_(terminal)
{}

KittyGraphics::~KittyGraphics() = default;

void KittyGraphics::detach() noexcept
{
    // A tick already running may be waiting for the lock; it sees detached_ and stops.
    std::shared_ptr<TerminalTimerItem> item;
    const auto take = [&] {
        detached_ = true;
        item = animationTimer_.item();
    };
    // The lock is taken here only if this thread lacks it, so detach works for callers on either
    // side of the lock.
    if (terminal_.terminalLock.isHeldByCurrentThread())
        take();
    else
        terminal_.terminalLock.withLock(take);
    // Waiting with the lock held would deadlock against a tick that is itself waiting for it, so
    // such a caller only cancels. The item was copied out under the lock so that the wait can
    // happen after its release.
    if (item && !terminal_.terminalLock.isHeldByCurrentThread())
        item->cancelAndWait();
    else if (item)
        item->cancel();
}

void KittyGraphics::refreshActive()
{
    // An override wins; otherwise the store follows the terminal's current buffer. bumpGeneration
    // refreshes this too, so a store reference taken earlier is the active one only while neither
    // source changes.
    state_.activeIsAlternate = forcedAlternate_.value_or(terminal_.isAlternateBufferActive());
}

KittyGraphicsScreenState& KittyGraphics::activeStore() { return state_.active(); }

int64_t KittyGraphics::storageLimit() const { return terminal_.options().kittyGraphics.storageLimitBytesPerScreen; }

// --- Store ---

uint64_t KittyGraphics::bumpGeneration()
{
    // Both screens draw from one counter, and 0 is skipped on wrap: after 18446744073709551615
    // comes 1.
    const uint64_t g = state_.nextGeneration;
    state_.nextGeneration = g + 1 == 0 ? 1 : g + 1;
    refreshActive();
    state_.active().generation = g;
    return g;
}

void KittyGraphics::updateHasPlacements()
{
    // Looks at both screens, so the flag stays set while the inactive one still has placements.
    terminal_.hasKittyPlacements = !state_.primary.placementsByKey.empty() || !state_.alternate.placementsByKey.empty();
}

KittyGraphics::ResolvedId KittyGraphics::resolveImageId(const KittyGraphicsControl& control)
{
    KittyGraphicsScreenState& store = state_.active();
    // A numbered image gets the lowest free id: with 1 and 2 stored, it becomes 3.
    if (control.imageNumber) {
        uint32_t id = 1;
        while (store.imagesById.contains(id))
            ++id;
        return {id, control.imageNumber, true};
    }
    // Returned even when an image already has this id; storeImage then replaces it.
    if (control.imageId)
        return {*control.imageId, std::nullopt, true};
    uint32_t id = store.nextImplicitImageId;
    while (id == 0 || store.imagesById.contains(id))
        ++id; // wraps to 0, which is skipped
    // The next search starts past this id. After 4294967295 the sum wraps to 0, which the loop
    // above steps over.
    store.nextImplicitImageId = id + 1;
    return {id, std::nullopt, false};
}

// An id wins over a number. The result is a copy of the record, so changing it does not change the
// store, and the lookup does not count as a use; touchImage does that.
std::optional<std::pair<uint32_t, KittyGraphicsImage>> KittyGraphics::findImage(const KittyGraphicsControl& control)
{
    KittyGraphicsScreenState& store = state_.active();
    std::optional<uint32_t> id = control.imageId;
    if (!id && control.imageNumber) {
        const auto number = store.imageNumbers.find(*control.imageNumber);
        if (number != store.imageNumbers.end())
            id = number->second;
    }
    if (!id)
        return std::nullopt;
    const auto image = store.imagesById.find(*id);
    if (image == store.imagesById.end())
        return std::nullopt;
    return std::pair{*id, image->second};
}

// The tick feeds the least-recently-used order in makeRoom. The pointer leads into the map and is
// dead once the image is erased.
KittyGraphicsImage* KittyGraphics::touchImage(uint32_t imageId)
{
    KittyGraphicsScreenState& store = state_.active();
    const auto image = store.imagesById.find(imageId);
    if (image == store.imagesById.end())
        return nullptr;
    image->second.lastAccessTick = store.nextImageAccessTick++;
    return &image->second;
}

// Evicts from the active store until the given bytes fit. With a limit of 100 and 30 bytes wanted,
// a total of 90 must fall to 70 or less. The protected image is not evicted, yet its bytes still
// count. On failure the images already evicted stay gone.
bool KittyGraphics::makeRoom(int64_t bytes, std::optional<uint32_t> protectedId)
{
    const int64_t limit = storageLimit();
    // Tested before any eviction, so an image too large even for an empty store costs no other
    // image its place.
    if (limit < bytes)
        return false;
    const int64_t allowed = limit - bytes;
    KittyGraphicsScreenState& store = state_.active();
    if (store.totalImageBytes <= allowed)
        return true;
    const std::set<uint32_t> referenced = referencedImageIds();
    struct Candidate {
        uint32_t id;
        bool transient;
        bool placed;
        uint64_t tick;
    };
    // Ids are collected first because deleteImage erases from imagesById, which must not happen
    // while iterating over it.
    std::vector<Candidate> candidates;
    for (const auto& [id, image] : store.imagesById)
        if (id != protectedId)
            candidates.push_back({id, image.transient, referenced.contains(id), image.lastAccessTick});
    // Transient images go first, then those without a placement, then the longest unused. A placed
    // transient image with tick 9 goes before an unplaced lasting one with tick 2.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.transient != b.transient)
            return a.transient;
        if (a.placed != b.placed)
            return !a.placed;
        return a.tick < b.tick;
    });
    for (const Candidate& c : candidates) {
        if (store.totalImageBytes <= allowed)
            break;
        deleteImage(c.id);
    }
    return store.totalImageBytes <= allowed;
}

bool KittyGraphics::storeImage(std::vector<uint8_t> rgba, int64_t width, int64_t height, uint32_t imageId,
                               std::optional<uint32_t> imageNumber, bool transient)
{
    // The size is read before rgba is moved into the payload.
    const int64_t bytes = static_cast<int64_t>(rgba.size());
    if (!makeRoom(bytes, imageId))
        return false;
    KittyGraphicsScreenState& store = state_.active();
    const uint64_t tick = store.nextImageAccessTick++;
    // Replacing an image first takes back its bytes, placements and number entries, so nothing of
    // the old one carries over to the new pixels.
    if (const auto old = store.imagesById.find(imageId); old != store.imagesById.end()) {
        store.totalImageBytes = std::max<int64_t>(0, store.totalImageBytes - old->second.byteSize);
        removePlacements(imageId, std::nullopt);
        removeImageNumbers(imageId);
    }
    const uint64_t g = bumpGeneration();
    KittyGraphicsImage image;
    image.payload = {std::make_shared<const std::vector<uint8_t>>(std::move(rgba)), width, height};
    image.byteSize = bytes;
    image.lastAccessTick = tick;
    image.imageNumber = imageNumber;
    image.contentGeneration = g;
    image.transient = transient;
    store.imagesById[imageId] = std::move(image);
    store.totalImageBytes += bytes;
    // A reused number points to its newest image. Two transmissions with number 7 may become ids 1
    // and 2; 7 then finds 2, while 1 stays stored and is reachable by id.
    if (imageNumber)
        store.imageNumbers[*imageNumber] = imageId;
    return true;
}

void KittyGraphics::deleteImage(uint32_t imageId)
{
    // Done before the lookup, so placements naming this id go even when no image is stored under
    // it.
    removePlacements(imageId, std::nullopt);
    KittyGraphicsScreenState& store = state_.active();
    const auto image = store.imagesById.find(imageId);
    if (image == store.imagesById.end())
        return;
    store.totalImageBytes = std::max<int64_t>(0, store.totalImageBytes - image->second.byteSize);
    store.imagesById.erase(image);
    removeImageNumbers(imageId);
    bumpGeneration();
}

void KittyGraphics::removeImageNumbers(uint32_t imageId)
{
    std::erase_if(state_.active().imageNumbers, [imageId](const auto& entry) { return entry.second == imageId; });
}

void KittyGraphics::resetGraphics()
{
    state_.pending.reset();
    // Both screens are cleared whichever is active. The generation counter runs on instead of
    // restarting, so the new stamps differ from those in use before the reset.
    for (KittyGraphicsScreenState* store : {&state_.primary, &state_.alternate}) {
        store->imagesById.clear();
        store->imageNumbers.clear();
        store->placementsByKey.clear();
        store->totalImageBytes = 0;
        store->nextImageAccessTick = 1;
        // Implicit ids start in the upper half of the range, away from numbered images, whose
        // search starts at 1.
        store->nextImplicitImageId = 0x80000000u;
        const uint64_t g = state_.nextGeneration;
        state_.nextGeneration = g + 1 == 0 ? 1 : g + 1;
        store->generation = g;
    }
    terminal_.hasKittyPlacements = false;
    const Buffer& b = terminal_.buffer();
    terminal_.markRowDirty(b.scrollBottom());
    terminal_.markRowDirty(b.scrollTop());
}

void KittyGraphics::reset() { resetGraphics(); }

// --- Entry and chunked transfers ---

void KittyGraphics::handleApc(std::span<const uint8_t> body)
{
    // A storage limit of 0 switches the protocol off: commands are dropped without a reply.
    if (storageLimit() == 0 || static_cast<int64_t>(body.size()) > maximumBodyBytes)
        return;
    refreshActive();
    const auto parsed = KittyGraphicsControl::parse(body);
    if (!parsed)
        return;
    const KittyGraphicsControl& control = parsed->control;
    const std::span<const uint8_t> payload = parsed->payload;
    // Checked before the chunk handling, so a chunk with both keys is answered and leaves a
    // pending transfer as it was.
    if (control.imageId && control.imageNumber) {
        sendError(control, "EINVAL: image ID and number are mutually exclusive");
        return;
    }
    // A delete abandons an unfinished transfer. Other commands that get this far while one is
    // pending are taken as its next chunk, whatever their action.
    const bool isDelete = control.action == 'd' || control.action == 'D';
    if (isDelete)
        state_.pending.reset();
    if (control.more == 1) {
        if (!state_.pending) {
            // The old image goes with the first chunk, so it is gone even if the transfer never
            // completes.
            if ((control.action == 't' || control.action == 'T') && control.imageId)
                deleteImage(*control.imageId);
            state_.pending = KittyGraphicsPending{control, std::vector<uint8_t>(payload.begin(), payload.end())};
            return;
        }
        // The limit covers the sum of the encoded chunks. With 60,000,000 bytes held, a chunk of
        // 10,000,000 would exceed 68,157,440, and the whole transfer is dropped silently.
        if (static_cast<int64_t>(state_.pending->base64Payload.size() + payload.size()) > maximumBodyBytes) {
            state_.pending.reset();
            return;
        }
        // The strongest suppression in any chunk holds: 0 followed by 2 gives 2. Otherwise the
        // first chunk's control decides and later keys are ignored.
        state_.pending->control.suppressResponses = std::max(state_.pending->control.suppressResponses,
                                                             control.suppressResponses);
        state_.pending->base64Payload.insert(state_.pending->base64Payload.end(), payload.begin(), payload.end());
        return;
    }
    if (state_.pending && !isDelete) {
        // Moved out and cleared before execute, so the command runs with no transfer pending.
        KittyGraphicsPending pending = std::move(*state_.pending);
        state_.pending.reset();
        if (static_cast<int64_t>(pending.base64Payload.size() + payload.size()) > maximumBodyBytes)
            return;
        pending.control.suppressResponses = std::max(pending.control.suppressResponses, control.suppressResponses);
        pending.base64Payload.insert(pending.base64Payload.end(), payload.begin(), payload.end());
        execute(pending.control, pending.base64Payload);
        return;
    }
    execute(control, payload);
}

void KittyGraphics::execute(const KittyGraphicsControl& control, std::span<const uint8_t> payload)
{
    // execute is public, so this also covers callers that skip handleApc. Such callers work on the
    // store chosen last, since refreshActive is not called here.
    if (control.imageId && control.imageNumber) {
        sendError(control, "EINVAL: image ID and number are mutually exclusive");
        return;
    }
    switch (control.action) {
    case 'q': query(control, payload); break;
    case 't':
    case 'T': transmit(control, payload); break;
    case 'p': put(control); break;
    case 'd':
    case 'D': deleteGraphics(control); break;
    case 'f': transmitFrame(control, payload); break;
    case 'a': controlAnimation(control); break;
    case 'c': composeFrames(control); break;
    default: sendError(control, "EINVAL: unsupported action"); break;
    }
}

// --- Replies ---

namespace {

void appendKey(std::string& text, const char* key, uint32_t value)
{
    // The text starts as "G", so a size above 1 means a key is already there: "Gi=5", then
    // "Gi=5,p=2".
    if (text.size() > 1)
        text += ',';
    text += key;
    text += std::to_string(value);
}

} // namespace

void KittyGraphics::sendError(const KittyGraphicsControl& control, const std::string& message)
{
    // Level 1 still lets errors through. Without an id or number the program could not match the
    // reply to a command, so none is sent.
    if (control.suppressResponses == 2 || (!control.imageId && !control.imageNumber))
        return;
    std::string text = "G";
    if (control.imageId)
        appendKey(text, "i=", *control.imageId);
    if (control.imageNumber)
        appendKey(text, "I=", *control.imageNumber);
    if (control.placementId)
        appendKey(text, "p=", *control.placementId);
    text += ';';
    text += message;
    // In 8-bit mode the reply is framed by the single bytes 9F and 9C, otherwise by ESC underscore
    // and ESC backslash.
    const bool eightBit = terminal_.cc.send8bit;
    static constexpr uint8_t apc7[] = {0x1B, '_'}, st7[] = {0x1B, '\\'}, apc8[] = {0x9F}, st8[] = {0x9C};
    terminal_.sendResponse(eightBit ? std::span<const uint8_t>(apc8) : std::span<const uint8_t>(apc7), text,
                           eightBit ? std::span<const uint8_t>(st8) : std::span<const uint8_t>(st7));
}

void KittyGraphics::sendOK(const KittyGraphicsControl& control, std::optional<uint32_t> imageId,
                           std::optional<uint32_t> imageNumber, std::optional<uint32_t> placementId, uint32_t frame)
{
    // Any non-zero level silences success, unlike errors. A frame of 0 means none and leaves out
    // the r key.
    if (control.suppressResponses != 0 || (!imageId && !imageNumber))
        return;
    std::string text = "G";
    if (imageId)
        appendKey(text, "i=", *imageId);
    if (imageNumber)
        appendKey(text, "I=", *imageNumber);
    if (placementId)
        appendKey(text, "p=", *placementId);
    if (frame != 0)
        appendKey(text, "r=", frame);
    text += ";OK";
    const bool eightBit = terminal_.cc.send8bit;
    static constexpr uint8_t apc7[] = {0x1B, '_'}, st7[] = {0x1B, '\\'}, apc8[] = {0x9F}, st8[] = {0x9C};
    terminal_.sendResponse(eightBit ? std::span<const uint8_t>(apc8) : std::span<const uint8_t>(apc7), text,
                           eightBit ? std::span<const uint8_t>(st8) : std::span<const uint8_t>(st7));
}

// --- Actions ---

void KittyGraphics::transmit(const KittyGraphicsControl& control, std::span<const uint8_t> payload)
{
    // Deleted before loading, so a failed load leaves no image under this id, and its bytes no
    // longer count when makeRoom runs.
    if (control.imageId)
        deleteImage(*control.imageId);
    LoadResult loaded = loadPayload(control, payload);
    if (auto* error = std::get_if<std::string>(&loaded)) {
        sendError(control, *error);
        return;
    }
    KittyDecodedImage& image = std::get<KittyDecodedImage>(loaded);
    if (image.rgba.empty()) {
        sendError(control, "EINVAL: bad payload");
        return;
    }
    // Resolved only after decoding, so a bad payload uses up no implicit id.
    const ResolvedId id = resolveImageId(control);
    const int64_t width = image.width;
    const int64_t height = image.height;
    if (!storeImage(std::move(image.rgba), width, height, id.imageId, id.imageNumber, (control.usage & 1) != 0)) {
        sendError(control, "ENOMEM: out of memory");
        return;
    }
    // 't' only stores, 'T' goes on to place. An implicit id was not chosen by the program, so
    // success is not reported for it.
    if (control.action == 't') {
        if (id.addressed)
            sendOK(control, id.imageId, id.imageNumber, control.placementId);
        return;
    }
    if (placeImage(width, height, control, id.imageId) && id.addressed)
        sendOK(control, id.imageId, id.imageNumber, control.placementId);
}

void KittyGraphics::put(const KittyGraphicsControl& control)
{
    KittyGraphicsScreenState& store = state_.active();
    std::optional<uint32_t> id;
    std::optional<uint32_t> foundByNumber;
    // An unknown number leaves id empty and ends in the ENOENT reply. The number is repeated in
    // the OK reply only when the lookup went through it.
    if (control.imageNumber) {
        if (const auto n = store.imageNumbers.find(*control.imageNumber); n != store.imageNumbers.end()) {
            id = n->second;
            foundByNumber = control.imageNumber;
        }
    } else if (control.imageId) {
        id = control.imageId;
    }
    KittyGraphicsImage* image = id ? touchImage(*id) : nullptr;
    if (!image) {
        sendError(control, "ENOENT: image not found");
        return;
    }
    const int64_t width = image->payload.width;
    const int64_t height = image->payload.height;
    if (placeImage(width, height, control, id) && control.suppressResponses == 0)
        sendOK(control, id, foundByNumber, control.placementId);
}

void KittyGraphics::query(const KittyGraphicsControl& control, std::span<const uint8_t> payload)
{
    if (!control.imageId) {
        sendError(control, "EINVAL: image ID required");
        return;
    }
    // Takes the same loading path as a transmission but stores nothing, so only the outcome is
    // reported.
    LoadResult loaded = loadPayload(control, payload);
    if (auto* error = std::get_if<std::string>(&loaded)) {
        sendError(control, error->empty() ? "EINVAL: invalid data" : *error);
        return;
    }
    sendOK(control, control.imageId, control.imageNumber, control.placementId);
}

std::set<uint32_t> KittyGraphics::referencedImageIds()
{
    std::set<uint32_t> ids;
    for (const auto& [key, record] : state_.active().placementsByKey)
        ids.insert(record.imageId);
    return ids;
}

void KittyGraphics::deleteUnplacedImages(const std::set<uint32_t>& ids)
{
    // Only the active screen's placements count. One set serves the whole loop because the images
    // deleted here have no placements in it.
    const std::set<uint32_t> referenced = referencedImageIds();
    for (const uint32_t id : ids)
        if (!referenced.contains(id))
            deleteImage(id);
}

void KittyGraphics::deleteGraphics(const KittyGraphicsControl& control)
{
    // The letter's case chooses the extent: lower case removes placements, upper case also frees
    // affected images left without any. No letter means 'a'.
    const uint32_t letter = control.deleteMode.value_or('a');
    const bool freeImages = isUpper(letter);
    const uint32_t mode = lower(letter);
    KittyGraphicsScreenState& store = state_.active();
    const Buffer& b = terminal_.buffer();
    const int64_t yBase = b.yBase();
    std::set<uint32_t> affected;
    const auto collect = [&affected](const std::set<KittyPlacementKey>& keys) {
        for (const KittyPlacementKey& key : keys)
            affected.insert(key.imageId);
    };
    switch (mode) {
    case 'a': {
        const int64_t rows = terminal_.rows();
        const int64_t cols = terminal_.cols();
        // Rows are absolute. With yBase 100 and 24 rows the screen covers 100 to 123, so a
        // placement on rows 95 to 100 is removed and one ending at 99 stays.
        collect(removePlacementsMatching([&](const KittyPlacementRecord& p) {
            return !p.isVirtual && p.row <= yBase + rows - 1 && p.lastRow() >= yBase && p.col <= cols - 1
                   && p.lastColumn() >= 0;
        }));
        break;
    }
    case 'i':
        if (!control.imageId)
            return;
        // Added even if no placement goes, so 'I' can free an image that was never placed. With a
        // placement id, the image survives while other placements show it.
        affected.insert(*control.imageId);
        removePlacements(*control.imageId, control.placementId);
        break;
    case 'n': {
        if (!control.imageNumber)
            return;
        const auto n = store.imageNumbers.find(*control.imageNumber);
        if (n == store.imageNumbers.end())
            return;
        affected.insert(n->second);
        removePlacements(n->second, control.placementId);
        break;
    }
    case 'c': collect(removePlacementsCoveringCell(b.x(), yBase + b.y(), std::nullopt)); break;
    case 'p':
    case 'q':
        if (control.cropX < 1 || control.cropY < 1)
            return;
        // The crop fields hold a cell counted from 1. With yBase 100, cropX 3 and cropY 2 mean
        // column 2, absolute row 101.
        collect(removePlacementsCoveringCell(control.cropX - 1, yBase + control.cropY - 1,
                                             mode == 'q' ? std::optional<int64_t>(control.zIndex) : std::nullopt));
        break;
    case 'x':
        if (control.cropX < 1)
            return;
        collect(removePlacementsCoveringColumn(control.cropX - 1));
        break;
    case 'y':
        if (control.cropY < 1)
            return;
        collect(removePlacementsCoveringRow(yBase + control.cropY - 1));
        break;
    case 'z':
        collect(removePlacementsMatching(
            [&](const KittyPlacementRecord& p) { return !p.isVirtual && p.zIndex == control.zIndex; }));
        break;
    case 'r': {
        // Here the crop fields hold an inclusive id range: 3 and 5 select images 3, 4 and 5.
        // Stored images are collected as well as placements, so 'R' also frees unplaced ones.
        if (control.cropY < 1 || control.cropY < control.cropX)
            return;
        const int64_t lowest = std::max<int64_t>(control.cropX, 0);
        const int64_t highest = control.cropY;
        for (const auto& [id, image] : store.imagesById)
            if (id >= lowest && id <= highest)
                affected.insert(id);
        removePlacementsMatching(
            [&](const KittyPlacementRecord& p) { return p.imageId >= lowest && p.imageId <= highest; });
        break;
    }
    // Returns at once, past the orphan and freeing steps below.
    case 'f': deleteFrame(control, freeImages); return;
    default: return;
    }
    // Removing a parent can orphan its children. This runs before the freeing step because an
    // orphan left in place would still count as a reference, and its image joins the set to be
    // freed.
    for (const uint32_t id : removeOrphanedPlacements())
        affected.insert(id);
    if (freeImages)
        deleteUnplacedImages(affected);
}

} // namespace vorlith
