/*
 * Converts cells between a packed 64-bit value and their full text and attributes. Attributes and
 * multi-scalar clusters are interned in two append-only tables, and a cell holds their ids; the
 * packing functions look up or add entries, while unpacking and text output follow the ids back.
 * Each table has a hash index that must be updated with it. Because an id keeps its meaning once
 * given out, a snapshot copy can be brought up to date by appending what its source has gained.
 * Snapshot copies intern nothing new themselves.
 */
#include "Vorlith/buffer/CellArena.h"

#include "Vorlith/unicode/Unicode.h"

#include <algorithm>

namespace vorlith {

namespace {

constexpr uint32_t replacementCharacter = 0xFFFD;

// Background-only attributes pack as blank kinds 2 (palette) and 3 (RGB) with no arena entry.
bool isBackgroundOnly(const Attribute& a) noexcept
{
    return a.fg.kind == Attribute::Color::Kind::defaultColor && a.style.rawValue == 0
           && a.underlineStyle == UnderlineStyle::none && !a.underlineColor;
}

// Packs an empty cell whose sole attribute is a background colour by putting the colour in the
// value field, which spares a table entry. It returns nothing for a default background or further
// styling; callers then pack an ordinary code 0 with an attribute id.
std::optional<PackedCell> compactBlank(const Attribute& a, uint8_t widthState, bool isProtected, uint16_t payload,
                                       uint8_t semantic)
{
    if (!isBackgroundOnly(a))
        return std::nullopt;
    if (a.bg.kind == Attribute::Color::Kind::ansi256)
        return PackedCell::make(PackedCell::paletteBlank, a.bg.code(), 0, widthState, isProtected, payload, semantic);
    if (a.bg.kind == Attribute::Color::Kind::trueColor) {
        // Red takes the lowest byte, so red 1, green 2, blue 3 become 0x030201. impliedAttribute
        // reads the bytes back in the same order.
        const uint32_t rgb = a.bg.red | (uint32_t{a.bg.green} << 8) | (uint32_t{a.bg.blue} << 16);
        return PackedCell::make(PackedCell::rgbBlank, rgb, 0, widthState, isProtected, payload, semantic);
    }
    return std::nullopt;
}

// Meant for the two blank kinds alone: whatever is not a palette blank is read as RGB, so callers
// test the kind first.
Attribute impliedAttribute(PackedCell cell)
{
    Attribute a;
    if (cell.kind() == PackedCell::paletteBlank)
        a.bg = Attribute::Color::ansi256(static_cast<uint8_t>(cell.value() & 0xFF));
    else
        a.bg = Attribute::Color::trueColor(static_cast<uint8_t>(cell.value()), static_cast<uint8_t>(cell.value() >> 8),
                                           static_cast<uint8_t>(cell.value() >> 16));
    return a;
}

// Codes outside 1 to 6 are stored as 0 instead of being refused; packCharacter, by contrast,
// rejects a code above 6.
uint8_t storedSemantic(uint8_t code) noexcept { return code >= 1 && code <= 6 ? code : 0; }

} // namespace

// The default attribute is stored before others can be, which fixes its id at 0. Cells packed with
// attribute id 0 therefore have the default look without a lookup.
CellArena::CellArena(int64_t attributeCapacity, int64_t graphemeCapacity)
    : identity_(std::make_shared<Identity>()),
      attributeCacheStorage_(std::make_unique<std::array<AttributeCacheEntry, 1024>>()),
      attributeCache_(*attributeCacheStorage_)
{
    attributeCapacity_ = std::clamp<int64_t>(attributeCapacity, 0, maximumAttributeCapacity);
    attributes_.push_back(Attribute::defaultAttribute());
    // The size must stay a power of two, because probing wraps around with size - 1 as a mask.
    // Growth keeps this by doubling.
    attributeSlots_.resize(64);
    insertAttributeIdentifier(InternedAttributeKey{}, 0);
    graphemeCapacity_ = std::clamp<int64_t>(graphemeCapacity, 0, maximumGraphemeCapacity);
    // Rounds up, so one cluster more than a full block reserves a second place. These are empty
    // pointers; the blocks themselves are made on first use.
    const int64_t blocks = graphemeCapacity > 0 ? (graphemeCapacity_ + graphemeBlockSize - 1) / graphemeBlockSize : 1;
    graphemeBlocks_.resize(static_cast<size_t>(blocks));
}

// Probes slot after slot from the hash position until it meets the key or an empty slot. The loop
// is sure to end because insertion keeps the index at most half full.
uint32_t CellArena::findAttributeIdentifier(const InternedAttributeKey& key) const noexcept
{
    const size_t hash = attributeHash(key);
    if (!attributeFilter_.empty()) {
        const size_t bit = attributeFilterBit(hash);
        // A clear bit proves the key was never inserted. A set bit proves nothing, since keys can
        // share it, so the probe still has to run.
        if ((attributeFilter_[bit / 64] & (uint64_t{1} << (bit % 64))) == 0)
            return notInterned;
    }
    const AttributeSlot wanted = attributeSlot(key, 0);
    const size_t mask = attributeSlots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const AttributeSlot slot = attributeSlots_[i];
        if (slot.word0 == 0)
            return notInterned;
        // The id sits above the low 32 bits of the second word, so it is cut off before comparing;
        // the wanted slot was built with id 0.
        if (slot.word0 == wanted.word0 && static_cast<uint32_t>(slot.word1AndId) == wanted.word1AndId)
            return static_cast<uint16_t>(slot.word1AndId >> 32);
    }
}

