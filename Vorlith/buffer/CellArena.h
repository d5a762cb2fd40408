#pragma once

#include "Vorlith/buffer/Attribute.h"
#include "Vorlith/buffer/CharData.h"
#include "Vorlith/buffer/PackedCell.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorlith {

// Canonical two-word form of an Attribute: the key of the attribute table. word0 holds the
// foreground colour code, the background colour code, the style bits and the underline
// style; word1 the underline colour code plus underlineColorSet, or 0 when there is none.
struct InternedAttributeKey {
    uint64_t word0 = 0;
    uint64_t word1 = 0;

    // A colour code: the kind in bits 24-25, then the palette index or the RGB channels.
    static constexpr int colorKindShift = 24;
    static constexpr uint64_t invertedColorCode = uint64_t{1} << colorKindShift;
    static constexpr uint64_t paletteColorCode = uint64_t{2} << colorKindShift;
    static constexpr uint64_t trueColorCode = uint64_t{3} << colorKindShift;
    static constexpr int colorFieldBits = 26;
    static constexpr uint64_t colorFieldMask = (uint64_t{1} << colorFieldBits) - 1;
    // The fields of word0 and word1.
    static constexpr int backgroundShift = colorFieldBits;
    static constexpr uint64_t foregroundMask = colorFieldMask;
    static constexpr uint64_t backgroundMask = colorFieldMask << backgroundShift;
    static constexpr int styleShift = 52;
    static constexpr int underlineStyleShift = 60;
    static constexpr uint64_t underlineStyleMask = uint64_t{0xF} << underlineStyleShift;
    static constexpr uint64_t underlineColorSet = uint64_t{1} << colorFieldBits;

    static constexpr uint64_t colorCode(const Attribute::Color& c) noexcept
    {
        using Kind = Attribute::Color::Kind;
        switch (c.kind) {
        case Kind::defaultColor: return 0;
        case Kind::defaultInvertedColor: return invertedColorCode;
        case Kind::ansi256: return paletteColorCode + c.code();
        case Kind::trueColor: return trueColorCode + (uint64_t{c.red} << 16) + (uint64_t{c.green} << 8) + c.blue;
        }
        return 0;
    }

    static constexpr InternedAttributeKey of(const Attribute& a) noexcept
    {
        InternedAttributeKey key;
        key.word0 = colorCode(a.fg) | (colorCode(a.bg) << backgroundShift) | (uint64_t{a.style.rawValue} << styleShift)
                    | (uint64_t{static_cast<uint8_t>(a.underlineStyle)} << underlineStyleShift);
        key.word1 = a.underlineColor ? colorCode(*a.underlineColor) + underlineColorSet : 0;
        return key;
    }

    // The inverse of colorCode, without branches: the code's kind 0-3 (default, inverted,
    // palette, RGB) plus 2 is the Kind; only a palette index sits in the low byte.
    static constexpr Attribute::Color colorOf(uint64_t code) noexcept
    {
        const auto value = static_cast<uint32_t>(code & 0xFFFFFF);
        const bool palette = ((code >> colorKindShift) & 3) == 2;
        Attribute::Color c;
        c.kind = static_cast<Attribute::Color::Kind>(((code >> colorKindShift) + 2) & 3);
        c.red = static_cast<uint8_t>(palette ? value : value >> 16);
        c.green = static_cast<uint8_t>(value >> 8);
        c.blue = static_cast<uint8_t>(palette ? 0 : value);
        return c;
    }

    // The attribute of a key: of(attribute()) is the key, and attribute() == the attribute it came from.
    [[nodiscard]] constexpr Attribute attribute() const noexcept
    {
        Attribute a;
        a.fg = colorOf(word0 & foregroundMask);
        a.bg = colorOf((word0 >> backgroundShift) & colorFieldMask);
        a.style.rawValue = static_cast<uint8_t>(word0 >> styleShift);
        a.underlineStyle = static_cast<UnderlineStyle>(word0 >> underlineStyleShift);
        if (word1 != 0)
            a.underlineColor = colorOf(word1 & colorFieldMask);
        return a;
    }

    friend constexpr bool operator==(const InternedAttributeKey&, const InternedAttributeKey&) = default;
};

// Interns the attributes and grapheme clusters of the cells of every line that shares it.
// All lines of a terminal's two buffers share one arena. Reads and writes happen under the
// terminal lock; snapshot copies belong to the render thread and never intern anything new.
class CellArena {
public:
    struct Identity {};

    static constexpr uint32_t notInterned = 0x10000;
    static constexpr int64_t maximumAttributeCapacity = 65535;
    static constexpr int64_t maximumGraphemeCapacity = 0xFFFFFF;
    static constexpr int64_t graphemeBlockSize = 256;

    struct AttributeCacheEntry {
        uint64_t word0 = 0;
        uint64_t word1 = 0;
        uint32_t identifierPlusOne = 0;
    };

    using Cluster = std::shared_ptr<const std::vector<uint32_t>>;
    using GraphemeBlock = std::array<Cluster, graphemeBlockSize>;

    // Terminals, buffers and lines use 65535 of each.
    static constexpr int64_t defaultCapacity = 65535;

