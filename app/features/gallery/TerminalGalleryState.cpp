/*
 * Keeps the gallery's list of images in step with the frames a program sends. handleFrame parses a
 * payload and dispatches it: lists rebuild the items, acks and rejects settle pending pastes, and
 * blobs gather in per-id transfers until a picture can be decoded. Pastes enter through addPending
 * and wait there for an answer. Observers are notified after a change to the items or the
 * connection, and a connection epoch, renewed on hello and reset, limits how long a paste consent
 * lasts.
 */
#include "app/features/gallery/TerminalGalleryState.h"

#include "common/Base64.h"

#include <algorithm>
#include <charconv>

namespace corvane {

namespace {

using TerminalGalleryProtocol::Operation;

// A decimal integer with an optional sign, as a number parser reads it.
std::optional<std::int64_t> integer(std::string_view text)
{
    // from_chars accepts a minus sign but not a plus, so the plus is removed first. Trailing text
    // such as `12x` and values that overflow are refused.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

bool TerminalGalleryItem::canDelete() const
{
    // A rejected item stays deletable although its rejection clears isMutable; a pending one is
    // not.
    return state.kind == State::Kind::rejected || (state.kind == State::Kind::ready && isMutable);
}

bool TerminalGalleryTransfer::add(std::size_t index, std::string piece)
{
    // A repeated index is refused rather than overwritten, and receiveBlob then abandons the whole
    // transfer.
    if (index >= total || pieces.contains(index))
        return false;
    if (std::any_of(piece.begin(), piece.end(),
                    [](char c) { return c == ';' || static_cast<unsigned char>(c) < 0x20; }))
        return false;
    pieces.emplace(index, std::move(piece));
    return true;
}

std::optional<std::string> TerminalGalleryTransfer::assembledData() const
{
    std::string text;
    text.reserve(pieceBytes());
    // Pieces are joined in index order, whatever order they arrived in, and decoded once as a
    // whole, so a cut may fall inside a group of four base64 characters.
    for (std::size_t i = 0; i < total; ++i) {
        const auto it = pieces.find(i);
        if (it == pieces.end())
            return std::nullopt;
        text += it->second;
    }
    return base64DecodeIgnoringUnknown(text);
}

std::size_t TerminalGalleryTransfer::pieceBytes() const
{
    std::size_t n = 0;
    for (const auto& [index, piece] : pieces)
        n += piece.size();
    return n;
}

void TerminalGalleryState::setPasteFailure(std::optional<TerminalGalleryPasteFailure> failure)
{
    if (pasteFailure_ == failure)
        return;
    pasteFailure_ = failure;
    changed.notify();
}

// The pointer leads into the item vector and must not be used after items are added, erased or
// replaced.
TerminalGalleryItem* TerminalGalleryState::firstItem(std::string_view id)
{
    const auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& item) { return item.id == id; });
    return it == items_.end() ? nullptr : &*it;
}

std::optional<TerminalGalleryItem> TerminalGalleryState::item(std::string_view id) const
{
    const auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& item) { return item.id == id; });
    if (it == items_.end())
        return std::nullopt;
    return *it;
}

void TerminalGalleryState::handleFrame(std::string_view payload)
{
    const auto frame = TerminalGalleryProtocol::parseFrame(payload);
    if (!frame)
        return;
    const auto& fields = frame->fields;
    // Cases that break share the notification at the end; those that return have either changed
    // nothing or left notifying to the method they call. Reading the first field is valid because
    // parseFrame yields at least one.
    switch (frame->operation) {
    case Operation::hello:
        // The new epoch voids an earlier paste consent, while items and open transfers are kept.
        connectionEpoch_ = Uuid::random();
        joined_ = true;
        pasteFailure_.reset();
        break;
    case Operation::bye: reset(); return;
    case Operation::list: applyList(*frame); return;
    case Operation::ack: acknowledge(fields); return;
    case Operation::reject: {
        TerminalGalleryItem* item = firstItem(fields.front());
        if (!item)
            return;
        // The item stays in the gallery with the reason, or an empty one when the frame gives
        // none.
        item->state = TerminalGalleryItem::State::rejected(fields.size() > 1 ? fields[1] : std::string());
        item->isMutable = false;
        break;
    }
    case Operation::remove: {
        const auto removed = std::erase_if(items_, [&](const auto& item) { return item.id == fields.front(); });
        if (removed == 0)
            return;
        break;
    }
    case Operation::blob: receiveBlob(fields); return;
    case Operation::drop:
    case Operation::deleteImage: return; // the application's own operations
    }
    changed.notify();
}