// The caller must have appended the attribute already and made sure the key is new: no duplicate
// check is made here.
void CellArena::insertAttributeIdentifier(const InternedAttributeKey& key, uint16_t id)
{
    const size_t used = attributes_.size(); // the new id's attribute is already stored
    // Doubles once more than half the slots would be taken: with 64 slots, the 33rd attribute
    // gives 66 > 64 and the index grows to 128.
    if (used * 2 > attributeSlots_.size()) {
        std::vector<AttributeSlot> old(attributeSlots_.size() * 2);
        old.swap(attributeSlots_);
        const size_t mask = attributeSlots_.size() - 1;
        for (const AttributeSlot slot : old) {
            if (slot.word0 == 0)
                continue;
            // The used bit is stripped first, because the hash was taken from the bare key. With
            // the bit left in, entries would move to places where lookup does not search.
            const InternedAttributeKey stored{slot.word0 & ~usedSlotBit, static_cast<uint32_t>(slot.word1AndId)};
            size_t i = attributeHash(stored) & mask;
            while (attributeSlots_[i].word0 != 0)
                i = (i + 1) & mask;
            attributeSlots_[i] = slot;
        }
        // The filter is built once, when the index reaches the threshold, from the keys already
        // stored. The new key is marked at the end of the function, like later ones.
        if (attributeFilter_.empty() && attributeSlots_.size() >= attributeFilterThreshold) {
            attributeFilter_.resize(attributeFilterBits / 64);
            for (const AttributeSlot slot : attributeSlots_)
                if (slot.word0 != 0)
                    markAttributeFilter(
                        attributeHash({slot.word0 & ~usedSlotBit, static_cast<uint32_t>(slot.word1AndId)}));
        }
    }
    const size_t hash = attributeHash(key);
    const size_t mask = attributeSlots_.size() - 1;
    size_t i = hash & mask;
    while (attributeSlots_[i].word0 != 0)
        i = (i + 1) & mask;
    attributeSlots_[i] = attributeSlot(key, id);
    if (!attributeFilter_.empty())
        markAttributeFilter(hash);
}

void CellArena::markAttributeFilter(size_t hash) noexcept
{
    const size_t bit = attributeFilterBit(hash);
    attributeFilter_[bit / 64] |= uint64_t{1} << (bit % 64);
}

// Looks in the index, then adds the key if there is room, and refreshes the cache entry in both
// cases. The cache keeps the id plus one, so id 0 is stored as 1 and stays distinct from 0. A full
// table or a snapshot copy yields notInterned and leaves the cache as it was.
uint32_t CellArena::internAttributeSlow(const InternedAttributeKey& key, const Attribute* attribute)
{
    AttributeCacheEntry& entry = attributeCache_[cacheSlot(key)];
    if (const uint32_t found = findAttributeIdentifier(key); found != notInterned) {
        entry = {key.word0, key.word1, found + 1};
        return found;
    }
    // The default attribute does not use up capacity: with a capacity of 2, ids 0, 1 and 2 can
    // exist. refreshSnapshot allows for the same extra entry.
    if (isSnapshotCopy_ || attributeCount() > attributeCapacity_)
        return notInterned;
    const auto id = static_cast<uint16_t>(attributes_.size());
    // Must come before the index update, which takes the table's size as its count of entries.
    attributes_.push_back(attribute ? *attribute : key.attribute());
    insertAttributeIdentifier(key, id);
    entry = {key.word0, key.word1, uint32_t{id} + 1};
    return id;
}