    CellArena(int64_t attributeCapacity = defaultCapacity, int64_t graphemeCapacity = defaultCapacity);
    CellArena(const CellArena&) = delete;
    CellArena& operator=(const CellArena&) = delete;

    static std::shared_ptr<CellArena> make(int64_t attributeCapacity = defaultCapacity,
                                           int64_t graphemeCapacity = defaultCapacity)
    {
        return std::make_shared<CellArena>(attributeCapacity, graphemeCapacity);
    }

    [[nodiscard]] const std::shared_ptr<Identity>& identity() const noexcept { return identity_; }
    [[nodiscard]] int64_t attributeCapacity() const noexcept { return attributeCapacity_; }
    [[nodiscard]] int64_t attributeCount() const noexcept { return static_cast<int64_t>(attributes_.size()); }
    [[nodiscard]] int64_t graphemeCapacity() const noexcept { return graphemeCapacity_; }
    [[nodiscard]] int64_t graphemeBlockCapacity() const noexcept
    {
        return static_cast<int64_t>(graphemeBlocks_.size());
    }
    [[nodiscard]] int64_t allocatedGraphemeBlockCount() const noexcept { return allocatedGraphemeBlockCount_; }
    [[nodiscard]] uint32_t graphemeCount() const noexcept { return graphemeCount_; }
    [[nodiscard]] bool isSnapshotCopy() const noexcept { return isSnapshotCopy_; }
    [[nodiscard]] const std::shared_ptr<Identity>& snapshotSourceIdentity() const noexcept
    {
        return snapshotSourceIdentity_;
    }

    // Id 0-65535, or notInterned (0x10000) when the table is full or this is a snapshot copy.
    [[nodiscard]] uint32_t internAttribute(const Attribute& attribute)
    {
        return internKey(InternedAttributeKey::of(attribute), &attribute);
    }
    // The same for the attribute of a key.
    [[nodiscard]] uint32_t internAttribute(const InternedAttributeKey& key) { return internKey(key, nullptr); }
    // Id, or 0 when the attribute cannot be interned (new attributes then draw as the default).
    [[nodiscard]] uint16_t attributeIdOrDefault(const Attribute& attribute)
    {
        const uint32_t id = internAttribute(attribute);
        return id == notInterned ? 0 : static_cast<uint16_t>(id);
    }
    [[nodiscard]] uint16_t attributeIdOrDefault(const InternedAttributeKey& key)
    {
        const uint32_t id = internAttribute(key);
        return id == notInterned ? 0 : static_cast<uint16_t>(id);
    }
    [[nodiscard]] std::optional<uint32_t> internGrapheme(std::span<const uint32_t> scalars);

    // The attribute of an id; ids not in use read as the default attribute.
    [[nodiscard]] const Attribute& attribute(uint16_t id) const noexcept
    {
        return id < attributes_.size() ? attributes_[id] : Attribute::defaultAttribute();
    }
    // The cluster of an id; null for 0, ids above the count and empty slots.
    [[nodiscard]] const std::vector<uint32_t>* grapheme(uint32_t id) const noexcept
    {
        if (id == 0 || id > graphemeCount_)
            return nullptr;
        const auto blockIndex = static_cast<size_t>((id - 1) / graphemeBlockSize);
        if (blockIndex >= graphemeBlocks_.size() || !graphemeBlocks_[blockIndex])
            return nullptr;
        return (*graphemeBlocks_[blockIndex])[(id - 1) % graphemeBlockSize].get();
    }

    [[nodiscard]] std::optional<PackedCell> pack(const CharData& data);
    [[nodiscard]] std::optional<PackedCell> packCharacter(const Attribute& attribute,
                                                          std::span<const uint32_t> character, uint8_t widthState,
                                                          uint16_t payload, uint8_t semantic, bool isProtected);
    [[nodiscard]] CharData unpack(PackedCell cell) const;
    [[nodiscard]] std::string text(PackedCell cell) const;
    // text(cell) appended to `out`.
    void appendText(std::string& out, PackedCell cell) const;
    [[nodiscard]] std::vector<uint32_t> scalars(PackedCell cell) const;
    [[nodiscard]] std::vector<uint32_t> scalarsAppending(PackedCell cell, uint32_t scalar) const;
    // The same into out (replacing its contents, reusing its storage).
    void scalarsAppending(PackedCell cell, uint32_t scalar, std::vector<uint32_t>& out) const;
    [[nodiscard]] std::optional<PackedCell> replacingCharacter(PackedCell cell, std::span<const uint32_t> character,
                                                               uint8_t widthState);
    [[nodiscard]] std::optional<PackedCell> replacingScalars(PackedCell cell, std::span<const uint32_t> scalars,
                                                             uint8_t widthState);

    // The attribute a cell shows: implied for the blank kinds, else from the table.
    [[nodiscard]] Attribute cellAttribute(PackedCell cell) const;
    // The cell that shows nothing in the attribute (kinds 2/3 for a background-only
    // palette or RGB attribute, else code 0 with the interned id, 0 when full).
    [[nodiscard]] PackedCell blankCell(const Attribute& attribute);

