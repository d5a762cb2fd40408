/*
 * Turns text into a lower-case, accent-free form that is compared by user-perceived character, and
 * searches that form. Text of plain ASCII without carriage returns takes a short path where byte
 * and character positions coincide. Other text is segmented with ICU, and starts_ records where
 * each folded character begins, closed by an end boundary, while originalStarts_ holds the
 * matching offsets in the source. The searches look for bytes first and then accept a hit only if
 * it falls on those boundaries.
 */
#include "app/features/learned/FoldedText.h"

#include "runtime-core/text/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace corvane {

namespace {

// A carriage return is excluded because CR followed by LF forms a single grapheme cluster, which
// would break the one byte per character rule.
bool isSimple(std::string_view text)
{
    for (const unsigned char c : text)
        if (c >= 0x80 || c == '\r')
            return false;
    return true;
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Case folding with the combining marks of the canonical decomposition removed.
std::string foldCharacter(const icu::UnicodeString& character, const icu::Normalizer2& nfd, const icu::Normalizer2& nfc)
{
    // ICU calls do nothing once the status holds a failure, so a single check at the end covers
    // both normalizations. On failure the result is empty and the caller drops the character.
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString decomposed = nfd.normalize(character, status);
    icu::UnicodeString kept;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        // "É" decomposes to "E" and a combining acute; dropping the mark and folding gives "e".
        // Only non-spacing marks are removed, so spacing marks remain part of the character.
        if (u_charType(c) != U_NON_SPACING_MARK)
            kept.append(c);
        i += U16_LENGTH(c);
    }
    kept.foldCase();
    // Recomposing joins what the decomposition split but did not remove, such as the parts of a
    // Korean syllable.
    const icu::UnicodeString composed = nfc.normalize(kept, status);
    std::string out;
    if (U_SUCCESS(status))
        composed.toUTF8String(out);
    return out;
}

} // namespace

FoldedText::FoldedText(std::string_view text) : originalSize_(text.size())
{
    if (isSimple(text)) {
        folded_.resize(text.size());
        for (std::size_t i = 0; i < text.size(); ++i)
            folded_[i] = asciiLower(text[i]);
        return;
    }
    simple_ = false;
    // Invalid input is repaired first, and the size is then taken from the repaired text. Original
    // offsets refer to that text, not to the bytes passed in.
    const std::string valid = text::isValidUtf8(text) ? std::string(text) : text::repairedUtf8(text);
    originalSize_ = valid.size();
    const auto ascii = [&](std::size_t i) { return static_cast<unsigned char>(valid[i]) < 0x80 && valid[i] != '\r'; };
    // An ASCII byte between ASCII neighbours is a character of its own; the rest goes through
    // the grapheme segmenter in runs.
    const auto standsAlone = [&](std::size_t i) {
        return ascii(i) && (i == 0 || ascii(i - 1)) && (i + 1 == valid.size() || ascii(i + 1));
    };
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // Making a break iterator costs far more than folding a line, so each thread keeps one.
    thread_local const std::unique_ptr<icu::BreakIterator> breaks = [] {
        UErrorCode made = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> iterator(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), made));
        return U_SUCCESS(made) ? std::move(iterator) : nullptr;
    }();
    // Without ICU's services the text is left with no characters, just the end boundary at 0.
    if (U_FAILURE(status) || !breaks) {
        starts_.push_back(0);
        originalStarts_.push_back(0);
        return;
    }
    // Characters that fold to nothing, such as a lone combining mark, are skipped. This keeps
    // starts_ strictly increasing, so each boundary belongs to one character and the binary search
    // in characterIndexAt has one answer.
    const auto addCharacter = [&](std::string folded, std::size_t originalOffset) {
        if (folded.empty())
            return;
        starts_.push_back(static_cast<std::uint32_t>(folded_.size()));
        originalStarts_.push_back(static_cast<std::uint32_t>(originalOffset));
        folded_ += folded;
    };
    std::size_t i = 0;
    while (i < valid.size()) {
        if (standsAlone(i)) {
            addCharacter(std::string(1, asciiLower(valid[i])), i);
            ++i;
            continue;
        }
        // A run begins and ends at the text's edge or between two ASCII bytes other than CR, where
        // a cluster cannot continue, so cutting there splits none. In "cafe" followed by a
        // combining acute, "caf" is handled byte by byte and the "e" goes into the run with its
        // accent.
        std::size_t end = i + 1;
        while (end < valid.size() && !standsAlone(end))
            ++end;
        const icu::UnicodeString run = icu::UnicodeString::fromUTF8(std::string_view(valid).substr(i, end - i));
        breaks->setText(run);
        std::size_t originalOffset = i;
        for (int32_t from = breaks->first(), to = breaks->next(); to != icu::BreakIterator::DONE;
             from = to, to = breaks->next()) {
            const icu::UnicodeString character = run.tempSubStringBetween(from, to);
            std::string originalBytes;
            character.toUTF8String(originalBytes);
            addCharacter(foldCharacter(character, *nfd, *nfc), originalOffset);
            // Advances for skipped characters too, otherwise every later original offset in the
            // run would be too small.
            originalOffset += originalBytes.size();
        }
        i = end;
    }
    // The closing boundary lets the last character's end be read as starts_[index + 1], as for the
    // others.
    starts_.push_back(static_cast<std::uint32_t>(folded_.size()));
    originalStarts_.push_back(static_cast<std::uint32_t>(valid.size()));
}