void TerminalGalleryState::applyList(const TerminalGalleryProtocol::Frame& frame)
{
    const auto listed = TerminalGalleryProtocol::parseList(frame);
    if (!listed)
        return;
    std::vector<TerminalGalleryItem> next;
    next.reserve(listed->size() + items_.size());
    for (const auto& image : *listed) {
        // List frames carry no pictures, so a known id keeps the one it has. A pending or rejected
        // item that is listed becomes ready.
        const TerminalGalleryItem* current = firstItem(image.id);
        next.push_back({image.id, image.name, image.isMutable, TerminalGalleryItem::State::ready(),
                        current ? current->image : nullptr});
    }
    // Unlisted ready items vanish, while unlisted pending and rejected ones follow the listed
    // ones. With ready a and b and pending p, a list of b and c gives b, c, p.
    for (const auto& item : items_) {
        if (item.state.kind == TerminalGalleryItem::State::Kind::ready)
            continue;
        const bool listedAlready = std::any_of(next.begin(), next.end(),
                                               [&](const auto& other) { return other.id == item.id; });
        if (!listedAlready)
            next.push_back(item);
    }
    items_ = std::move(next);
    changed.notify();
}

void TerminalGalleryState::acknowledge(const std::vector<std::string>& fields)
{
    const auto pasted = std::find_if(items_.begin(), items_.end(),
                                     [&](const auto& item) { return item.id == fields.front(); });
    if (pasted == items_.end() || pasted->state.kind != TerminalGalleryItem::State::Kind::pending)
        return;
    // The image is copied out first because erasing invalidates the iterator. The second field
    // names the item that takes over the picture; one that already has a picture keeps it, and
    // without such an item the copy is let go.
    const auto image = pasted->image;
    items_.erase(pasted);
    if (fields.size() > 1)
        if (TerminalGalleryItem* holder = firstItem(fields[1]); holder && !holder->image)
            holder->image = image;
    changed.notify();
}

std::size_t TerminalGalleryState::openTransferBytes() const
{
    std::size_t n = 0;
    for (const auto& [id, transfer] : transfers_)
        n += transfer.pieceBytes();
    return n;
}

void TerminalGalleryState::receiveBlob(const std::vector<std::string>& fields)
{
    if (fields.size() < 4 || !TerminalGalleryProtocol::isValidID(fields[0]))
        return;
    const auto& id = fields[0];
    const auto index = integer(fields[1]);
    const auto total = integer(fields[2]);
    if (!index || !total || *total < 1 || *total > 999)
        return;
    auto found = transfers_.find(id);
    if (found == transfers_.end()) {
        // At the limit new ids are ignored, but transfers already open can still go on.
        if (transfers_.size() >= maxOpenTransfers)
            return;
        found = transfers_.emplace(id, TerminalGalleryTransfer{id, static_cast<std::size_t>(*total), {}}).first;
    }
    auto& transfer = found->second;
    const auto& piece = fields[3];
    // Both limits count base64 text, not decoded bytes, and are tested before the piece is stored.
    // The open total already includes this transfer's earlier pieces.
    const bool fits = transfer.pieceBytes() + piece.size() <= maxTransferBytes
                      && openTransferBytes() + piece.size() <= maxOpenTransferBytes;
    // The first frame fixes the total, and one bad piece discards the transfer. The sign test must
    // precede the cast, which would turn -1 into a huge index.
    if (static_cast<std::size_t>(*total) != transfer.total || *index < 0 || !fits
        || !transfer.add(static_cast<std::size_t>(*index), piece)) {
        transfers_.erase(found);
        return;
    }
    if (!transfer.isComplete())
        return;
    const auto data = transfer.assembledData();
    // The data is taken out first, since erasing ends the life of `transfer`. Erasing before
    // decoding frees the slot even when no image results.
    transfers_.erase(found);
    // A complete transfer that yields no image is dropped with its frame.
    if (!data || data->size() > TerminalGalleryProtocol::maxImageBytes || !decodeImage)
        return;
    auto image = decodeImage(*data);
    if (!image)
        return;
    // A picture whose id matches no item is dropped.
    if (TerminalGalleryItem* item = firstItem(id)) {
        item->image = std::move(image);
        changed.notify();
    }
}

bool TerminalGalleryState::addPending(const std::string& id, TerminalGalleryImageRef image)
{
    // Pending and rejected items count towards the limit of 12 too.
    if (!joined_ || items_.size() >= TerminalGalleryProtocol::maxImages || firstItem(id))
        return false;
    items_.push_back({id, {}, false, TerminalGalleryItem::State::pending(), std::move(image)});
    changed.notify();
    return true;
}

void TerminalGalleryState::removePending(std::string_view id)
{
    const auto removed = std::erase_if(items_, [&](const auto& item) {
        // The state test spares a paste that has since been rejected or listed as ready.
        return item.id == id && item.state.kind == TerminalGalleryItem::State::Kind::pending;
    });
    if (removed > 0)
        changed.notify();
}

void TerminalGalleryState::reset()
{
    // The stored consent is not cleared, but it no longer matches the new epoch and so stops
    // counting.
    connectionEpoch_ = Uuid::random();
    joined_ = false;
    items_.clear();
    transfers_.clear();
    pasteFailure_.reset();
    changed.notify();
}

std::optional<bool> TerminalGalleryState::pasteConsent() const
{
    // No value means the question is still open for this connection, which differs from a recorded
    // refusal.
    if (pasteConsent_ && pasteConsent_->first == connectionEpoch_)
        return pasteConsent_->second;
    return std::nullopt;
}

void TerminalGalleryState::setPasteConsent(bool allowed) { pasteConsent_ = {connectionEpoch_, allowed}; }

} // namespace corvane