// Returns 0 for not found, which is free because cluster ids start at 1.
uint32_t CellArena::findGrapheme(std::span<const uint32_t> scalars, size_t hash) const noexcept
{
    if (graphemeSlots_.empty())
        return 0;
    const uint64_t wanted = graphemeSlot(hash, 0);
    const size_t mask = graphemeSlots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const uint64_t slot = graphemeSlots_[i];
        if (slot == 0)
            return 0;
        // A slot holds the id in its low 24 bits and part of the hash above them. Equal hash bits
        // merely pick a candidate; the scalars are compared in full before the id is returned.
        if ((slot & ~uint64_t{0xFFFFFF}) == wanted) {
            const auto id = static_cast<uint32_t>(slot & 0xFFFFFF);
            const auto* cluster = grapheme(id);
            if (cluster && std::equal(cluster->begin(), cluster->end(), scalars.begin(), scalars.end()))
                return id;
        }
    }
}

void CellArena::insertGraphemeIdentifier(size_t hash, uint32_t id)
{
    if ((size_t{graphemeCount_} + 1) * 2 > graphemeSlots_.size()) {
        // Also handles the first insertion: an empty index has 0 slots, so it starts at 64. With
        // 64, the 33rd cluster doubles it to 128.
        std::vector<uint64_t> old(std::max<size_t>(graphemeSlots_.size() * 2, 64));
        old.swap(graphemeSlots_);
        const size_t mask = graphemeSlots_.size() - 1;
        for (const uint64_t slot : old) {
            if (slot == 0)
                continue;
            const auto* cluster = grapheme(static_cast<uint32_t>(slot & 0xFFFFFF));
            // The slot keeps just part of the hash, so the position is worked out again from the
            // cluster's scalars.
            size_t i = scalarsHash(*cluster) & mask;
            while (graphemeSlots_[i] != 0)
                i = (i + 1) & mask;
            graphemeSlots_[i] = slot;
        }
    }
    const size_t mask = graphemeSlots_.size() - 1;
    size_t i = hash & mask;
    while (graphemeSlots_[i] != 0)
        i = (i + 1) & mask;
    graphemeSlots_[i] = graphemeSlot(hash, id);
}

// Returns the id of an equal cluster if there is one, otherwise stores a new one. It gives nothing
// for an empty cluster, a full table or a snapshot copy, and packCluster then falls back to a
// single scalar.
std::optional<uint32_t> CellArena::internGrapheme(std::span<const uint32_t> scalars)
{
    const size_t hash = scalarsHash(scalars);
    if (const uint32_t found = findGrapheme(scalars, hash); found != 0)
        return found;
    if (isSnapshotCopy_ || scalars.empty() || graphemeCount_ >= graphemeCapacity_)
        return std::nullopt;
    // Ids run one ahead of positions: the first cluster has id 1 and lies in block 0, slot 0.
    const uint32_t id = graphemeCount_ + 1;
    const auto blockIndex = static_cast<size_t>(graphemeCount_ / graphemeBlockSize);
    const auto slot = static_cast<size_t>(graphemeCount_ % graphemeBlockSize);
    auto& block = graphemeBlocks_[blockIndex];
    if (!block) {
        block = std::make_unique<GraphemeBlock>();
        // Tells snapshotCopy how many leading blocks it has to look at.
        allocatedGraphemeBlockCount_ = std::max<int64_t>(allocatedGraphemeBlockCount_,
                                                         static_cast<int64_t>(blockIndex) + 1);
    }
    (*block)[slot] = std::make_shared<const std::vector<uint32_t>>(scalars.begin(), scalars.end());
    insertGraphemeIdentifier(hash, id); // before the count grows: it counts the clusters held
    graphemeCount_ = id;
    return id;
}

// If the cluster cannot be interned, the cell shows its first valid scalar, or U+FFFD when there
// is none. The other fields are left at zero, so callers can OR in attribute, width and the rest.
PackedCell CellArena::packCluster(std::span<const uint32_t> scalars)
{
    if (const auto id = internGrapheme(scalars))
        return PackedCell::make(PackedCell::grapheme, *id, 0, 0, false, 0, 0);
    uint32_t fallback = replacementCharacter;
    for (const uint32_t s : scalars)
        if (isUnicodeScalar(s)) {
            fallback = s;
            break;
        }
    return PackedCell::make(PackedCell::codePoint, fallback, 0, 0, false, 0, 0);
}

