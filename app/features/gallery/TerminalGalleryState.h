#pragma once

#include "app/features/gallery/TerminalGalleryProtocol.h"
#include "common/Signal.h"
#include "common/Uuid.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// A decoded picture of the gallery. The platform layer that decodes images subclasses it;
// two images are the same when they are the same object.
class TerminalGalleryImage {
public:
    virtual ~TerminalGalleryImage() = default;
};
using TerminalGalleryImageRef = std::shared_ptr<const TerminalGalleryImage>;
// Decodes image file bytes; null when they are no image the platform reads.
using TerminalGalleryImageDecoder = std::function<TerminalGalleryImageRef(std::string_view bytes)>;

// Why an image could not be pasted into the gallery.
enum class TerminalGalleryPasteFailure {
    notJoined,
    unsupportedFormat,
    pasteboardTooLarge,
    imageTooLarge,
    thumbnailLimit,
    protocolEncodeFailed,
};

// One entry of the gallery column.
struct TerminalGalleryItem {
    struct State {
        enum class Kind { rejected, pending, ready };
        Kind kind = Kind::pending;
        std::string reason{}; // rejected only
        [[nodiscard]] static State rejected(std::string reason) { return {Kind::rejected, std::move(reason)}; }
        [[nodiscard]] static State pending() { return {Kind::pending, {}}; }
        [[nodiscard]] static State ready() { return {Kind::ready, {}}; }
        friend bool operator==(const State&, const State&) = default;
    };

    std::string id{};
    std::string name{};
    bool isMutable = false;
    State state{};
    TerminalGalleryImageRef image{};

    // Rejected, or ready and mutable.
    [[nodiscard]] bool canDelete() const;
    friend bool operator==(const TerminalGalleryItem&, const TerminalGalleryItem&) = default;
};

// The base64 pieces of one image received so far.
struct TerminalGalleryTransfer {
    std::string nonce{};
    std::size_t total = 0;
    std::map<std::size_t, std::string> pieces{};

    // False (and nothing added) for an index outside the total, a repeated index, or a piece
    // with ';' or a control byte.
    bool add(std::size_t index, std::string piece);
    [[nodiscard]] bool isComplete() const { return pieces.size() == total; }
    // The pieces in order, decoded as base64 skipping characters outside the alphabet.
    [[nodiscard]] std::optional<std::string> assembledData() const;
    [[nodiscard]] std::size_t pieceBytes() const;
    friend bool operator==(const TerminalGalleryTransfer&, const TerminalGalleryTransfer&) = default;
};

// The image gallery of one tab: whether a program joined, the entries with their states,
// the last paste failure, the connection epoch and the images being received. Every frame the
// program writes goes through handleFrame; malformed ones change nothing. `changed` is
// announced after every change. Main thread only.
class TerminalGalleryState {
public:
    // Bounds on what a program may have open at once: untrusted output cannot hold more.
    static constexpr std::size_t maxOpenTransfers = TerminalGalleryProtocol::maxImages;
    // The base64 text of the largest image.
    static constexpr std::size_t maxTransferBytes = (TerminalGalleryProtocol::maxImageBytes + 2) / 3 * 4;
    static constexpr std::size_t maxOpenTransferBytes = 32 * 1024 * 1024;

    TerminalGalleryState() = default;
    TerminalGalleryState(const TerminalGalleryState&) = delete;
    TerminalGalleryState& operator=(const TerminalGalleryState&) = delete;

    Signal<> changed;
    // Decodes received images; without one no received image is shown.
    TerminalGalleryImageDecoder decodeImage{};

    [[nodiscard]] bool joined() const { return joined_; }
    [[nodiscard]] const std::vector<TerminalGalleryItem>& items() const { return items_; }
    [[nodiscard]] const std::optional<TerminalGalleryPasteFailure>& pasteFailure() const { return pasteFailure_; }
    void setPasteFailure(std::optional<TerminalGalleryPasteFailure> failure);
    [[nodiscard]] const Uuid& connectionEpoch() const { return connectionEpoch_; }
    [[nodiscard]] const std::map<std::string, TerminalGalleryTransfer, std::less<>>& transfers() const
    {
        return transfers_;
    }
    [[nodiscard]] bool isColumnVisible() const { return joined_ && !items_.empty(); }

    // Applies the payload of one incoming sequence.
    void handleFrame(std::string_view payload);
    // Appends a pending entry for a pasted image; false while not joined, with 12 entries, or
    // when the id is taken.
    bool addPending(const std::string& id, TerminalGalleryImageRef image);
    void removePending(std::string_view id);
    [[nodiscard]] std::optional<TerminalGalleryItem> item(std::string_view id) const;
    // Forgets the program: not joined, no entries, no transfers, a new epoch.
    void reset();

    // Whether the user let images go to the program of the current connection: none until asked.
    [[nodiscard]] std::optional<bool> pasteConsent() const;
    void setPasteConsent(bool allowed);

private:
    void receiveBlob(const std::vector<std::string>& fields);
    void acknowledge(const std::vector<std::string>& fields);
    void applyList(const TerminalGalleryProtocol::Frame& frame);
    [[nodiscard]] TerminalGalleryItem* firstItem(std::string_view id);
    [[nodiscard]] std::size_t openTransferBytes() const;

    bool joined_ = false;
    std::vector<TerminalGalleryItem> items_{};
    std::optional<TerminalGalleryPasteFailure> pasteFailure_{};
    Uuid connectionEpoch_ = Uuid::random();
    std::map<std::string, TerminalGalleryTransfer, std::less<>> transfers_{};
    std::optional<std::pair<Uuid, bool>> pasteConsent_{};
};

} // namespace corvane
