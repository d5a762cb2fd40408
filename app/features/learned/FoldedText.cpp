#include "app/features/learned/FoldedText.h"

#include "runtime-core/text/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace corvane {

namespace {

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
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString decomposed = nfd.normalize(character, status);
    icu::UnicodeString kept;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK)
            kept.append(c);
        i += U16_LENGTH(c);
    }
    kept.foldCase();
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
    const std::string valid = text::isValidUtf8(text) ? std::string(text) : text::repairedUtf8(text);
    originalSize_ = valid.size();
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(valid);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaks)
        return;
    breaks->setText(unicode);
    std::size_t originalOffset = 0;
    for (int32_t start = breaks->first(), end = breaks->next(); end != icu::BreakIterator::DONE;
         start = end, end = breaks->next()) {
        const icu::UnicodeString character = unicode.tempSubStringBetween(start, end);
        std::string originalBytes;
        character.toUTF8String(originalBytes);
        std::string folded = foldCharacter(character, *nfd, *nfc);
        if (!folded.empty()) {
            starts_.push_back(static_cast<std::uint32_t>(folded_.size()));
            originalStarts_.push_back(static_cast<std::uint32_t>(originalOffset));
            folded_ += folded;
        }
        originalOffset += originalBytes.size();
    }
    starts_.push_back(static_cast<std::uint32_t>(folded_.size()));
    originalStarts_.push_back(static_cast<std::uint32_t>(originalOffset));
}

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

bool FoldedText::startsWith(const FoldedText& prefix) const
{
    if (prefix.size() > size())
        return false;
    if (simple_ && prefix.simple_)
        return std::string_view(folded_).substr(0, prefix.folded_.size()) == prefix.folded_;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (at(i) != prefix.at(i))
            return false;
    return true;
}

std::optional<std::size_t> FoldedText::find(const FoldedText& needle, std::size_t from) const
{
    const std::size_t n = size(), m = needle.size();
    if (from > n || m > n - from)
        return std::nullopt;
    if (simple_ && needle.simple_) {
        const auto found = folded_.find(needle.folded_, from);
        if (found == std::string::npos)
            return std::nullopt;
        return found;
    }
    for (std::size_t i = from; i + m <= n; ++i) {
        std::size_t k = 0;
        while (k < m && at(i + k) == needle.at(k))
            ++k;
        if (k == m)
            return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> FoldedText::findCharacter(const FoldedText& needle, std::size_t needleIndex,
                                                     std::size_t from) const
{
    if (simple_ && needle.simple_) {
        const auto found = folded_.find(needle.folded_[needleIndex], from);
        if (found == std::string::npos)
            return std::nullopt;
        return found;
    }
    const auto character = needle.at(needleIndex);
    for (std::size_t i = from; i < size(); ++i)
        if (at(i) == character)
            return i;
    return std::nullopt;
}

} // namespace corvane