// Refuses a width state above 3, which would spill out of its field, and a single code that is not
// a Unicode scalar. Code 0 with nothing but a background colour becomes a compact blank.
std::optional<PackedCell> CellArena::pack(const CharData& data)
{
    if (data.widthStateCode > 3)
        return std::nullopt;
    const uint8_t semantic = storedSemantic(data.semanticContentCode);
    PackedCell cell;
    if (data.graphemeScalarValues) {
        const uint16_t attributeId = attributeIdOrDefault(data.attribute);
        cell = packCluster(*data.graphemeScalarValues);
        cell.rawValue |= uint64_t{attributeId} << PackedCell::attributeShift;
    } else {
        if (!isUnicodeScalar(data.code))
            return std::nullopt;
        if (data.code == 0)
            if (const auto blank = compactBlank(data.attribute, data.widthStateCode, data.isProtected,
                                                data.payload.code, semantic))
                return blank;
        cell = PackedCell::make(PackedCell::codePoint, static_cast<uint32_t>(data.code),
                                attributeIdOrDefault(data.attribute), 0, false, 0, 0);
    }
    // ORing is enough here, because the cell was built above with these fields at zero.
    cell.rawValue |= (uint64_t{data.widthStateCode} << PackedCell::widthStateShift)
                     | (data.isProtected ? PackedCell::protectedBit : 0)
                     | (uint64_t{data.payload.code} << PackedCell::payloadShift)
                     | (uint64_t{semantic} << PackedCell::semanticShift);
    return cell;
}

// One scalar is packed as a code point, several as a cluster. An empty character, or a semantic
// code or width state out of range, gives no cell.
std::optional<PackedCell> CellArena::packCharacter(const Attribute& attribute, std::span<const uint32_t> character,
                                                   uint8_t widthState, uint16_t payload, uint8_t semantic,
                                                   bool isProtected)
{
    if (character.empty() || semantic > 6 || widthState > 3)
        return std::nullopt;
    // Checked before interning starts, so refused input leaves no entry behind in the tables.
    for (const uint32_t s : character)
        if (!isUnicodeScalar(s))
            return std::nullopt;
    PackedCell cell;
    if (character.size() == 1) {
        if (character[0] == 0)
            if (const auto blank = compactBlank(attribute, widthState, isProtected, payload, semantic))
                return blank;
        cell = PackedCell::make(PackedCell::codePoint, character[0], attributeIdOrDefault(attribute), 0, false, 0, 0);
    } else {
        const uint16_t attributeId = attributeIdOrDefault(attribute);
        cell = packCluster(character);
        cell.rawValue |= uint64_t{attributeId} << PackedCell::attributeShift;
    }
    cell.rawValue |= (uint64_t{widthState} << PackedCell::widthStateShift)
                     | (isProtected ? PackedCell::protectedBit : 0) | (uint64_t{payload} << PackedCell::payloadShift)
                     | (uint64_t{semantic} << PackedCell::semanticShift);
    return cell;
}

Attribute CellArena::cellAttribute(PackedCell cell) const
{
    // The two blank kinds have the highest numbers, so one comparison covers both. They carry a
    // colour in place of an attribute id.
    if (cell.kind() >= PackedCell::paletteBlank)
        return impliedAttribute(cell);
    return attribute(cell.attributeId());
}

CharData CellArena::unpack(PackedCell cell) const
{
    CharData data;
    switch (cell.kind()) {
    case PackedCell::paletteBlank:
    case PackedCell::rgbBlank: data.attribute = impliedAttribute(cell); break;
    case PackedCell::codePoint:
        data.code = static_cast<int32_t>(cell.value());
        data.attribute = attribute(cell.attributeId());
        break;
    case PackedCell::grapheme:
        data.attribute = attribute(cell.attributeId());
        if (const auto* cluster = grapheme(cell.value())) {
            data.graphemeScalarValues = *cluster;
            // The first scalar doubles as the plain code, so a reader that looks at code alone
            // still gets the base character.
            data.code = cluster->empty() ? 0 : static_cast<int32_t>((*cluster)[0]);
        }
        break;
    }
    data.widthStateCode = cell.widthState();
    data.width = static_cast<int8_t>(cell.width());
    data.isProtected = cell.isProtected();
    data.payload = TinyAtom{cell.payload()};
    // Code 7 is outside the range that packing accepts and is reported as 0.
    data.semanticContentCode = cell.semantic() == 7 ? 0 : cell.semantic();
    return data;
}

