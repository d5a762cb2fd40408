#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// A text folded for matching without regard to letter case and diacritic marks, as a sequence
// of characters (grapheme clusters, each folded on its own), so positions and lengths count
// characters and map back to the characters of the original text.
class FoldedText {
public:
    FoldedText() = default;
    explicit FoldedText(std::string_view text);

    [[nodiscard]] std::size_t size() const { return simple_ ? folded_.size() : starts_.size() - 1; }
    [[nodiscard]] bool empty() const { return size() == 0; }
    // Plain ASCII without CR: one byte a character, so byte positions are character positions.
    [[nodiscard]] bool isPlain() const { return simple_; }
    // The folded character at `index`.
    [[nodiscard]] std::string_view at(std::size_t index) const;
    // Byte range of the original character at `index`, and the original's byte length.
    [[nodiscard]] std::size_t originalOffset(std::size_t index) const;
    [[nodiscard]] std::size_t originalSize() const { return originalSize_; }
    // The folded bytes, characters one after another.
    [[nodiscard]] const std::string& bytes() const { return folded_; }
    // One bit for each ASCII letter and digit among the folded bytes: a text that lacks a bit of
    // a query's mask cannot match it.
    [[nodiscard]] std::uint64_t asciiMask() const;

    // Index of the first occurrence of `needle` (as a run of whole characters) at or after
    // `from`; none when there is none. An empty needle occurs at `from`.
    [[nodiscard]] std::optional<std::size_t> find(const FoldedText& needle, std::size_t from = 0) const;
    [[nodiscard]] bool startsWith(const FoldedText& prefix) const;
    // First index at or after `from` whose character equals needle's character `needleIndex`.
    [[nodiscard]] std::optional<std::size_t> findCharacter(const FoldedText& needle, std::size_t needleIndex,
                                                           std::size_t from) const;

    // Walks the query's characters through the text in order: 8 for one found at the cursor,
    // 2 after a gap; none when one is missing.
    [[nodiscard]] std::optional<int> subsequenceScore(const FoldedText& query) const;

private:
    // The character that starts at folded byte `byte`, when one does.
    [[nodiscard]] std::optional<std::size_t> characterIndexAt(std::size_t byte) const;
    // Folded byte offset where character `index` starts (the size for index == size()).
    [[nodiscard]] std::size_t byteOffset(std::size_t index) const { return simple_ ? index : starts_[index]; }
    // The next occurrence of a character's bytes at or after byte `from`.
    [[nodiscard]] std::size_t findBytes(std::string_view bytes, std::size_t from) const
    {
        return bytes.size() == 1 ? folded_.find(bytes[0], from) : folded_.find(bytes, from);
    }

    // Plain ASCII without CR: one byte per character, folded and original alike.
    bool simple_ = true;
    std::string folded_{};
    std::vector<std::uint32_t> starts_{};         // folded byte offset of each character, and the end
    std::vector<std::uint32_t> originalStarts_{}; // original byte offset of each character, and the end
    std::size_t originalSize_ = 0;
};

} // namespace corvane
