#pragma once

#include "Vorlith/render/fonts/Font.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

struct _FcFontSet;

namespace vorlith {

// Fonts through fontconfig: fonts by name, and the fallback font for a grapheme cluster the
// primary font lacks. Answers are cached, so a face at a size is always the same Font object
// (its identity tags shaping results) and a cluster is looked up once per primary font.
// Thread-safe; one shared instance serves every renderer.
class FontLookup {
public:
    static FontLookup& shared();

    // The face whose family, full name or PostScript name is `name` (letter case ignored), at
    // the face's regular style unless the name selects another; none when nothing installed
    // carries the name (fontconfig's substitutes do not count).
    [[nodiscard]] FontPtr fontNamed(std::string_view name, double pointSize);
    // A face of a file at a size, shared like the others.
    [[nodiscard]] FontPtr fontForFile(const std::string& file, int index, double pointSize);
    // `base` drawing what it lacks from `cascade` first (its own face and repeats left out),
    // shared like the faces; the plain face when nothing is left of the cascade.
    [[nodiscard]] FontPtr cascadedFont(const FontPtr& base, const std::vector<FontPtr>& cascade);

    // The font to draw a cluster (its scalars) with when `primary` lacks one of them, or when the
    // cluster asks for emoji presentation and the primary font draws no colour: the first font of
    // the primary's cascade that covers it, else the installed font fontconfig ranks first. A
    // colour font is preferred for emoji; none when the primary font serves or no installed font
    // covers the cluster.
    [[nodiscard]] FontPtr fallbackFont(const Font& primary, std::u32string_view cluster);
    // True when the font maps every scalar of the cluster that needs a glyph (joiners and
    // variation selectors need none).
    [[nodiscard]] static bool covers(const Font& font, std::u32string_view cluster);
    // True when the cluster asks to be drawn as a colour emoji: U+FE0F, a keycap, a flag, or a
    // pictograph whose default presentation is emoji (U+FE0E turns it off).
    [[nodiscard]] static bool wantsEmojiPresentation(std::u32string_view cluster) noexcept;
    // True when the cluster needs a fallback in `primary` (see fallbackFont).
    [[nodiscard]] static bool needsFallback(const Font& primary, std::u32string_view cluster);

    // Forgets every cached answer (after the installed fonts change).
    void reset();

private:
    FontLookup() = default;
    FontPtr fontForFileLocked(const std::string& file, int index, double pointSize);
    FontPtr searchFallback(const Font& primary, std::u32string_view cluster);
    // Every installed font in fontconfig's order for a family and colour wish, asked once.
    _FcFontSet* fallbackCandidatesLocked(const std::string& family, bool wantsColor);

    struct FontSetDeleter {
        void operator()(_FcFontSet* set) const noexcept;
    };

    std::mutex mutex_;
    std::map<std::tuple<std::string, int, double>, FontPtr> faces_;
    std::map<std::pair<std::string, double>, FontPtr> named_;
    // Cascaded fonts by their face, size and cascade faces.
    struct CascadeKey {
        std::string file;
        int index = 0;
        double pointSize = 0;
        std::vector<std::tuple<std::string, int, double>> cascade;
        auto operator<=>(const CascadeKey&) const = default;
    };
    std::map<CascadeKey, FontPtr> cascaded_;
    // By the primary's file, face and size and the cluster; hashed, as every cluster drawn asks.
    struct FallbackKey {
        std::string file;
        int index = 0;
        double pointSize = 0;
        uint64_t cascade = 0;
        std::u32string cluster;
        bool operator==(const FallbackKey&) const = default;
    };
    struct FallbackKeyHash {
        std::size_t operator()(const FallbackKey& k) const noexcept;
    };
    std::unordered_map<FallbackKey, FontPtr, FallbackKeyHash> fallbacks_;
    // Clusters of one scalar (most of CJK text, tens of thousands of them), by the primary's
    // number in primaries_ and the scalar, found without building a key; none when no font
    // covers the scalar.
    struct Primary {
        std::string file;
        int index = 0;
        double pointSize = 0;
        uint64_t cascade = 0;
    };
    [[nodiscard]] uint32_t primaryNumberLocked(const Font& primary);
    std::vector<Primary> primaries_;
    std::unordered_map<uint64_t, FontPtr> scalarFallbacks_;
    std::map<std::pair<std::string, bool>, std::unique_ptr<_FcFontSet, FontSetDeleter>> fallbackCandidates_;
};

} // namespace vorlith