// The index must be below the character count, since the segmented form also reads the next
// boundary.
std::string_view FoldedText::at(std::size_t index) const
{
    if (simple_)
        return std::string_view(folded_).substr(index, 1);
    return std::string_view(folded_).substr(starts_[index], starts_[index + 1] - starts_[index]);
}

std::size_t FoldedText::originalOffset(std::size_t index) const
{
    if (simple_)
        return index;
    return originalStarts_[index];
}

// Gives a character index only for a byte that begins a character. The end of the text counts as a
// boundary and yields the character count, so callers that need a real character check for it.
std::optional<std::size_t> FoldedText::characterIndexAt(std::size_t byte) const
{
    if (simple_)
        return byte <= folded_.size() ? std::optional<std::size_t>(byte) : std::nullopt;
    const auto it = std::lower_bound(starts_.begin(), starts_.end(), static_cast<std::uint32_t>(byte));
    if (it == starts_.end() || *it != byte)
        return std::nullopt;
    return static_cast<std::size_t>(it - starts_.begin());
}

bool FoldedText::startsWith(const FoldedText& prefix) const
{
    if (prefix.size() > size() || !std::string_view(folded_).starts_with(prefix.folded_))
        return false;
    // Equal bytes are not enough. "s" matches the first byte of a folded "ß", which is "ss", but
    // ends in the middle of that character and is refused.
    return byteOffset(prefix.size()) == prefix.folded_.size();
}

std::optional<std::size_t> FoldedText::find(const FoldedText& needle, std::size_t from) const
{
    const std::size_t n = size(), m = needle.size();
    // Testing from against n first keeps n - from from wrapping around.
    if (from > n || m > n - from)
        return std::nullopt;
    // Byte matches count only where they start and end on character boundaries.
    for (std::size_t at = folded_.find(needle.folded_, byteOffset(from)); at != std::string::npos;
         at = folded_.find(needle.folded_, at + 1)) {
        const auto index = characterIndexAt(at);
        if (index && *index + m <= n && byteOffset(*index + m) == at + needle.folded_.size())
            return index;
    }
    return std::nullopt;
}

// Looks for one character of the needle from a character position onwards. The hit must cover
// exactly one character of this text, so a folded "ß" does not match two separate letters "ss".
std::optional<std::size_t> FoldedText::findCharacter(const FoldedText& needle, std::size_t needleIndex,
                                                     std::size_t from) const
{
    if (from >= size())
        return std::nullopt;
    const auto character = needle.at(needleIndex);
    if (character.size() == 1 && simple_) {
        const auto found = folded_.find(character[0], from);
        if (found == std::string::npos)
            return std::nullopt;
        return found;
    }
    for (std::size_t at = findBytes(character, byteOffset(from)); at != std::string::npos;
         at = findBytes(character, at + 1)) {
        const auto index = characterIndexAt(at);
        if (index && *index < size() && byteOffset(*index + 1) == at + character.size())
            return index;
    }
    return std::nullopt;
}

// Letters take bits 0 to 25 and digits bits 26 to 35, so "b2" sets bits 1 and 28. Other bytes
// leave no trace, which makes the mask a quick way to rule a text out but never proof of a match.
std::uint64_t FoldedText::asciiMask() const
{
    std::uint64_t mask = 0;
    for (const char c : folded_) {
        if (c >= 'a' && c <= 'z')
            mask |= std::uint64_t{1} << (c - 'a');
        else if (c >= '0' && c <= '9')
            mask |= std::uint64_t{1} << (26 + c - '0');
    }
    return mask;
}

// Takes the nearest occurrence of each query character, without looking for a better-scoring
// arrangement. "gst" in "git status" finds "g" at 0 for 8, "s" at 4 for 2 and "t" right after it
// for 8, 18 in all. An empty query scores 0.
std::optional<int> FoldedText::subsequenceScore(const FoldedText& query) const
{
    int score = 0;
    std::size_t cursor = 0;
    const std::size_t n = size();
    for (std::size_t k = 0; k < query.size(); ++k) {
        const auto character = query.at(k);
        std::size_t i = cursor;
        if (simple_ && character.size() == 1) {
            const auto found = folded_.find(character[0], cursor);
            i = found == std::string::npos ? n : found;
        } else {
            // Byte search, then the character index found by stepping forward from the cursor:
            // the cursor only moves forward, so the whole walk is one pass over the text.
            i = n;
            std::size_t index = cursor;
            for (std::size_t at = findBytes(character, byteOffset(cursor)); at != std::string::npos;
                 at = findBytes(character, at + 1)) {
                while (index < n && byteOffset(index) < at)
                    ++index;
                // A hit that starts inside a character fails the first comparison, because the
                // stepping has gone past it, and one that ends inside a character fails the
                // second. The search then goes on from the next byte.
                if (index < n && byteOffset(index) == at && byteOffset(index + 1) == at + character.size()) {
                    i = index;
                    break;
                }
            }
        }
        // Both branches report a missing character as n, and one missing character rejects the
        // whole query.
        if (i >= n)
            return std::nullopt;
        score += i == cursor ? 8 : 2;
        cursor = i + 1;
    }
    return score;
}

} // namespace corvane