std::string CellArena::text(PackedCell cell) const
{
    std::string out;
    appendText(out, cell);
    return out;
}

// Blank kinds add a NUL character, not a space. A cluster is written whole or not at all: if it is
// missing, empty or contains one invalid scalar, a single space takes its place.
void CellArena::appendText(std::string& out, PackedCell cell) const
{
    switch (cell.kind()) {
    case PackedCell::paletteBlank:
    case PackedCell::rgbBlank: out.push_back('\0'); return;
    case PackedCell::codePoint:
        if (!isUnicodeScalar(cell.value()))
            out.push_back(' ');
        else
            appendUtf8(out, cell.value());
        return;
    default: {
        const auto* cluster = grapheme(cell.value());
        if (!cluster || cluster->empty() || !std::all_of(cluster->begin(), cluster->end(), isUnicodeScalar)) {
            out.push_back(' ');
            return;
        }
        for (const uint32_t s : *cluster)
            appendUtf8(out, s);
        return;
    }
    }
}

// Compact blanks give no scalars, whereas a code point cell of value 0 gives one scalar, 0.
std::vector<uint32_t> CellArena::scalars(PackedCell cell) const
{
    switch (cell.kind()) {
    case PackedCell::codePoint: return {cell.value()};
    case PackedCell::grapheme: {
        const auto* cluster = grapheme(cell.value());
        return cluster ? *cluster : std::vector<uint32_t>{};
    }
    default: return {};
    }
}

std::vector<uint32_t> CellArena::scalarsAppending(PackedCell cell, uint32_t scalar) const
{
    std::vector<uint32_t> out;
    scalarsAppending(cell, scalar, out);
    return out;
}

void CellArena::scalarsAppending(PackedCell cell, uint32_t scalar, std::vector<uint32_t>& out) const
{
    // The result replaces the previous contents of out, so one vector can be reused from call to
    // call.
    out.clear();
    if (cell.kind() == PackedCell::grapheme) {
        if (const auto* cluster = grapheme(cell.value()))
            out.assign(cluster->begin(), cluster->end());
    } else if (cell.kind() == PackedCell::codePoint) {
        out.push_back(cell.value());
    }
    out.push_back(scalar);
}

// Compact blanks are repacked from their colour, which lets them stay compact if the new character
// is again 0. Other kinds go to replacingScalars and keep their attribute id without a fresh
// lookup.
std::optional<PackedCell> CellArena::replacingCharacter(PackedCell cell, std::span<const uint32_t> character,
                                                        uint8_t widthState)
{
    if (cell.kind() >= PackedCell::paletteBlank)
        return packCharacter(impliedAttribute(cell), character, widthState, cell.payload(), cell.semantic(),
                             cell.isProtected());
    return replacingScalars(cell, character, widthState);
}

std::optional<PackedCell> CellArena::replacingScalars(PackedCell cell, std::span<const uint32_t> scalars,
                                                      uint8_t widthState)
{
    // Cells with semantic code 7 are refused, as are empty text and a width state that does not
    // fit its field.
    if (cell.semantic() == 7 || scalars.empty() || widthState > 3)
        return std::nullopt;
    for (const uint32_t s : scalars)
        if (!isUnicodeScalar(s))
            return std::nullopt;
    // Carries over the fields that are not about the character; kind, value and width are left out
    // so that the new ones can be ORed in.
    uint64_t keep = cell.rawValue
                    & (PackedCell::attributeMask | PackedCell::protectedBit | PackedCell::payloadMask
                       | PackedCell::semanticMask);
    // A compact blank holds its colour in the value field, which the new character is about to
    // take. The colour is therefore interned as an attribute: a blank on palette colour 4 becomes
    // a character whose attribute has background 4.
    if (cell.kind() >= PackedCell::paletteBlank)
        keep = (keep & ~PackedCell::attributeMask)
               | (uint64_t{attributeIdOrDefault(impliedAttribute(cell))} << PackedCell::attributeShift);
    const PackedCell character = scalars.size() == 1
                                     ? PackedCell::make(PackedCell::codePoint, scalars[0], 0, 0, false, 0, 0)
                                     : packCluster(scalars);
    return PackedCell{keep | character.rawValue | (uint64_t{widthState} << PackedCell::widthStateShift)};
}

