#pragma once

#include "Vorlith/protocols/kitty/KittyGraphicsControl.h"
#include "Vorlith/protocols/kitty/KittyGraphicsStore.h"
#include "Vorlith/protocols/kitty/KittyImageDecoding.h"
#include "Vorlith/terminal/TerminalKittyGraphics.h"
#include "Vorlith/terminal/TerminalTimerQueue.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace vorlith {

class Terminal;

// The kitty graphics protocol of one terminal: the store of both screens, the commands that
// fill it, placement upkeep, animation and the render snapshot. Every call is made with the
// terminal's lock held (the animation timer takes it itself).
class KittyGraphics final : public TerminalKittyGraphics {
public:
    static constexpr int64_t maximumBodyBytes = 68'157'440;
    static constexpr int64_t maximumParentDepth = 8;
    // Placements of one screen; a put beyond it is refused like an image beyond the quota.
    static constexpr size_t maximumPlacementsPerScreen = 65'536;

    explicit KittyGraphics(Terminal& terminal);
    ~KittyGraphics() override;

    // TerminalKittyGraphics
    void handleApc(std::span<const uint8_t> body) override;
    void scrollPlacements(int64_t top, int64_t bottom, int64_t left, int64_t right, int64_t delta) override;
    void shiftPlacementsForTrimmedLine() override;
    void clearAlternateScreen() override;
    void columnModeChanged() override;
    void reset() override;
    void scheduleAnimationTimer() override;
    [[nodiscard]] KittyGraphicsRenderSnapshot renderSnapshot() override;
    void detach() noexcept override;

    [[nodiscard]] KittyGraphicsState& state() noexcept { return state_; }
    [[nodiscard]] KittyGraphicsScreenState& activeStore();
    // Monotonic uptime in nanoseconds; tests set their own.
    std::function<uint64_t()> uptimeClock;
    // The deadline of the pending animation tick, none when no tick is armed.
    [[nodiscard]] std::optional<uint64_t> animationDeadline() const noexcept { return animationDeadline_; }

    // --- Store ---
    uint64_t bumpGeneration();
    void updateHasPlacements();
    struct ResolvedId {
        uint32_t imageId = 0;
        std::optional<uint32_t> imageNumber;
        bool addressed = false;
    };
    ResolvedId resolveImageId(const KittyGraphicsControl& control);
    [[nodiscard]] std::optional<std::pair<uint32_t, KittyGraphicsImage>> findImage(const KittyGraphicsControl& control);
    KittyGraphicsImage* touchImage(uint32_t imageId);
    bool makeRoom(int64_t bytes, std::optional<uint32_t> protectedId);
    bool storeImage(std::vector<uint8_t> rgba, int64_t width, int64_t height, uint32_t imageId,
                    std::optional<uint32_t> imageNumber, bool transient);
    void deleteImage(uint32_t imageId);
    void removeImageNumbers(uint32_t imageId);
    void resetGraphics();

    // --- Commands and replies ---
    void execute(const KittyGraphicsControl& control, std::span<const uint8_t> payload);
    void sendError(const KittyGraphicsControl& control, const std::string& message);
    void sendOK(const KittyGraphicsControl& control, std::optional<uint32_t> imageId,
                std::optional<uint32_t> imageNumber, std::optional<uint32_t> placementId, uint32_t frame = 0);
    void deleteGraphics(const KittyGraphicsControl& control);
    void deleteUnplacedImages(const std::set<uint32_t>& ids);

    // --- Media: decoded pixels or an error text ---
    using LoadResult = std::variant<KittyDecodedImage, std::string>;
    LoadResult loadPayload(const KittyGraphicsControl& control, std::span<const uint8_t> payload);
    [[nodiscard]] bool isInTrustedTemporaryDirectory(const std::string& canonicalPath) const;

    // --- Placements: parent chains, removal, upkeep ---
    struct ParentResolution {
        KittyPlacementKey parent;
        int64_t row = 0;
        int64_t col = 0;
    };
    std::variant<std::monostate, ParentResolution, std::string> resolveParentChain(const KittyGraphicsControl& control);
    std::optional<std::pair<int64_t, int64_t>>
    placementOrigin(const KittyPlacementKey& key, std::map<KittyPlacementKey, std::pair<int64_t, int64_t>>& memo,
                    std::set<KittyPlacementKey>& visiting);
    std::set<KittyPlacementKey>
    removePlacementsMatching(const std::function<bool(const KittyPlacementRecord&)>& predicate);
    std::set<KittyPlacementKey> removePlacements(uint32_t imageId, std::optional<uint32_t> clientPlacementId);
    std::set<uint32_t> removeOrphanedPlacements();
    void collectUnreferencedImages();
    [[nodiscard]] std::set<uint32_t> referencedImageIds();
    // Hit tests; rows absolute, columns from 0.
    std::set<KittyPlacementKey> removePlacementsCoveringCell(int64_t x, int64_t y, std::optional<int64_t> z);
    std::set<KittyPlacementKey> removePlacementsCoveringColumn(int64_t x);
    std::set<KittyPlacementKey> removePlacementsCoveringRow(int64_t y);
    bool placeImage(int64_t width, int64_t height, const KittyGraphicsControl& control,
                    std::optional<uint32_t> imageId);

    // --- Animation ---
    void transmitFrame(const KittyGraphicsControl& control, std::span<const uint8_t> payload);
    void controlAnimation(const KittyGraphicsControl& control);
    void composeFrames(const KittyGraphicsControl& control);
    void deleteFrame(const KittyGraphicsControl& control, bool upperCase);
    // The pixels an image shows changed: the screen is drawn again where a placement shows it.
    void shownFrameChanged(uint32_t imageId);
    std::optional<uint64_t> advanceAnimations(uint64_t now);

private:
    void refreshActive();
    void transmit(const KittyGraphicsControl& control, std::span<const uint8_t> payload);
    void put(const KittyGraphicsControl& control);
    void query(const KittyGraphicsControl& control, std::span<const uint8_t> payload);
    LoadResult decodeDirect(const KittyGraphicsControl& control, std::span<const uint8_t> payload);
    LoadResult loadFile(const KittyGraphicsControl& control, std::span<const uint8_t> payload, bool temporary);
    LoadResult loadSharedMemory(const KittyGraphicsControl& control, std::span<const uint8_t> payload);
    std::optional<std::vector<uint8_t>> inflateIfNeeded(const KittyGraphicsControl& control,
                                                        std::vector<uint8_t> bytes);
    [[nodiscard]] int64_t decompressionCap(const KittyGraphicsControl& control) const;
    [[nodiscard]] int64_t storageLimit() const;
    void endRemoval(const std::vector<KittyPlacementRecord>& removed);
    void animationTick(uint64_t serial);

    Terminal& terminal_;
    KittyGraphicsState state_;
    std::optional<uint64_t> animationDeadline_;
    std::atomic<bool> detached_{false};
    // Set while a screen-switch hook works on the alternate store whatever the active buffer.
    std::optional<bool> forcedAlternate_;
    // Last: destroyed first, waiting for a running tick.
    TerminalTimerSlot animationTimer_;
};

// Source-over blending of one straight-alpha pixel onto another.
void kittyBlendPixel(const uint8_t* source, uint8_t* destination) noexcept;

} // namespace vorlith
