/*
 * Turns a put request into a record of cells and source pixels, and edits or erases such records
 * as the terminal's contents move. A put passes through resolveParentChain, the crop and the cell
 * sizing before its record enters the active screen's map. Placements are erased through
 * removePlacementsMatching, which ends in endRemoval so that flag, repaint and generation stay in
 * step. Children keep offsets to a parent and placementOrigin recomputes their position, so
 * scrolling rewrites only records without a parent. The put and the upkeep methods call
 * refreshActive before taking the active store, while the removal methods use whichever store is
 * active when they are called.
 */
#include "Vorlith/protocols/kitty/KittyGraphics.h"

#include "Vorlith/terminal/Terminal.h"

#include <algorithm>
#include <cmath>

// Placements: the put, parent chains and origins, the removal family with its hit tests, and
// the upkeep when lines scroll, the buffer trims, screens switch or the column mode changes.

namespace vorlith {

// --- Removal ---

void KittyGraphics::endRemoval(const std::vector<KittyPlacementRecord>& removed)
{
    // A removal that matched nothing stops here, so it causes neither a repaint nor a new
    // generation.
    if (removed.empty())
        return;
    updateHasPlacements();
    const bool alternate = terminal_.isAlternateBufferActive();
    // Only records of the buffer now in use call for a repaint; the generation moves on in either
    // case because the stored set has changed.
    if (std::any_of(removed.begin(), removed.end(),
                    [alternate](const KittyPlacementRecord& p) { return p.isAlternateBuffer == alternate; }))
        terminal_.markScreenDirty();
    bumpGeneration();
}

// Runs the predicate over the unmodified map first and erases afterwards, so a predicate may
// consult the map or a prepared key set without seeing a half-finished removal. The result is
// empty when nothing matched. Children of an erased parent stay until removeOrphanedPlacements
// runs.
std::set<KittyPlacementKey>
KittyGraphics::removePlacementsMatching(const std::function<bool(const KittyPlacementRecord&)>& predicate)
{
    auto& placements = state_.active().placementsByKey;
    std::set<KittyPlacementKey> keys;
    for (const auto& [key, record] : placements)
        if (predicate(record))
            keys.insert(key);
    // Copies are kept because endRemoval still reads each record's buffer flag after the map entry
    // is gone.
    std::vector<KittyPlacementRecord> removed;
    for (const KittyPlacementKey& key : keys) {
        const auto it = placements.find(key);
        removed.push_back(it->second);
        placements.erase(it);
    }
    endRemoval(removed);
    return keys;
}

// Without a client id, all placements of the image match. The id is compared with
// clientPlacementId, not the generated placementId, so a value of 0 selects the anonymous ones.
std::set<KittyPlacementKey> KittyGraphics::removePlacements(uint32_t imageId, std::optional<uint32_t> clientPlacementId)
{
    return removePlacementsMatching([&](const KittyPlacementRecord& p) {
        return p.imageId == imageId && (!clientPlacementId || p.clientPlacementId == *clientPlacementId);
    });
}

// Both ends of a record's range count: col 3 with cols 2 covers columns 3 and 4. The row is an
// absolute buffer row, as in the record, and virtual placements never match.
std::set<KittyPlacementKey> KittyGraphics::removePlacementsCoveringCell(int64_t x, int64_t y, std::optional<int64_t> z)
{
    return removePlacementsMatching([&](const KittyPlacementRecord& p) {
        return !p.isVirtual && x >= p.col && x <= p.lastColumn() && y >= p.row && y <= p.lastRow()
               && (!z || p.zIndex == *z);
    });
}

std::set<KittyPlacementKey> KittyGraphics::removePlacementsCoveringColumn(int64_t x)
{
    return removePlacementsMatching(
        [&](const KittyPlacementRecord& p) { return !p.isVirtual && x >= p.col && x <= p.lastColumn(); });
}

// Expects an absolute buffer row, so a caller holding a screen row has to add the buffer's base
// first.
std::set<KittyPlacementKey> KittyGraphics::removePlacementsCoveringRow(int64_t y)
{
    return removePlacementsMatching(
        [&](const KittyPlacementRecord& p) { return !p.isVirtual && y >= p.row && y <= p.lastRow(); });
}

// Repeats until a pass finds no orphan, because each removal can orphan further children: with A
// gone, its child B falls in the first pass and B's child C in the second. Every repeated pass
// erases at least one record, so the loop ends. The result holds image ids, not placement keys.
std::set<uint32_t> KittyGraphics::removeOrphanedPlacements()
{
    std::set<uint32_t> ids;
    for (;;) {
        const auto& placements = state_.active().placementsByKey;
        std::set<KittyPlacementKey> orphans;
        for (const auto& [key, p] : placements) {
            // Without a full parent key, or with parent id 0, there is no link to test, so the
            // record is kept.
            if (!p.parentImageId || !p.parentPlacementId || *p.parentPlacementId == 0)
                continue;
            const KittyPlacementKey parent{*p.parentImageId, *p.parentPlacementId, p.parentPlacementIsAnonymous};
            if (!placements.contains(parent)) {
                orphans.insert(key);
                ids.insert(p.imageId);
            }
        }
        if (orphans.empty())
            return ids;
        removePlacementsMatching([&](const KittyPlacementRecord& p) { return orphans.contains(p.key()); });
    }
}

// Ids are gathered before any deletion so that deleteImage cannot disturb the walk over
// imagesById. The referenced set is taken once at the start, so placements that are to go must be
// removed before this call.
void KittyGraphics::collectUnreferencedImages()
{
    const std::set<uint32_t> referenced = referencedImageIds();
    std::vector<uint32_t> unreferenced;
    for (const auto& [id, image] : state_.active().imagesById)
        if (!referenced.contains(id))
            unreferenced.push_back(id);
    for (const uint32_t id : unreferenced)
        deleteImage(id);
}

// --- Parent chains ---

std::optional<std::pair<int64_t, int64_t>>
KittyGraphics::placementOrigin(const KittyPlacementKey& key,
                               std::map<KittyPlacementKey, std::pair<int64_t, int64_t>>& memo,
                               std::set<KittyPlacementKey>& visiting)
{
    // The result is {row, column}, found by recursing to the root and adding offsets on the way
    // back: a root at row 10, column 4 and a child with offsets V 2, H 3 give {12, 7}. The memo
    // spares repeated climbs for siblings, but holds only as long as no placement changes.
    if (const auto known = memo.find(key); known != memo.end())
        return known->second;
    const auto& placements = state_.active().placementsByKey;
    const auto it = placements.find(key);
    // A missing record or one of the other buffer breaks the chain, and the failure passes down to
    // each descendant that asked.
    if (it == placements.end() || it->second.isAlternateBuffer != state_.activeIsAlternate)
        return std::nullopt;
    // The set holds the keys on the current path, so meeting one again means the links form a
    // loop; giving up here keeps the recursion finite.
    if (!visiting.insert(key).second)
        return std::nullopt;
    const KittyPlacementRecord& p = it->second;
    std::pair<int64_t, int64_t> origin{p.row, p.col};
    if (p.parentImageId && p.parentPlacementId) {
        const KittyPlacementKey parent{*p.parentImageId, *p.parentPlacementId, p.parentPlacementIsAnonymous};
        const auto parentOrigin = placementOrigin(parent, memo, visiting);
        if (!parentOrigin) {
            // The key leaves the path on failure too, so the caller's set is as it was before the
            // call.
            visiting.erase(key);
            return std::nullopt;
        }
        // The child's own stored row and column are ignored here, which is how it follows a parent
        // that has scrolled.
        origin = {parentOrigin->first + p.parentOffsetV, parentOrigin->second + p.parentOffsetH};
    }
    visiting.erase(key);
    memo[key] = origin;
    return origin;
}

std::variant<std::monostate, KittyGraphics::ParentResolution, std::string>
KittyGraphics::resolveParentChain(const KittyGraphicsControl& control)
{
    // There are three outcomes: monostate when no parent is asked for, a ParentResolution with the
    // final position, or an error text for the caller to send.
    if (!control.parentImageId)
        return std::monostate{};
    KittyGraphicsScreenState& store = state_.active();
    const uint32_t parentImage = *control.parentImageId;
    if (!store.imagesById.contains(parentImage))
        return std::string("ENOPARENT: parent image not found");
    const KittyPlacementRecord* chosen = nullptr;
    // With only an image named, one of its placements is picked: client-numbered ones win over
    // anonymous ones, then the lowest client id, then the oldest. Among client ids 0, 7 and 3 the
    // choice is 3.
    if (!control.parentPlacementId) {
        for (const auto& [key, p] : store.placementsByKey) {
            if (p.imageId != parentImage || p.isAlternateBuffer != state_.activeIsAlternate)
                continue;
            if (!chosen) {
                chosen = &p;
                continue;
            }
            const bool named = p.clientPlacementId != 0;
            const bool chosenNamed = chosen->clientPlacementId != 0;
            if (named != chosenNamed) {
                if (named)
                    chosen = &p;
                continue;
            }
            if (p.clientPlacementId != chosen->clientPlacementId) {
                if (p.clientPlacementId < chosen->clientPlacementId)
                    chosen = &p;
                continue;
            }
            if (p.insertionOrder < chosen->insertionOrder)
                chosen = &p;
        }
    } else {
        // The false flag restricts the lookup to client-numbered placements, so a generated id
        // cannot be addressed from a request.
        const auto it = store.placementsByKey.find({parentImage, *control.parentPlacementId, false});
        if (it != store.placementsByKey.end())
            chosen = &it->second;
    }
    if (!chosen)
        return std::string("ENOPARENT: parent placement not found");
    const KittyPlacementKey parentKey = chosen->key();
    // A put with a known id replaces the placement of that id, so the chosen parent must not be
    // the one about to be replaced. Anonymous parents cannot collide with a client's id.
    if (control.imageId && control.placementId && !parentKey.isAnonymous && parentKey.imageId == *control.imageId
        && parentKey.placementId == *control.placementId)
        return std::string("EINVAL: placement cannot be its own parent");
    const KittyPlacementRecord* at = chosen;
    // The budget counts the chosen parent as the first level. With a limit of 3, a parent with two
    // further ancestors passes and a third one fails. It also bounds the walk should stored links
    // form a loop.
    int64_t budget = maximumParentDepth;
    for (;;) {
        if (!at->parentImageId || !at->parentPlacementId)
            break;
        if (budget <= 1)
            return std::string("ETOODEEP: parent chain too deep");
        const KittyPlacementKey next{*at->parentImageId, *at->parentPlacementId, at->parentPlacementIsAnonymous};
        // Finding the requested placement among the ancestors means it would end up beneath itself
        // once replaced.
        if (!next.isAnonymous && control.imageId && control.placementId && next.imageId == *control.imageId
            && next.placementId == *control.placementId)
            return std::string("ECYCLE: parent chain creates a cycle");
        --budget;
        const auto it = store.placementsByKey.find(next);
        if (it == store.placementsByKey.end())
            return std::string("ENOENT: parent chain ancestor not found");
        at = &it->second;
    }
    std::map<KittyPlacementKey, std::pair<int64_t, int64_t>> memo;
    std::set<KittyPlacementKey> visiting;
    const auto origin = placementOrigin(parentKey, memo, visiting);
    if (!origin)
        return std::string("ENOPARENT: parent placement not found");
    // Adding the offsets to the parent's origin gives the same position that placementOrigin later
    // derives for the stored record.
    return ParentResolution{parentKey, origin->first + control.offsetV, origin->second + control.offsetH};
}

// --- Put ---

bool KittyGraphics::placeImage(int64_t width, int64_t height, const KittyGraphicsControl& control,
                               std::optional<uint32_t> imageId)
{
    // A missing image id fails without a reply, whereas the refusals below send an error first.
    // Width and height are the image's size in pixels.
    if (!imageId)
        return false;
    refreshActive();
    if (control.unicodePlaceholder != 0 && (control.parentImageId || control.parentPlacementId)) {
        sendError(control, "EINVAL: virtual placement cannot refer to a parent");
        return false;
    }
    auto parent = resolveParentChain(control);
    if (const auto* error = std::get_if<std::string>(&parent)) {
        sendError(control, *error);
        return false;
    }
    const auto* resolved = std::get_if<ParentResolution>(&parent);
    // Repeats the self-parent test with the imageId argument, since resolveParentChain compares
    // against control.imageId, which may be absent.
    if (control.parentImageId && control.parentPlacementId && control.placementId && *control.parentImageId == *imageId
        && *control.parentPlacementId == *control.placementId) {
        sendError(control, "EINVAL: placement cannot be its own parent");
        return false;
    }
    KittyGraphicsScreenState& store = state_.active();
    // A repeated client id replaces the earlier placement. Removing it before the count check
    // below means a replacement needs no free slot.
    if (control.placementId)
        removePlacementsMatching([&](const KittyPlacementRecord& p) {
            return p.imageId == *imageId && p.clientPlacementId == *control.placementId;
        });

    // The crop origin is clamped into the image, and a size that is absent or too large runs to
    // the edge: width 100 with cropX 30 and cropWidth 0 or 90 gives 70. An origin on the far edge
    // leaves 0 and is refused below.
    const int64_t sourceX = std::clamp<int64_t>(control.cropX, 0, width);
    const int64_t sourceY = std::clamp<int64_t>(control.cropY, 0, height);
    const int64_t sourceWidth = control.cropWidth >= 1 && control.cropWidth <= width - sourceX ? control.cropWidth
                                                                                               : width - sourceX;
    const int64_t sourceHeight = control.cropHeight >= 1 && control.cropHeight <= height - sourceY ? control.cropHeight
                                                                                                   : height - sourceY;
    if (sourceWidth <= 0 || sourceHeight <= 0) {
        sendError(control, "EINVAL: invalid source rectangle");
        return false;
    }

    std::optional<CellPixelSize> cell;
    if (const auto host = terminal_.delegate())
        cell = host->cellPixelSize(terminal_);
    int64_t pixelOffsetX = 0;
    int64_t pixelOffsetY = 0;
    if (cell) {
        // The offset stays inside the first cell: 25 on a cell 10 pixels wide becomes 9. With no
        // cell size known, it stays 0.
        pixelOffsetX = std::clamp<int64_t>(control.pixelOffsetX, 0, std::max<int64_t>(cell->width - 1, 0));
        pixelOffsetY = std::clamp<int64_t>(control.pixelOffsetY, 0, std::max<int64_t>(cell->height - 1, 0));
    }
    int64_t columns = 0;
    int64_t rows = 0;
    const auto ceilDiv = [](double a, double b) { return static_cast<int64_t>(std::ceil(a / b)); };
    if (control.columns >= 1 && control.rows >= 1) {
        columns = control.columns;
        rows = control.rows;
    } else if (!cell || cell->width <= 0 || cell->height <= 0) {
        // Pixels cannot be converted without a cell size, so a count that was not given becomes 1.
        columns = control.columns >= 1 ? control.columns : 1;
        rows = control.rows >= 1 ? control.rows : 1;
    } else {
        const double w = static_cast<double>(cell->width);
        const double h = static_cast<double>(cell->height);
        if (control.columns < 1 && control.rows < 1) {
            // The offset takes up room as well: 95 pixels plus an offset of 6 on cells 10 wide
            // need 11 columns.
            columns = std::max<int64_t>(1, ceilDiv(static_cast<double>(sourceWidth + pixelOffsetX), w));
            rows = std::max<int64_t>(1, ceilDiv(static_cast<double>(sourceHeight + pixelOffsetY), h));
        } else if (control.rows >= 1) {
            // Only rows are given, so columns follow from the aspect ratio. A 200 by 100 source in
            // 2 rows of 20 pixels has 40 pixels of height, scales to 80 wide and takes 8 columns
            // of 10.
            rows = control.rows;
            const double available = std::max(1.0, static_cast<double>(rows) * h - static_cast<double>(pixelOffsetY));
            const double scaled = std::max(
                1.0, std::ceil(static_cast<double>(sourceWidth) * available / static_cast<double>(sourceHeight)));
            columns = std::max<int64_t>(1, ceilDiv(scaled + static_cast<double>(pixelOffsetX), w));
        } else {
            // The same calculation the other way round: the 200 by 100 source in 4 columns of 10
            // pixels scales to 20 high, which is 1 row of 20.
            columns = control.columns;
            const double available = std::max(1.0,
                                              static_cast<double>(columns) * w - static_cast<double>(pixelOffsetX));
            const double scaled = std::max(
                1.0, std::ceil(static_cast<double>(sourceHeight) * available / static_cast<double>(sourceWidth)));
            rows = std::max<int64_t>(1, ceilDiv(scaled + static_cast<double>(pixelOffsetY), h));
        }
    }

    if (store.placementsByKey.size() >= maximumPlacementsPerScreen) {
        sendError(control, "ENOMEM: out of memory");
        return false;
    }
    uint32_t placementId = 0;
    if (control.placementId) {
        placementId = *control.placementId;
    } else {
        // The counter can wrap, so 0 and keys already taken are passed over. The anonymous flag in
        // the key keeps a generated 5 apart from a client's 5.
        do {
            placementId = store.nextPlacementId++;
        } while (placementId == 0 || store.placementsByKey.contains({*imageId, placementId, true}));
    }

    Buffer& b = terminal_.buffer();
    KittyPlacementRecord record;
    record.token = store.nextToken++;
    record.imageId = *imageId;
    // Zero marks the record as anonymous, and key() derives its flag from this.
    record.clientPlacementId = control.placementId.value_or(0);
    record.placementId = placementId;
    record.parentImageId = control.parentImageId;
    // The parent id comes from the resolution and not from the request, which may have named only
    // the image.
    if (resolved) {
        record.parentPlacementId = resolved->parent.placementId;
        record.parentPlacementIsAnonymous = resolved->parent.isAnonymous;
    }
    record.parentOffsetH = control.offsetH;
    record.parentOffsetV = control.offsetV;
    record.pixelOffsetX = pixelOffsetX;
    record.pixelOffsetY = pixelOffsetY;
    record.col = resolved ? resolved->col : b.x();
    // Adding the base turns the cursor's screen row into an absolute one: base 500 and y 3 give
    // 503.
    record.row = resolved ? resolved->row : b.yBase() + b.y();
    record.cols = columns;
    record.rows = rows;
    record.zIndex = control.zIndex;
    record.isVirtual = control.unicodePlaceholder != 0;
    record.isAlternateBuffer = terminal_.isAlternateBufferActive();
    record.sourceX = sourceX;
    record.sourceY = sourceY;
    record.sourceWidth = sourceWidth;
    record.sourceHeight = sourceHeight;
    record.insertionOrder = store.nextInsertionOrder++;
    store.placementsByKey[record.key()] = record;
    terminal_.hasKittyPlacements = true;
    bumpGeneration();

    // The new placement may show an animation that is not stopped, so the timer has to be
    // scheduled again.
    const auto image = store.imagesById.find(*imageId);
    if (image != store.imagesById.end() && image->second.animation
        && image->second.animation->playbackState != KittyGraphicsAnimation::PlaybackState::stopped)
        scheduleAnimationTimer();

    // The cursor moves to the image's last row, or to column 0 one line further if the image
    // reaches the right edge. On 80 columns, a start at 70 with 10 columns and 3 rows ends at 80,
    // so it takes 3 steps. Virtual and child placements leave the cursor alone.
    if (!record.isVirtual && !resolved && control.cursorPolicy != 1) {
        const int64_t end = record.col + columns;
        int64_t steps = rows - 1 + (end >= terminal_.cols() ? 1 : 0);
        // Caps the loop for huge row counts at the distance to the bottom margin plus one
        // screenful: y 5, margin 23 and 24 rows allow at most 42 steps.
        steps = std::min(steps, std::max<int64_t>(b.scrollBottom() - b.y(), 0) + terminal_.rows());
        for (int64_t i = 0; i < steps; ++i)
            terminal_.index();
        Buffer& after = terminal_.buffer();
        after.setX(end < terminal_.cols() ? end : 0);
        terminal_.markRowDirty(after.y());
    }
    terminal_.markScreenDirty();
    return true;
}

// --- Upkeep ---

void KittyGraphics::scrollPlacements(int64_t top, int64_t bottom, int64_t left, int64_t right, int64_t delta)
{
    // The bounds are inclusive and a negative delta moves content up. Children and virtual
    // placements are skipped; a child follows through its parent's origin.
    refreshActive();
    auto& placements = state_.active().placementsByKey;
    const int64_t lastColumn = terminal_.cols() - 1;
    std::set<KittyPlacementKey> doomed;
    bool changed = false;
    for (auto& [key, p] : placements) {
        if (p.isVirtual || p.hasParent())
            continue;
        // Only a placement lying wholly inside the region moves. Columns hanging over the
        // terminal's right edge are ignored in this test.
        if (p.row < top || p.lastRow() > bottom || p.col < left || std::min(p.lastColumn(), lastColumn) > right)
            continue;
        int64_t n = p.rows;
        const int64_t first = p.row + delta;
        // These count the rows pushed past each edge. With top 10 and delta -3, a record at row 11
        // with 4 rows and 80 source pixels starts at 8, so above is 2: 40 pixels are cut from the
        // top, leaving 2 rows at row 10.
        const int64_t above = std::max<int64_t>(top - first, 0);
        const int64_t below = first + n - 1 - bottom;
        if (above >= n || below >= n) {
            doomed.insert(key);
            continue;
        }
        int64_t sy = p.sourceY;
        int64_t sh = p.sourceHeight;
        int64_t row = first;
        if (above > 0) {
            const int64_t cut = sh * above / std::max<int64_t>(n, 1);
            sy += cut;
            sh -= cut;
            n -= above;
            row = top;
        }
        // A record that fitted the region can overrun only one edge per move, so this never adds
        // to a top cut. The source start stays as it is because the lost part is at the end.
        if (below > 0) {
            const int64_t cut = sh * below / std::max<int64_t>(n, 1);
            sh -= cut;
            n -= below;
        }
        p.row = row;
        p.rows = n;
        p.sourceY = sy;
        p.sourceHeight = sh;
        changed = true;
    }
    // The removal bumps the generation itself, so the explicit bump is needed only when records
    // merely moved.
    if (!doomed.empty()) {
        removePlacementsMatching([&](const KittyPlacementRecord& p) { return doomed.contains(p.key()); });
        removeOrphanedPlacements();
    } else if (changed) {
        bumpGeneration();
    }
}

void KittyGraphics::shiftPlacementsForTrimmedLine()
{
    // Absolute rows count from the oldest kept line, so dropping that line lowers each root
    // placement by one. Children need no change, since their origin follows the parent.
    refreshActive();
    bool moved = false;
    for (auto& [key, p] : state_.active().placementsByKey) {
        if (p.isVirtual || p.hasParent())
            continue;
        --p.row;
        moved = true;
    }
    // A placement survives while any row remains: row -2 with 3 rows still ends at 0, and the next
    // trim takes it to -1 and removes it.
    const auto removed = removePlacementsMatching(
        [](const KittyPlacementRecord& p) { return !p.isVirtual && !p.hasParent() && p.lastRow() < 0; });
    if (!removed.empty())
        removeOrphanedPlacements();
    else if (moved)
        bumpGeneration();
}

void KittyGraphics::clearAlternateScreen()
{
    // The override is set before the first refreshActive and reset before the second, so the
    // clean-up falls between them and later calls no longer see it. Images left without a
    // reference go along with the placements.
    forcedAlternate_ = true;
    refreshActive();
    removePlacementsMatching([](const KittyPlacementRecord& p) { return p.isAlternateBuffer; });
    collectUnreferencedImages();
    forcedAlternate_.reset();
    refreshActive();
    scheduleAnimationTimer();
}

void KittyGraphics::columnModeChanged()
{
    refreshActive();
    const Buffer& b = terminal_.buffer();
    // These are the first and last absolute rows of the live page, and touching them is enough for
    // removal. With base 100 and 24 rows, a placement on rows 98 to 101 goes and one ending at 99
    // stays.
    const int64_t lower = b.yBase();
    const int64_t upper = b.yBase() + terminal_.rows() - 1;
    removePlacementsMatching([&](const KittyPlacementRecord& p) {
        return !p.isVirtual && !p.hasParent() && p.row <= upper && p.lastRow() >= lower;
    });
    // Order matters: orphans exist only once their parents are gone, and their images can be
    // unreferenced only after that.
    removeOrphanedPlacements();
    collectUnreferencedImages();
}

} // namespace vorlith