PackedCell CellArena::blankCell(const Attribute& attribute)
{
    if (const auto blank = compactBlank(attribute, 0, false, 0, 0))
        return *blank;
    return PackedCell::make(PackedCell::codePoint, 0, attributeIdOrDefault(attribute), 0, false, 0, 0);
}

// The copy resolves the ids handed out so far without touching the source again. Blocks are
// duplicated, but the clusters in them are shared, which works because they are immutable. The
// hash indexes are not carried over, as a copy has no need to intern.
std::shared_ptr<CellArena> CellArena::snapshotCopy() const
{
    auto copy = std::make_shared<CellArena>(attributeCapacity_, 0);
    copy->isSnapshotCopy_ = true;
    // Ties the copy to its source, because ids mean nothing in another arena. Both functions below
    // test it.
    copy->snapshotSourceIdentity_ = identity_;
    copy->attributes_.reserve(attributes_.size());
    copy->attributes_ = attributes_;
    copy->graphemeCapacity_ = graphemeCapacity_;
    copy->graphemeBlocks_.clear();
    copy->graphemeBlocks_.resize(graphemeBlocks_.size());
    // Blocks past this count were never allocated, so there is nothing in them to copy.
    for (int64_t b = 0; b < allocatedGraphemeBlockCount_; ++b)
        if (const auto& block = graphemeBlocks_[static_cast<size_t>(b)])
            copy->graphemeBlocks_[static_cast<size_t>(b)] = std::make_unique<GraphemeBlock>(*block);
    copy->allocatedGraphemeBlockCount_ = allocatedGraphemeBlockCount_;
    copy->graphemeCount_ = graphemeCount_;
    return copy;
}

// Comparing counts is sufficient: entries are appended and not changed, so a copy with as many
// entries from the same source can resolve the same ids.
bool CellArena::isSnapshotCovering(const CellArena& source) const noexcept
{
    return isSnapshotCopy_ && snapshotSourceIdentity_ == source.identity_ && attributeCount() >= source.attributeCount()
           && graphemeCount_ >= source.graphemeCount_;
}

// Appends what the source has gained since the copy was made or last refreshed. The conditions are
// tested before the first change, so on false the copy is still as it was and the caller needs a
// new one.
bool CellArena::refreshSnapshot(const CellArena& source)
{
    if (!isSnapshotCopy_ || snapshotSourceIdentity_ != source.identity_)
        return false;
    if (source.attributeCount() < attributeCount() || source.graphemeCount_ < graphemeCount_)
        return false;
    // Makes sure the source still fits the capacities taken over at copy time; the extra one is
    // the default attribute.
    if (attributeCapacity_ + 1 < source.attributeCount()
        || static_cast<int64_t>(source.graphemeCount_) > graphemeCapacity_)
        return false;
    // New entries keep their ids by landing at the same positions: a copy with 5 attributes and a
    // source with 8 gains ids 5, 6 and 7.
    attributes_.insert(attributes_.end(), source.attributes_.begin() + attributeCount(), source.attributes_.end());
    // Resumes at the first cluster the copy lacks, which may lie in the middle of a block it
    // already has. Position g holds id g + 1.
    for (uint32_t g = graphemeCount_; g < source.graphemeCount_; ++g) {
        const auto blockIndex = static_cast<size_t>(g / graphemeBlockSize);
        const auto slot = static_cast<size_t>(g % graphemeBlockSize);
        if (blockIndex >= graphemeBlocks_.size())
            graphemeBlocks_.resize(blockIndex + 1);
        auto& block = graphemeBlocks_[blockIndex];
        if (!block) {
            block = std::make_unique<GraphemeBlock>();
            allocatedGraphemeBlockCount_ = std::max<int64_t>(allocatedGraphemeBlockCount_,
                                                             static_cast<int64_t>(blockIndex) + 1);
        }
        if (source.graphemeBlocks_[blockIndex])
            (*block)[slot] = (*source.graphemeBlocks_[blockIndex])[slot];
    }
    graphemeCount_ = source.graphemeCount_;
    return true;
}

} // namespace vorlith