    // Snapshots for the render thread.
    [[nodiscard]] std::shared_ptr<CellArena> snapshotCopy() const;
    [[nodiscard]] bool isSnapshotCovering(const CellArena& source) const noexcept;
    bool refreshSnapshot(const CellArena& source);

private:
    static size_t cacheSlot(const InternedAttributeKey& key) noexcept
    {
        return static_cast<size_t>(((key.word0 ^ (key.word1 * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull) >> 54);
    }
    uint32_t internKey(const InternedAttributeKey& key, const Attribute* attribute)
    {
        if (key.word0 == 0 && key.word1 == 0)
            return 0;
        const AttributeCacheEntry& entry = attributeCache_[cacheSlot(key)];
        if (entry.identifierPlusOne != 0 && entry.word0 == key.word0 && entry.word1 == key.word1)
            return entry.identifierPlusOne - 1;
        return internAttributeSlow(key, attribute);
    }
    // attribute: the attribute to store for a new id; null stores the key's attribute.
    uint32_t internAttributeSlow(const InternedAttributeKey& key, const Attribute* attribute);
    // Id of an interned key, or notInterned.
    [[nodiscard]] uint32_t findAttributeIdentifier(const InternedAttributeKey& key) const noexcept;
    void insertAttributeIdentifier(const InternedAttributeKey& key, uint16_t id);
    void markAttributeFilter(size_t hash) noexcept;
    // Kind 0 or 1 for a cluster (first valid scalar or U+FFFD when it cannot be interned).
    PackedCell packCluster(std::span<const uint32_t> scalars);

    // One entry of the attribute dictionary: the whole key, so a lookup reads one slot and
    // never the stored attribute. The top bit of word0 marks a used slot (keys leave it
    // clear); word1 holds the key's second word in its low 32 bits and the id above them.
    struct AttributeSlot {
        uint64_t word0 = 0;
        uint64_t word1AndId = 0;
    };
    static constexpr uint64_t usedSlotBit = uint64_t{1} << 63;
    static constexpr AttributeSlot attributeSlot(const InternedAttributeKey& key, uint16_t id) noexcept
    {
        return {key.word0 | usedSlotBit, key.word1 | (uint64_t{id} << 32)};
    }
    static size_t attributeHash(const InternedAttributeKey& k) noexcept
    {
        uint64_t h = k.word0 ^ (k.word1 * 0x9E3779B97F4A7C15ull);
        h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
        h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
        return static_cast<size_t>(h ^ (h >> 31));
    }
    static size_t scalarsHash(std::span<const uint32_t> scalars) noexcept
    {
        uint64_t h = 0xcbf29ce484222325ull;
        for (const uint32_t s : scalars)
            h = (h ^ s) * 0x100000001b3ull;
        h = (h ^ (h >> 31)) * 0x94D049BB133111EBull;
        return static_cast<size_t>(h ^ (h >> 29));
    }
    // Grapheme dictionary entries: the id in the low 24 bits, a fingerprint of the scalars
    // above it (top bit set; 0 is an empty slot), confirmed against the stored cluster.
    static constexpr uint64_t graphemeSlot(size_t hash, uint32_t id) noexcept
    {
        return ((static_cast<uint64_t>(hash) | (uint64_t{1} << 63)) & ~uint64_t{0xFFFFFF}) | id;
    }
    [[nodiscard]] uint32_t findGrapheme(std::span<const uint32_t> scalars, size_t hash) const noexcept;
    void insertGraphemeIdentifier(size_t hash, uint32_t id);

    std::shared_ptr<Identity> identity_;
    int64_t attributeCapacity_ = 0;
    std::vector<Attribute> attributes_; // grows to attributeCapacity + 1 slots as ids are handed out
    // Open addressing with linear probing, at most half full: a miss (common once the
    // table is full and colours keep changing) costs one cache line, not a chain walk.
    std::vector<AttributeSlot> attributeSlots_;
    // Once the table outgrows the fast caches: one bit per hash of every stored key, so
    // most lookups of an attribute that is not stored (every new colour once the table is
    // full) end here instead of in the table. Empty while the table is small.
    std::vector<uint64_t> attributeFilter_;
    static constexpr size_t attributeFilterBits = size_t{1} << 20;
    static constexpr size_t attributeFilterThreshold = 4096; // table slots
    static size_t attributeFilterBit(size_t hash) noexcept { return hash >> (64 - 20); }
    std::vector<std::unique_ptr<GraphemeBlock>> graphemeBlocks_;
    int64_t graphemeCapacity_ = 0;
    int64_t allocatedGraphemeBlockCount_ = 0;
    uint32_t graphemeCount_ = 0;
    // Open addressing with linear probing, at most half full; lookups allocate nothing.
    std::vector<uint64_t> graphemeSlots_;
    std::unique_ptr<std::array<AttributeCacheEntry, 1024>> attributeCacheStorage_;
    std::array<AttributeCacheEntry, 1024>& attributeCache_;
    std::shared_ptr<Identity> snapshotSourceIdentity_;
    bool isSnapshotCopy_ = false;
};

} // namespace vorlith
