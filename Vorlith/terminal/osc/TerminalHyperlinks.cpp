/*
 * Gives the cells printed under an OSC 8 link a 16-bit payload code and takes the code back once
 * no cell carries it. handleHyperlink only replaces activeHyperlink; currentPayloadAtom later
 * moves it from pending to resolved or unavailable, so a link is worked out once and not for each
 * cell. PayloadState ties the steps together: held has a bit for each registered code, count is
 * the number of set bits, and the link cache may name held codes only. Collection therefore clears
 * bits and cache slots first and releases the codes in the shared atom table last.
 */
#include "Vorlith/terminal/Terminal.h"

#include <bit>

// OSC 8: the open link is kept as text until the first cell is printed under it; then it
// becomes a payload atom, found again through a small direct-mapped cache of recent links.

namespace vorlith {

namespace {

// hyperlinkBucket must stay below this, because its result indexes both cache vectors without a
// check.
constexpr int64_t linkCacheSlots = 1024;
// While this countdown runs, a link that finds no room is refused without another scan of both
// buffers.
constexpr int64_t linksRefusedAfterFailedCollect = 256;

bool isHeld(const PayloadState& p, uint16_t code) noexcept { return (p.held[code >> 6] >> (code & 63)) & 1; }

// Counts a code only when its bit was clear, so registering the same code again leaves count equal
// to the number of set bits.
void markHeld(PayloadState& p, uint16_t code) noexcept
{
    uint64_t& word = p.held[code >> 6];
    const uint64_t bit = uint64_t{1} << (code & 63);
    if ((word & bit) == 0) {
        word |= bit;
        ++p.count;
    }
}

} // namespace

void Terminal::handleHyperlink(std::span<const uint8_t> payload)
{
    // Switching the option off also ends a link that is already open.
    if (!_options.enableOsc8Hyperlinks) {
        activeHyperlink.reset();
        return;
    }
    if (payload.size() == 1 && payload[0] == ';') { // OSC 8 ; ; closes the link
        activeHyperlink.reset();
        return;
    }
    ActiveHyperlink link;
    link.kind = ActiveHyperlink::Kind::pending;
    link.pendingPayload = osc::utf8Text(payload).value_or(std::string());
    activeHyperlink = std::move(link);
}

std::optional<TinyAtom> Terminal::currentPayloadAtom()
{
    if (!activeHyperlink || activeHyperlink->kind == ActiveHyperlink::Kind::unavailable)
        return std::nullopt;
    if (activeHyperlink->kind == ActiveHyperlink::Kind::resolved)
        return TinyAtom{activeHyperlink->atom};

    PayloadState& p = *payloads;
    const std::string text = activeHyperlink->pendingPayload;
    const auto slot = static_cast<size_t>(hyperlinkBucket(text));
    // Different links can share a slot, so the whole text is compared; code 0 marks an empty slot.
    if (!p.linkCodes.empty() && p.linkCodes[slot] != 0 && p.linkPayloads[slot] == text) {
        activeHyperlink = ActiveHyperlink{ActiveHyperlink::Kind::resolved, {}, p.linkCodes[slot]};
        return TinyAtom{p.linkCodes[slot]};
    }

    // Allocates the cache with the first resolved link. A link displaced from its slot stays held
    // until a collection finds it unused.
    const auto resolve = [&](TinyAtom atom) {
        if (p.linkCodes.empty()) {
            p.linkCodes.assign(linkCacheSlots, 0);
            p.linkPayloads.assign(linkCacheSlots, std::nullopt);
        }
        p.linkCodes[slot] = atom.code;
        p.linkPayloads[slot] = text;
        activeHyperlink = ActiveHyperlink{ActiveHyperlink::Kind::resolved, {}, atom.code};
        return atom;
    };

    // Collecting at a moving threshold keeps scans rare: with 3000 codes left the next one comes
    // at 6000, with 100 left at 1024.
    if (p.count >= p.collectAtCount)
        collectHyperlinkPayloads();
    if (const auto atom = registerLinkPayload(text))
        return resolve(*atom);
    if (p.linksUntilCollectRetry > 0) {
        --p.linksUntilCollectRetry;
        activeHyperlink = ActiveHyperlink{ActiveHyperlink::Kind::unavailable, {}, 0};
        return std::nullopt;
    }
    // Registration has just failed, so unused codes are freed and it is tried once more before the
    // link is given up.
    collectHyperlinkPayloads();
    if (const auto atom = registerLinkPayload(text))
        return resolve(*atom);
    p.linksUntilCollectRetry = linksRefusedAfterFailedCollect;
    activeHyperlink = ActiveHyperlink{ActiveHyperlink::Kind::unavailable, {}, 0};
    return std::nullopt;
}

std::optional<TinyAtom> Terminal::registerLinkPayload(const std::string& text)
{
    return registerPayload(std::any(text));
}

std::optional<TinyAtom> Terminal::registerPayload(std::any value)
{
    if (payloads->count >= maximumHeldPayloadAtoms)
        return std::nullopt;
    const auto atom = TinyAtom::registerValue(std::move(value));
    if (atom)
        markHeld(*payloads, atom->code);
    return atom;
}

// Forgets the held codes missing from inUse and returns them still unreleased; the caller has to
// release them in the atom table.
std::vector<uint16_t> Terminal::dropUnusedPayloads(const std::vector<uint64_t>& inUse)
{
    PayloadState& p = *payloads;
    std::vector<uint16_t> dropped;
    for (size_t word = 0; word < p.held.size(); ++word) {
        const uint64_t used = word < inUse.size() ? inUse[word] : 0;
        uint64_t unused = p.held[word] & ~used;
        if (unused == 0)
            continue;
        p.held[word] &= used;
        p.count -= std::popcount(unused);
        // Each round clears the lowest set bit: bits 1 and 3 of word 2 give codes 129 and 131.
        for (; unused != 0; unused &= unused - 1)
            dropped.push_back(static_cast<uint16_t>(word * 64 + static_cast<size_t>(std::countr_zero(unused))));
    }
    // A slot left with a dropped code would later hand out a code that may by then stand for
    // another value.
    for (size_t slot = 0; slot < p.linkCodes.size(); ++slot) {
        if (p.linkCodes[slot] != 0 && !isHeld(p, p.linkCodes[slot])) {
            p.linkCodes[slot] = 0;
            p.linkPayloads[slot].reset();
        }
    }
    return dropped;
}

void Terminal::collectHyperlinkPayloads()
{
    PayloadState& p = *payloads;
    if (p.count == 0)
        return;
    std::vector<uint64_t> inUse(p.held.size(), 0);
    const auto use = [&](uint16_t code) {
        if (code != 0)
            inUse[code >> 6] |= uint64_t{1} << (code & 63);
    };
    // The open link may have no cell on screen yet, so the scan below could miss its code.
    if (activeHyperlink && activeHyperlink->kind == ActiveHyperlink::Kind::resolved)
        use(activeHyperlink->atom);
    for (Buffer* b : {normalBuffer.get(), altBuffer.get()}) {
        CircularBufferLineList& lines = b->lines();
        for (int64_t row = 0; row < lines.count(); ++row) {
            const BufferLinePtr& line = lines.peek(row);
            if (!line)
                continue;
            for (int64_t col = 0; col < line->count(); ++col)
                use(line->packedCell(col).payload());
        }
    }
    const std::vector<uint16_t> dropped = dropUnusedPayloads(inUse);
    if (!dropped.empty())
        TinyAtom::table().withLock([&](TinyAtom::State& state) { TinyAtom::release(state, dropped); });
    p.collectAtCount = std::max<int64_t>(2 * p.count, 1024);
}

} // namespace vorlith
