#include "Vorlith/terminal/Terminal.h"

#include "Vorlith/unicode/GraphemeSegmenter.h"
#include "Vorlith/unicode/UnicodeProperties.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Printing text: an ASCII fast path, batches of stand-alone scalars, and the per-character
// path with character sets, widths and grapheme joining into the previous cell.

namespace vorlith {

namespace UP = UnicodeProperties;
namespace GP = UnicodeProperties::GraphemeProperty;

namespace {

enum class JoinDecision : uint8_t { breakCluster = 0, join = 1, tentative = 2 };

bool isPrintableAscii(uint8_t b) noexcept { return b >= 0x20 && b <= 0x7E; }

uint64_t load64(const uint8_t* p) noexcept
{
    uint64_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

uint32_t load32(const uint8_t* p) noexcept
{
    uint32_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Whether all eight bytes of w are printable ASCII. With the high bits cleared no byte
// carries into the next: adding 0x60 sets the high bit from 0x20 on, adding 1 from 0x7F on.
bool allPrintableAscii(uint64_t w) noexcept
{
    const uint64_t low = w & 0x7F7F7F7F7F7F7F7Full;
    const uint64_t fromSpace = low + 0x6060606060606060ull;
    const uint64_t fromDelete = low + 0x0101010101010101ull;
    return ((w | ~fromSpace | fromDelete) & 0x8080808080808080ull) == 0;
}

// Whether a run of 1 to 16 bytes is all printable ASCII: two overlapping loads cover it,
// so the answer needs no loop whose exit depends on the length.
bool shortRunIsPrintableAscii(const uint8_t* bytes, int64_t count) noexcept
{
    uint64_t first = 0;
    uint64_t last = 0;
    if (count >= 8) {
        first = load64(bytes);
        last = load64(bytes + count - 8);
    } else if (count >= 4) {
        constexpr uint64_t fill = 0x4141414100000000ull; // printable filler for the unread half
        first = load32(bytes) | fill;
        last = load32(bytes + count - 4) | fill;
    } else {
        first = bytes[0] | uint64_t{bytes[count / 2]} << 8 | uint64_t{bytes[count - 1]} << 16 | 0x4141414141000000ull;
        last = first;
    }
    return allPrintableAscii(first) && allPrintableAscii(last);
}

// Length of the leading run of printable ASCII: eight bytes singly, then sixteen at a time.
int64_t printableAsciiPrefix(const uint8_t* bytes, int64_t count) noexcept
{
    if (count > 0 && count <= 16 && shortRunIsPrintableAscii(bytes, count))
        return count;
    int64_t run = 0;
    const int64_t singly = std::min<int64_t>(count, 8);
    while (run < singly && isPrintableAscii(bytes[run]))
        ++run;
    if (run < singly)
        return run;
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi8(0x20);
    const __m128i above = _mm_set1_epi8(0x7E);
    for (; run + 16 <= count; run += 16) {
        // Signed compares: bytes 0x80 and up are negative, so they fail the first test.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + run));
        const __m128i bad = _mm_or_si128(_mm_cmplt_epi8(v, below), _mm_cmpgt_epi8(v, above));
        if (const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(bad)); m != 0)
            return run + __builtin_ctz(m);
    }
#endif
    while (run < count && isPrintableAscii(bytes[run]))
        ++run;
    return run;
}

// A scalar with this grapheme property starts a new cluster after any scalar that has
// property 0 or is a Hangul syllable (and is printable and not a regional indicator or
// emoji modifier): no marks, joiners, prepends or controls, and no Hangul pair of them joins.
bool standsAloneAfterAny(uint8_t property) noexcept
{
    return property == 0 || property == GP::hangulLV || property == GP::hangulLVT;
}

// Width of a scalar; -1 when it is not printable.
int64_t scalarWidth(uint32_t c, RegionalIndicatorWidth regionalIndicatorWidth) noexcept
{
    if (c >= 0x20 && c <= 0x7E)
        return 1;
    switch (UP::widthClass(c)) {
    case UP::WidthClass::notPrintable: return -1;
    case UP::WidthClass::zeroWidth: return 0;
    case UP::WidthClass::single: return 1;
    case UP::WidthClass::wide:
        return regionalIndicatorWidth == RegionalIndicatorWidth::narrow && UP::isRegionalIndicator(c) ? 1 : 2;
    }
    return -1;
}

// Whether scalar s (property p, width w) continues the cluster that ends with q.
JoinDecision graphemeJoinDecision(std::optional<uint32_t> previous, uint32_t s, uint8_t p, int64_t w)
{
    if (!previous)
        return JoinDecision::breakCluster;
    const uint32_t q = *previous;
    if (UP::isEmojiModifier(s))
        return UP::isEmojiModifierBase(q) ? JoinDecision::join : JoinDecision::breakCluster;
    const uint8_t e = UP::graphemeProperty(q);
    if (p == 0 && e == 0 && w > 0)
        return UP::isRegionalIndicator(s) && UP::isRegionalIndicator(q) ? JoinDecision::tentative
                                                                        : JoinDecision::breakCluster;
    if ((e & GP::kindMask) == GP::control || (p & GP::kindMask) == GP::control)
        return JoinDecision::breakCluster;
    if ((e & GP::prepend) || (p & (GP::extend | GP::spacingMark)))
        return JoinDecision::join;
    if (UP::isHangulKind(p & GP::kindMask))
        return UP::hangulPairJoins(e & GP::kindMask, p & GP::kindMask) ? JoinDecision::join
                                                                       : JoinDecision::breakCluster;
    if (UP::isZeroWidthJoiner(q))
        return JoinDecision::tentative;
    if (UP::isRegionalIndicator(s))
        return UP::isRegionalIndicator(q) ? JoinDecision::tentative : JoinDecision::breakCluster;
    if ((p & GP::incbMask) == GP::incbConsonant)
        return (e & GP::incbLinker) ? JoinDecision::tentative : JoinDecision::breakCluster;
    return w == 0 ? JoinDecision::tentative : JoinDecision::breakCluster;
}

// Decodes one complete, valid scalar at bytes[pos]; its length, or 0.
int64_t decodeAt(const uint8_t* bytes, int64_t pos, int64_t end, uint32_t& scalar)
{
    char32_t c = 0;
    const auto n = decodeUtf8(
        std::string_view(reinterpret_cast<const char*>(bytes + pos), static_cast<size_t>(end - pos)), c);
    scalar = static_cast<uint32_t>(c);
    return static_cast<int64_t>(n);
}

// The scalar of the three bytes at p when they are a lead of E1-EC or EE-EF (every
// well-formed sequence of those is a scalar) and two continuation bytes; false otherwise.
bool decodeThreeByte(const uint8_t* p, uint32_t& scalar) noexcept
{
    if ((p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80)
        return false;
    scalar = (uint32_t{p[0] & 0x0Fu} << 12) | (uint32_t{p[1] & 0x3Fu} << 6) | (p[2] & 0x3Fu);
    return true;
}

} // namespace

bool Terminal::widensWithinRow(const Buffer& b, int64_t column) const noexcept
{
    const int64_t right = modes.marginMode ? b.marginRight() : _cols - 1;
    return column >= 0 && column + 1 <= right && column + 1 < _cols;
}

// The scalars of a cell's character plus s when they form one cluster, by the conditional
// join rules (single cluster, or an Indic conjunct continuing); false otherwise.
bool Terminal::conditionalJoin(PackedCell previous, const CellArena& arena, uint32_t s,
                               std::vector<uint32_t>& scalars) const
{
    arena.scalarsAppending(previous, s, scalars);
    // Short clusters are checked from the stack, longer ones from the heap.
    std::array<char32_t, 32> shortText;
    std::vector<char32_t> longText;
    std::span<char32_t> text;
    if (scalars.size() <= shortText.size()) {
        text = std::span<char32_t>(shortText.data(), scalars.size());
    } else {
        longText.resize(scalars.size());
        text = longText;
    }
    std::copy(scalars.begin(), scalars.end(), text.begin());
    if (GraphemeSegmenter::isSingleCluster(text))
        return true;
    const uint8_t incb = UP::graphemeProperty(s) & GP::incbMask;
    if (incb == GP::incbLinker || incb == GP::incbExtend)
        return GraphemeSegmenter::countClusters(text.first(text.size() - 1)) > 1;
    if (incb == GP::incbConsonant) {
        bool sawLinker = false;
        for (size_t i = scalars.size() - 1; i-- > 0;) {
            const uint8_t cls = UP::graphemeProperty(scalars[i]) & GP::incbMask;
            if (cls == GP::incbExtend)
                continue;
            if (cls == GP::incbLinker) {
                sawLinker = true;
                continue;
            }
            if (cls == GP::incbConsonant && sawLinker)
                return true;
            break;
        }
    }
    return false;
}

std::optional<Terminal::CellLocation> Terminal::previousCell(Buffer& b)
{
    if (b.x() == 0)
        return std::nullopt;
    const int64_t row = b.yBase() + b.y();
    BufferLine& line = b.ensureLine(row);
    int64_t column = std::min(b.x() - 1, line.count() - 1);
    while (column > 0 && line.packedCell(column).widthState() >= PackedCell::spacerTail)
        --column;
    if (column < 0)
        return std::nullopt;
    return CellLocation{row, column};
}

std::optional<uint32_t> Terminal::previousScalar(Buffer& b, std::optional<uint32_t>& lastScalar)
{
    if (lastScalar)
        return lastScalar;
    const auto location = previousCell(b);
    if (!location)
        return std::nullopt;
    const PackedCell cell = b.ensureLine(location->row).packedCell(location->column);
    if (cell.kind() == PackedCell::codePoint) {
        if (cell.value() != 0)
            lastScalar = cell.value();
    } else if (cell.kind() == PackedCell::grapheme) {
        if (const auto* cluster = b.cellArena()->grapheme(cell.value());
            cluster && !cluster->empty() && cluster->front() != 0)
            lastScalar = cluster->back();
    }
    return lastScalar;
}

void Terminal::print(const uint8_t* bytes, int64_t count, Buffer& b)
{
    if (count <= 0 && readingBuffer.putbackBuffer.empty())
        return;
    std::optional<uint32_t> lastScalar;
    if (!charset && readingBuffer.putbackBuffer.empty() && count > 0) {
        const int64_t run = printableAsciiPrefix(bytes, count);
        if (run > 0) {
            const int64_t row = b.y();
            const int64_t disp = b.yDisp();
            markRowDirty(row);
            const int64_t written = b.bulkInsertASCII(bytes, run, curStyleID, currentPayload());
            if (b.y() != row || b.yDisp() != disp) // the same mark again changes nothing
                markRowDirty(b.y());
            if (written == count)
                return;
            bytes += written;
            count -= written;
            if (written > 0)
                lastScalar = uint32_t{'A'};
        }
    }
    printUnicode(bytes, count, b, lastScalar);
}

void Terminal::printUnicode(const uint8_t* input, int64_t inputCount, Buffer& b, std::optional<uint32_t> lastScalar)
{
    // Bytes cut off at the end of the previous run come first.
    std::vector<uint8_t> joined;
    const uint8_t* bytes = input;
    int64_t end = inputCount;
    if (!readingBuffer.putbackBuffer.empty()) {
        joined = readingBuffer.putbackBuffer;
        joined.insert(joined.end(), input, input + inputCount);
        bytes = joined.data();
        end = static_cast<int64_t>(joined.size());
    }
    const uint16_t payload = currentPayload();
    bool batchingAllowed = true;
    int64_t pos = 0;
    markRowDirty(b.y());

    while (pos < end) {
        if (batchingAllowed && !modes.bulkInsertBlocked()
            && tryBatch(b, bytes, pos, end, payload, lastScalar, batchingAllowed))
            continue;

        const uint8_t lead = bytes[pos++];
        const uint8_t cls = utf8LeadClasses[lead];
        uint32_t scalar = lead;
        bool valid = false;
        if (cls != utf8Ascii && cls != utf8Invalid) {
            const int64_t n = cls & 0x0F;
            if (end - pos < n - 1) {
                readingBuffer.putbackBuffer.assign(bytes + pos - 1, bytes + end);
                markRowDirty(b.y());
                return;
            }
            valid = decodeAt(bytes, pos - 1, pos - 1 + n, scalar) == n;
            pos += n - 1;
            if (!valid)
                scalar = lead;
        }

        if (!valid) {
            printSingleByte(b, lead, payload, lastScalar);
            continue;
        }
        printScalar(b, scalar, payload, lastScalar);
    }
    markRowDirty(b.y());
    readingBuffer.putbackBuffer.clear();
}

void Terminal::printScalar(Buffer& b, uint32_t scalar, uint16_t payload, std::optional<uint32_t>& lastScalar)
{
    const int64_t width = scalarWidth(scalar, _options.regionalIndicatorWidth);
    if (width < 0)
        return;
    const uint8_t property = UP::graphemeProperty(scalar);
    const JoinDecision decision = graphemeJoinDecision(previousScalar(b, lastScalar), scalar, property, width);
    if (decision != JoinDecision::breakCluster
        && joinIntoPreviousCell(b, scalar, property, width, decision == JoinDecision::tentative, lastScalar))
        return;
    if (width == 0)
        return;
    // A dropped character is not the one before the cursor: the next join reads the buffer.
    lastScalar = printCodePoint(b, scalar, width, payload) ? std::optional<uint32_t>(scalar) : std::nullopt;
}

// A byte that is ASCII or cannot start a valid sequence: character-set translation, or the
// Latin-1 character of its value when that is printable.
void Terminal::printSingleByte(Buffer& b, uint8_t byte, uint16_t payload, std::optional<uint32_t>& lastScalar)
{
    if (byte < 0x7F && charset && !charset->empty()) {
        if (const auto found = charset->find(byte); found != charset->end()) {
            printMapped(b, found->second, payload, lastScalar);
            return;
        }
    }
    if (isPrintableAscii(byte)) {
        printCodePoint(b, byte, 1, payload);
        lastScalar = byte;
        return;
    }
    const auto widthClass = UP::widthClass(byte);
    if (widthClass == UP::WidthClass::single || widthClass == UP::WidthClass::wide) {
        const bool written = printCodePoint(b, byte, widthClass == UP::WidthClass::wide ? 2 : 1, payload);
        lastScalar = written ? std::optional<uint32_t>(byte) : std::nullopt;
    }
}

// A translated character is always one column wide.
void Terminal::printMapped(Buffer& b, const std::string& text, uint16_t payload, std::optional<uint32_t>& lastScalar)
{
    std::vector<uint32_t> scalars;
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    const auto size = static_cast<int64_t>(text.size());
    for (int64_t i = 0; i < size;) {
        uint32_t s = 0;
        const int64_t n = decodeAt(data, i, size, s);
        if (n == 0)
            break;
        scalars.push_back(s);
        i += n;
    }
    if (scalars.empty())
        return;
    const Attribute& attribute = cellArena->attribute(curStyleID);
    const auto cell = cellArena->packCharacter(attribute, scalars, PackedCell::narrow, payload, 0, false);
    if (!cell)
        return;
    b.printCell(*cell);
    lastScalar = scalars.back();
}

bool Terminal::printCodePoint(Buffer& b, uint32_t scalar, int64_t width, uint16_t payload)
{
    return b.printCell(PackedCell::make(PackedCell::codePoint, scalar, curStyleID,
                                        width == 2 ? PackedCell::wide : PackedCell::narrow, false, payload, 0));
}

namespace {

// Equality of two short byte strings (n of 1 to 32) a word at a time.
bool sameShortBytes(const uint8_t* a, const uint8_t* b, int64_t n) noexcept
{
    if (n >= 8) {
        for (int64_t i = 0; i + 8 <= n; i += 8)
            if (load64(a + i) != load64(b + i))
                return false;
        return load64(a + n - 8) == load64(b + n - 8);
    }
    if (n >= 4)
        return load32(a) == load32(b) && load32(a + n - 4) == load32(b + n - 4);
    for (int64_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

} // namespace

size_t Terminal::clusterCacheSlot(const uint8_t* bytes, int64_t length) noexcept
{
    uint64_t h = static_cast<uint64_t>(length);
    if (length >= 8) {
        for (int64_t i = 0; i + 8 <= length; i += 8)
            h = (h ^ load64(bytes + i)) * 0x9E3779B97F4A7C15ull;
        h = (h ^ load64(bytes + length - 8)) * 0x9E3779B97F4A7C15ull;
    } else if (length >= 4) {
        h = (h ^ load32(bytes) ^ (uint64_t{load32(bytes + length - 4)} << 32)) * 0x9E3779B97F4A7C15ull;
    } else {
        for (int64_t i = 0; i < length; ++i)
            h = (h ^ bytes[i]) * 0x9E3779B97F4A7C15ull;
    }
    h ^= h >> 32;
    h *= 0xBF58476D1CE4E5B9ull;
    return static_cast<size_t>(h >> 40) & (clusterCacheSize - 1);
}

const Terminal::ClusterCacheEntry* Terminal::findCachedCluster(const uint8_t* bytes, int64_t length) const noexcept
{
    if (!clusterCache)
        return nullptr;
    const ClusterCacheEntry& entry = (*clusterCache)[clusterCacheSlot(bytes, length)];
    if (entry.length != length || entry.regionalIndicatorWidth != _options.regionalIndicatorWidth
        || !sameShortBytes(entry.bytes.data(), bytes, length))
        return nullptr;
    return &entry;
}

int64_t Terminal::printAndCacheCluster(Buffer& b, const uint8_t* bytes, int64_t start, int64_t end, uint16_t payload,
                                       std::optional<uint32_t>& lastScalar)
{
    const int64_t column = b.x();
    const int64_t row = b.y();
    const int64_t base = b.yBase();
    std::array<uint32_t, ClusterCacheEntry::maximumBytes> scalars;
    size_t count = 0;
    int64_t firstWidth = 0;
    for (int64_t at = start; at < end;) {
        uint32_t s = 0;
        const int64_t length = decodeAt(bytes, at, end, s);
        if (length == 0)
            return at; // not reached: the batch decoded these bytes
        if (count == 0)
            firstWidth = scalarWidth(s, _options.regionalIndicatorWidth);
        scalars[count++] = s;
        printScalar(b, s, payload, lastScalar);
        at += length;
    }

    // Only a cell made in place, one column or more from the right edge, comes out the same
    // wherever the cluster is printed next: widening at the edge wraps or fails.
    if (!widensWithinRow(b, column) || b.y() != row || b.yBase() != base || b.cellArena().get() != cellArena.get())
        return end;
    const PackedCell cell = b.ensureLine(base + row).packedCell(column);
    if (cell.kind() != PackedCell::grapheme || cell.widthState() > PackedCell::wide)
        return end;
    const int64_t width = cell.isWide() ? 2 : 1;
    if (b.x() != column + width || (width != firstWidth && !(firstWidth == 1 && width == 2)))
        return end;
    // Every scalar joined: none was dropped or discarded.
    const auto* cluster = cellArena->grapheme(cell.value());
    if (!cluster || !std::equal(cluster->begin(), cluster->end(), scalars.begin(), scalars.begin() + count))
        return end;
    if (!clusterCache)
        clusterCache = std::make_unique<std::array<ClusterCacheEntry, clusterCacheSize>>();
    ClusterCacheEntry& entry = (*clusterCache)[clusterCacheSlot(bytes + start, end - start)];
    std::memcpy(entry.bytes.data(), bytes + start, static_cast<size_t>(end - start));
    entry.length = static_cast<uint8_t>(end - start);
    entry.regionalIndicatorWidth = _options.regionalIndicatorWidth;
    entry.character = static_cast<uint32_t>(cell.rawValue & (PackedCell::kindMask | PackedCell::valueMask))
                      | (width == 2 ? Buffer::bulkTwoColumns : 0) | (width != firstWidth ? clusterWidens : 0);
    entry.lastScalar = scalars[count - 1];
    return end;
}

// A batch is a run of cells for Buffer::bulkInsertCells: stand-alone scalars, and clusters
// the per-character path has already made into one cell. It runs in three steps:
// collectBatch (decode and segment), writeBatch (bulk insert), then the cluster that ended
// the batch uncached goes through printAndCacheCluster so the next batch finds it.
//
// Preconditions of every step, checked by printUnicode when it picks the batch path:
// neither insert mode nor character protection (modes.bulkInsertBlocked()), and the
// buffer has not refused a bulk write earlier in this run (batchingAllowed).
bool Terminal::tryBatch(Buffer& b, const uint8_t* bytes, int64_t& pos, int64_t end, uint16_t payload,
                        std::optional<uint32_t>& lastScalar, bool& batchingAllowed)
{
    PrintBatch batch;
    collectBatch(b, bytes, pos, end, lastScalar, batch);
    bool wrote = false;
    const bool stopped = writeBatch(b, batch, pos, payload, lastScalar, batchingAllowed, wrote);
    // The cluster is printed only into the buffer whose arena the cache describes.
    if (!stopped && batch.missStart >= 0 && b.cellArena().get() == cellArena.get()) {
        pos = printAndCacheCluster(b, bytes, batch.missStart, batch.missEnd, payload, lastScalar);
        wrote = true;
    }
    return wrote;
}

namespace {

// Inside a batch, whether s (property, width) continues the cluster that ends with previous
// (previousProperty). Most pairs break without the full rules.
JoinDecision batchPairDecision(uint32_t previous, uint8_t previousProperty, uint32_t s, uint8_t property,
                               int64_t width) noexcept
{
    if ((property | previousProperty) == 0 && width != 0 && s < 0x1F1E6)
        return JoinDecision::breakCluster; // two scalars without grapheme properties
    // No marks, joiners, prepends or controls, no regional indicator or modifier, and Hangul
    // only where it may: the pair breaks.
    const bool breaksPlainly = width > 0 && (property & ~GP::kindMask) == 0 && (previousProperty & GP::prepend) == 0
                               && (property & GP::kindMask) != GP::control
                               && (previousProperty & GP::kindMask) != GP::control && !UP::isZeroWidthJoiner(previous)
                               && !UP::isRegionalIndicator(s) && !UP::isEmojiModifier(s)
                               && !(UP::isHangulKind(property & GP::kindMask)
                                    && UP::hangulPairJoins(previousProperty, property));
    if (breaksPlainly)
        return JoinDecision::breakCluster;
    if ((property & (GP::extend | GP::spacingMark)) != 0 && !UP::isEmojiModifier(s)
        && (property & GP::kindMask) != GP::control && (previousProperty & GP::kindMask) != GP::control)
        return JoinDecision::join; // a mark, joiner or selector after anything but a control
    return graphemeJoinDecision(previous, s, property, width);
}

} // namespace

// Decodes bytes from pos into batch entries until a control, an ASCII byte under a character
// set, an incomplete or invalid sequence, a zero-width scalar that starts a cluster, a join
// into a cell before the batch, or a full batch. A cluster not yet cached ends the batch and
// is left in missStart/missEnd.
void Terminal::collectBatch(Buffer& b, const uint8_t* bytes, int64_t pos, int64_t end,
                            std::optional<uint32_t>& lastScalar, PrintBatch& batch)
{
    const RegionalIndicatorWidth regionalIndicatorWidth = _options.regionalIndicatorWidth;
    const bool asciiStandsForItself = !charset;
    auto& characters = batch.characters;
    auto& lastScalars = batch.lastScalars;
    auto& lengths = batch.lengths;
    int64_t& count = batch.count;
    const int64_t capacity = std::min<int64_t>(end - pos, printBatchCapacity);
    int64_t at = pos;
    int64_t entryStart = pos;
    int64_t scalarsInEntry = 0;
    uint32_t previous = 0;
    uint8_t previousProperty = 0;
    const std::optional<uint32_t> before = previousScalar(b, lastScalar);

    // Ends the entry being collected at `at`; false when it is a cluster not yet cached.
    const auto closeEntry = [&] {
        const auto i = static_cast<size_t>(count - 1);
        lengths[i] = static_cast<uint8_t>(at - entryStart);
        if (scalarsInEntry > 1) {
            const ClusterCacheEntry* cached = findCachedCluster(bytes + entryStart, at - entryStart);
            if (!cached) {
                --count;
                batch.missStart = entryStart;
                batch.missEnd = at;
                return false;
            }
            characters[i] = cached->character;
            lastScalars[i] = cached->lastScalar;
        }
        scalarsInEntry = 0;
        return true;
    };

    bool open = true;
    while (at < end) {
        const uint8_t lead = bytes[at];
        uint32_t s = lead;
        int64_t length = 1;
        int64_t width = 1;
        uint8_t property = 0;
        if (lead < 0x80) {
            // Ends the batch: a control, or ASCII under a character set.
            if (!asciiStandsForItself || !isPrintableAscii(lead))
                break;
        } else {
            if (utf8LeadClasses[lead] == 0x03 && end - at >= 3) {
                if (!decodeThreeByte(bytes + at, s))
                    break;
                length = 3;
            } else {
                length = decodeAt(bytes, at, end, s);
                if (length == 0)
                    break; // incomplete or invalid
            }
            width = scalarWidth(s, regionalIndicatorWidth);
            if (width < 0)
                break;
            property = UP::graphemeProperty(s);
        }

        const JoinDecision decision = count == 0 ? graphemeJoinDecision(before, s, property, width)
                                                 : batchPairDecision(previous, previousProperty, s, property, width);

        if (decision == JoinDecision::breakCluster) {
            if (scalarsInEntry > 0 && !closeEntry()) {
                open = false;
                break;
            }
            if (width == 0 || count == capacity)
                break;
            auto i = static_cast<size_t>(count++);
            characters[i] = (s << PackedCell::valueShift) | (width == 2 ? Buffer::bulkTwoColumns : 0);
            entryStart = at;
            scalarsInEntry = 1;
            if (lead < 0x80) {
                // The printable ASCII after printable ASCII stands alone: one entry each; the
                // last stays open for a mark that may follow.
                const int64_t run = printableAsciiPrefix(bytes + at + 1, std::min(end - at - 1, capacity - count));
                if (run > 0) {
                    lengths[i] = 1;
                    for (int64_t k = 1; k <= run; ++k) {
                        i = static_cast<size_t>(count++);
                        characters[i] = uint32_t{bytes[at + k]} << PackedCell::valueShift;
                        lengths[i] = 1;
                    }
                    at += run;
                    entryStart = at;
                    s = bytes[at];
                }
            } else if (length == 3 && standsAloneAfterAny(property)) {
                // Three-byte scalars without grapheme properties, or Hangul syllables, after one
                // of them: each stands alone (no pair of them joins). The last stays open.
                for (int64_t next = at + 3; count < capacity && end - next >= 3 && utf8LeadClasses[bytes[next]] == 0x03;
                     next += 3) {
                    uint32_t t = 0;
                    if (!decodeThreeByte(bytes + next, t))
                        break;
                    const auto widthClass = UP::widthClass(t);
                    const uint8_t tProperty = UP::graphemeProperty(t);
                    if ((widthClass != UP::WidthClass::single && widthClass != UP::WidthClass::wide)
                        || !standsAloneAfterAny(tProperty))
                        break;
                    lengths[i] = 3;
                    i = static_cast<size_t>(count++);
                    characters[i] = (t << PackedCell::valueShift)
                                    | (widthClass == UP::WidthClass::wide ? Buffer::bulkTwoColumns : 0);
                    at = next;
                    entryStart = next;
                    s = t;
                    property = tProperty;
                }
            }
        } else {
            if (scalarsInEntry == 0)
                break; // joins a cell before the batch: the per-character path
            if (at + length - entryStart > static_cast<int64_t>(ClusterCacheEntry::maximumBytes)) {
                // Too long to cache: the batch ends before it.
                --count;
                at = entryStart;
                scalarsInEntry = 0;
                open = false;
                break;
            }
            ++scalarsInEntry;
        }
        previous = s;
        previousProperty = property;
        at += length;
    }
    if (open && scalarsInEntry > 0)
        closeEntry();
}

// Whether a widening cluster may become two columns at the cursor: room within the row, the
// spacer it gets is the one the bulk path writes, and it does not cut a wide cell in two.
bool Terminal::batchWidensAtCursor(Buffer& b, std::optional<bool>& plainSpacers)
{
    const int64_t x = b.x();
    if (!widensWithinRow(b, x))
        return false;
    if (!plainSpacers) {
        const PackedCell blank = cellArena->blankCell(cellArena->attribute(curStyleID));
        plainSpacers = blank.rawValue == uint64_t{curStyleID} << PackedCell::attributeShift;
    }
    if (!*plainSpacers)
        return false;
    BufferLine& line = b.ensureLine(b.yBase() + b.y());
    return !(x + 2 < line.count() && line.packedCell(x + 2).isSpacerTail() && !line.packedCell(x + 1).isWide());
}

// Writes the collected entries, advancing pos past the bytes of each cell written; a
// widening cluster starts a call of its own after its position is checked. True when the
// batch stopped before its end (wrote tells whether anything was written); a short bulk
// write turns batching off for the rest of the run.
bool Terminal::writeBatch(Buffer& b, PrintBatch& batch, int64_t& pos, uint16_t payload,
                          std::optional<uint32_t>& lastScalar, bool& batchingAllowed, bool& wrote)
{
    auto& characters = batch.characters;
    std::optional<bool> plainSpacers;
    for (int64_t start = 0; start < batch.count;) {
        const auto first = static_cast<size_t>(start);
        if (characters[first] & clusterWidens) {
            if (!batchWidensAtCursor(b, plainSpacers))
                return true;
            characters[first] &= ~clusterWidens;
        }
        int64_t stop = start + 1;
        while (stop < batch.count && !(characters[static_cast<size_t>(stop)] & clusterWidens))
            ++stop;
        const int64_t want = stop - start;
        const int64_t written = b.bulkInsertCells(characters.data() + start, want, curStyleID, payload);
        for (int64_t i = start; i < start + written; ++i)
            pos += batch.lengths[static_cast<size_t>(i)];
        if (written > 0) {
            const auto last = static_cast<size_t>(start + written - 1);
            lastScalar = (characters[last] & PackedCell::kindMask) == PackedCell::codePoint
                             ? (characters[last] & ~Buffer::bulkTwoColumns) >> PackedCell::valueShift
                             : batch.lastScalars[last];
            wrote = true;
        }
        if (written < want) {
            batchingAllowed = false;
            return true;
        }
        start = stop;
    }
    return false;
}

// Applies a join (or confirms a tentative one); false when the scalar starts a new cell.
bool Terminal::joinIntoPreviousCell(Buffer& b, uint32_t s, uint8_t property, int64_t width, bool tentative,
                                    std::optional<uint32_t>& lastScalar)
{
    const auto location = previousCell(b);
    if (!location) {
        lastScalar.reset();
        return false;
    }
    BufferLine& line = b.ensureLine(location->row);
    const PackedCell cell = line.packedCell(location->column);
    CellArena& arena = *b.cellArena();
    std::vector<uint32_t>& joined = joinedScalars; // storage kept between joins
    if (tentative) {
        if (!conditionalJoin(cell, arena, s, joined))
            return false;
    } else {
        arena.scalarsAppending(cell, s, joined);
    }

    const auto rewrite = [&](uint8_t widthState) {
        if (const auto replaced = arena.replacingScalars(cell, joined, widthState)) {
            line.storage()[location->column] = *replaced;
            line.raiseUsedLength(location->column + 1);
            line.bumpContent();
        }
    };
    const auto widenOrNarrow = [&] {
        if (!widenPreviousCell(b, line, location->column, cell, joined))
            rewrite(PackedCell::narrow);
    };

    if (UP::isPresentationSelector(s)) {
        // joined holds the cell's scalars, then s.
        if (joined.size() < 2 || !UP::hasEmojiVariationSequences(joined[joined.size() - 2]))
            return true; // the selector is discarded
        if (s == 0xFE0E) {
            const bool wasWide = cell.isWide();
            rewrite(PackedCell::narrow);
            if (wasWide && location->column + 1 < line.count()) {
                line.storage()[location->column + 1] = line.packedCell(location->column + 1).emptied();
                b.setX(std::max<int64_t>(b.x() - 1, 0));
            }
        } else if (cell.isWide()) {
            rewrite(PackedCell::wide);
        } else {
            widenOrNarrow();
        }
    } else if (cell.isWide()) {
        rewrite(PackedCell::wide);
    } else if (width > 0) {
        widenOrNarrow();
    } else if (UP::isSpacingCombiningMark(s) && !UP::isVirama(s) && (property & GP::incbMask) != GP::incbLinker) {
        widenOrNarrow();
    } else {
        rewrite(PackedCell::narrow);
    }
    lastScalar = joined.back();
    markRowDirty(b.y());
    return true;
}

// Makes the narrow cell at column c of the cursor row two columns wide with the joined list.
bool Terminal::widenPreviousCell(Buffer& b, BufferLine& line, int64_t c, PackedCell cell,
                                 const std::vector<uint32_t>& joined)
{
    CellArena& arena = *b.cellArena();
    const int64_t right = modes.marginMode ? b.marginRight() : _cols - 1;
    const auto wideCell = arena.replacingScalars(cell, joined, PackedCell::wide);
    if (!wideCell)
        return false;
    if (!widensWithinRow(b, c)) {
        if (!modes.wraparound || c != right)
            return false;
        const int64_t fromRow = b.y();
        line.storage()[c] = cell.emptied();
        line.bumpContent();
        b.setX(c);
        b.printCell(*wideCell);
        markRowDirty(fromRow);
        markRowDirty(b.y());
        return true;
    }
    if (modes.insertMode)
        line.insertCells(c + 1, 1, right, PackedCell{uint64_t{cell.attributeId()} << PackedCell::attributeShift});
    if (c + 2 < line.count() && line.packedCell(c + 1).isWide() && line.packedCell(c + 2).isSpacerTail())
        line.storage()[c + 2] = line.packedCell(c + 2).emptied();
    PackedCell spacer = arena.blankCell(arena.cellAttribute(cell));
    const uint64_t kept = PackedCell::protectedBit | PackedCell::payloadMask | PackedCell::semanticMask;
    spacer.rawValue = (spacer.rawValue & ~(kept | PackedCell::widthStateMask)) | (cell.rawValue & kept)
                      | (uint64_t{PackedCell::spacerTail} << PackedCell::widthStateShift);
    line.storage()[c] = *wideCell;
    line.storage()[c + 1] = spacer;
    line.raiseUsedLength(c + 2);
    line.bumpContent();
    b.setX(b.x() + 1);
    return true;
}

} // namespace vorlith
