#include "runtime-core/text/UnicodeText.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <array>
#include <memory>
#include <optional>
#include <stdexcept>

namespace corvane::text {

namespace {

// Next code point at `i`; invalid bytes decode as a negative value and advance by one.
UChar32 nextCodePoint(std::string_view s, std::size_t& i)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    const auto length = static_cast<int32_t>(s.size());
    auto at = static_cast<int32_t>(i);
    UChar32 c = 0;
    U8_NEXT(p, at, length, c);
    i = static_cast<std::size_t>(at);
    return c;
}

UChar32 previousCodePoint(std::string_view s, std::size_t& i)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    auto at = static_cast<int32_t>(i);
    UChar32 c = 0;
    U8_PREV(p, 0, at, c);
    i = static_cast<std::size_t>(at);
    return c;
}

// Opening a character break iterator costs more than most texts take to walk: each thread
// keeps a few it has finished with for its next texts.
class CharacterIteratorPool {
public:
    CharacterIteratorPool() = default;
    CharacterIteratorPool(const CharacterIteratorPool&) = delete;
    CharacterIteratorPool& operator=(const CharacterIteratorPool&) = delete;
    ~CharacterIteratorPool()
    {
        for (UBreakIterator* it : free_)
            ubrk_close(it);
    }
    UBreakIterator* take(UErrorCode& status)
    {
        if (free_.empty())
            return ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        UBreakIterator* it = free_.back();
        free_.pop_back();
        return it;
    }
    void give(UBreakIterator* it)
    {
        if (free_.size() < kept)
            free_.push_back(it);
        else
            ubrk_close(it);
    }

private:
    static constexpr std::size_t kept = 4;
    std::vector<UBreakIterator*> free_;
};

CharacterIteratorPool& characterIterators()
{
    thread_local CharacterIteratorPool pool;
    return pool;
}

struct BreakIteratorCloser {
    void operator()(UBreakIterator* it) const { characterIterators().give(it); }
};
using BreakIterator = std::unique_ptr<UBreakIterator, BreakIteratorCloser>;

// A character break iterator over one UTF-8 text at a time; the text must outlive its use.
class CharacterBreaks {
public:
    CharacterBreaks() = default;
    CharacterBreaks(const CharacterBreaks&) = delete;
    CharacterBreaks& operator=(const CharacterBreaks&) = delete;
    ~CharacterBreaks() { utext_close(&text_); }

    // The iterator set to `utf8`, at its start; null when ICU refuses (never expected).
    UBreakIterator* set(std::string_view utf8)
    {
        UErrorCode status = U_ZERO_ERROR;
        utext_openUTF8(&text_, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
        if (U_FAILURE(status))
            return nullptr;
        if (!it_) {
            it_.reset(characterIterators().take(status));
            if (U_FAILURE(status)) {
                it_.reset();
                return nullptr;
            }
        }
        ubrk_setUText(it_.get(), &text_, &status);
        return U_SUCCESS(status) ? it_.get() : nullptr;
    }

private:
    UText text_ = UTEXT_INITIALIZER;
    BreakIterator it_;
};

// Whether a code point's cluster break class breaks on both sides whatever surrounds it,
// except CR before LF: no rule joins Other, Control, CR, LF, LV or LVT to the code point
// after it or before it when that one is of these classes too (ICU's conjunct rule joins two
// consonants only across a virama, which is Extend). Extend, ZWJ, SpacingMark, Prepend,
// regional indicators and the Hangul jamo need their neighbours; invalid bytes are ICU's to split.
bool classBreaksAlone(UChar32 c)
{
    switch (u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK)) {
    case U_GCB_OTHER:
    case U_GCB_CONTROL:
    case U_GCB_CR:
    case U_GCB_LF:
    case U_GCB_LV:
    case U_GCB_LVT: return true;
    default: return false;
    }
}

// classBreaksAlone with the first two planes (most scripts, the emoji) tabled; invalid bytes
// (negative) never break alone.
class BreaksAloneTable {
public:
    BreaksAloneTable()
    {
        for (UChar32 c = 0; c < tabled; ++c)
            if (classBreaksAlone(c))
                bits_[static_cast<std::size_t>(c) >> 6] |= std::uint64_t{1} << (c & 63);
    }
    [[nodiscard]] bool operator()(UChar32 c) const
    {
        if (c < 0)
            return false;
        if (c < tabled)
            return (bits_[static_cast<std::size_t>(c) >> 6] >> (c & 63)) & 1;
        return classBreaksAlone(c);
    }

private:
    static constexpr UChar32 tabled = 0x20000;
    std::array<std::uint64_t, tabled / 64> bits_{};
};

const BreaksAloneTable& breaksAloneTable()
{
    static const BreaksAloneTable table;
    return table;
}

bool breaksAlone(UChar32 c) { return c >= 0 && (c < 0x80 || breaksAloneTable()(c)); }

bool certainBreak(UChar32 before, UChar32 after)
{
    return breaksAlone(before) && breaksAlone(after) && !(before == '\r' && after == '\n');
}

// Cluster ends from the front of a text. Between two code points that break alone the
// boundary is certain and found without ICU; a stretch between certain boundaries that holds
// more than one code point goes alone to an ICU character break iterator. The stretch begins
// with a code point that breaks alone, and no rule looks back past one (regional indicator
// parity, emoji ZWJ sequences and conjuncts look back only through regional indicators,
// Extend and ZWJ), so ICU finds in it exactly the boundaries it finds in the whole text. The
// first two planes' classes are read from ICU once (about a millisecond).
class ForwardClusters {
public:
    // Calls visit(end) with the end of each cluster in turn, while it returns true.
    template <class Visit>
    void each(std::string_view text, Visit visit)
    {
        const BreaksAloneTable& breaksAlone = breaksAloneTable();
        const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
        const auto size = static_cast<int32_t>(text.size());
        std::size_t start = 0;      // of the stretch
        std::size_t codePoints = 0; // in it
        bool lastAlone = false;
        bool lastCr = false;
        int32_t i = 0;
        while (i < size) {
            const int32_t at = i;
            const std::uint8_t first = p[i];
            bool alone = true;
            if (first < 0x80) {
                ++i;
            } else {
                UChar32 c = 0;
                U8_NEXT(p, i, size, c);
                alone = breaksAlone(c);
            }
            if (alone && lastAlone && !(lastCr && first == '\n')) {
                if (!stretchEnds(text, start, static_cast<std::size_t>(at), codePoints == 1, visit))
                    return;
                start = static_cast<std::size_t>(at);
                codePoints = 0;
            }
            ++codePoints;
            lastAlone = alone;
            lastCr = first == '\r';
            // ASCII after ASCII that begins a stretch: a boundary before each byte but after CR.
            if (first < 0x80 && codePoints == 1) {
                while (i < size && p[i] < 0x80 && p[i - 1] != '\r') {
                    if (!visit(static_cast<std::size_t>(i)))
                        return;
                    start = static_cast<std::size_t>(i);
                    ++i;
                }
                lastCr = p[i - 1] == '\r';
            }
        }
        if (codePoints > 0)
            stretchEnds(text, start, text.size(), codePoints == 1 && lastAlone, visit);
    }

private:
    // `single`: the stretch is one code point that breaks alone.
    template <class Visit>
    bool stretchEnds(std::string_view text, std::size_t start, std::size_t end, bool single, Visit& visit)
    {
        const std::string_view stretch = text.substr(start, end - start);
        if (single || stretch == "\r\n")
            return visit(end);
        UBreakIterator* it = icu_.set(stretch);
        if (!it)
            return visit(end);
        for (int32_t b = ubrk_next(it); b != UBRK_DONE; b = ubrk_next(it))
            if (!visit(start + static_cast<std::size_t>(b)))
                return false;
        return true;
    }

    CharacterBreaks icu_;
};

// Grapheme cluster boundaries from the back, one step at a time. Between two code points that
// break alone the boundary is decided without ICU; the rest goes to an ICU character break
// iterator over the whole text, opened on first need. Each step starts at a boundary and gives
// the one before, which is exactly ICU's.
class BackwardClusters {
public:
    explicit BackwardClusters(std::string_view text) : text_(text) {}

    // The boundary before the cluster that ends at boundary `at` (> 0).
    std::size_t previous(std::size_t at)
    {
        const auto last = static_cast<unsigned char>(text_[at - 1]);
        if (last < 0x80) {
            if (at == 1)
                return 0;
            const auto before = static_cast<unsigned char>(text_[at - 2]);
            if (before < 0x80)
                return before == '\r' && last == '\n' ? at - 2 : at - 1;
        }
        std::size_t start = at;
        const UChar32 c = previousCodePoint(text_, start);
        if (c >= 0) {
            if (start == 0)
                return 0;
            std::size_t earlier = start;
            if (certainBreak(previousCodePoint(text_, earlier), c))
                return start;
        }
        UBreakIterator* it = icu();
        if (!it)
            return 0;
        const int32_t boundary = ubrk_preceding(it, static_cast<int32_t>(at));
        return boundary == UBRK_DONE ? 0 : static_cast<std::size_t>(boundary);
    }

private:
    UBreakIterator* icu()
    {
        if (!opened_) {
            opened_ = true;
            it_ = breaks_.set(text_);
        }
        return it_;
    }

    std::string_view text_;
    bool opened_ = false;
    CharacterBreaks breaks_;
    UBreakIterator* it_ = nullptr;
};

bool isAscii(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Runs an ICU function that writes UTF-16 into a buffer of the given capacity, growing the
// buffer once when ICU asks for more; absent when ICU fails.
template <class Convert>
std::optional<std::u16string> converted(std::size_t capacity, Convert convert)
{
    std::u16string out(capacity, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        status = U_ZERO_ERROR;
        length = convert(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &status);
        if (status != U_BUFFER_OVERFLOW_ERROR)
            break;
        out.resize(static_cast<std::size_t>(length) + 1);
    }
    if (U_FAILURE(status))
        return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
}

} // namespace

bool isWhitespaceOrNewline(char32_t c)
{
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85)
        return true;
    if (c < 0x80)
        return false;
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

bool isNewline(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

std::string repairedUtf8(std::string_view bytes)
{
    if (isValidUtf8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 16);
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t start = i;
        const UChar32 c = nextCodePoint(bytes, i);
        if (c < 0)
            out += "\xEF\xBF\xBD";
        else
            out.append(bytes.substr(start, i - start));
    }
    return out;
}

std::string_view trimmed(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        const UChar32 c = nextCodePoint(text, next);
        if (c < 0 || !isWhitespaceOrNewline(static_cast<char32_t>(c)))
            break;
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t previous = end;
        const UChar32 c = previousCodePoint(text, previous);
        if (c < 0 || !isWhitespaceOrNewline(static_cast<char32_t>(c)))
            break;
        end = previous;
    }
    return text.substr(begin, end - begin);
}

std::vector<std::string_view> tokens(std::string_view text)
{
    std::vector<std::string_view> out;
    std::size_t i = 0;
    std::size_t tokenStart = std::string_view::npos;
    while (i < text.size()) {
        const std::size_t at = i;
        const UChar32 c = nextCodePoint(text, i);
        const bool separator = c >= 0 && isWhitespaceOrNewline(static_cast<char32_t>(c));
        if (separator && tokenStart != std::string_view::npos) {
            out.push_back(text.substr(tokenStart, at - tokenStart));
            tokenStart = std::string_view::npos;
        } else if (!separator && tokenStart == std::string_view::npos) {
            tokenStart = at;
        }
    }
    if (tokenStart != std::string_view::npos)
        out.push_back(text.substr(tokenStart));
    return out;
}

std::vector<std::string_view> lines(std::string_view text)
{
    std::vector<std::string_view> out;
    std::size_t i = 0;
    std::size_t lineStart = 0;
    while (i < text.size()) {
        const std::size_t at = i;
        const auto b = static_cast<std::uint8_t>(text[i]);
        if (b < 0x80) {
            ++i;
            if (b >= 0x0A && b <= 0x0D) {
                out.push_back(text.substr(lineStart, at - lineStart));
                lineStart = i;
            }
            continue;
        }
        const UChar32 c = nextCodePoint(text, i);
        if (c >= 0 && isNewline(static_cast<char32_t>(c))) {
            out.push_back(text.substr(lineStart, at - lineStart));
            lineStart = i;
        }
    }
    out.push_back(text.substr(lineStart));
    return out;
}

std::string_view graphemePrefix(std::string_view text, std::size_t count)
{
    if (count == 0)
        return text.substr(0, 0);
    if (text.size() <= count)
        return text; // fewer bytes than characters wanted
    std::size_t n = 0;
    std::size_t boundary = text.size();
    ForwardClusters().each(text, [&](std::size_t end) {
        if (++n < count)
            return true;
        boundary = end;
        return false;
    });
    return text.substr(0, boundary);
}

std::string_view graphemeSuffix(std::string_view text, std::size_t count)
{
    if (count == 0)
        return text.substr(text.size());
    if (text.size() <= count)
        return text;
    BackwardClusters walk(text);
    std::size_t boundary = text.size();
    for (std::size_t n = 0; n < count && boundary > 0; ++n)
        boundary = walk.previous(boundary);
    return text.substr(boundary);
}

std::size_t graphemeCount(std::string_view text)
{
    std::size_t n = 0;
    ForwardClusters().each(text, [&n](std::size_t) {
        ++n;
        return true;
    });
    return n;
}

std::u16string toUtf16(std::string_view text)
{
    std::u16string out;
    if (text.empty())
        return out;
    out.resize(text.size());
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status))
        return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::string toUtf8(std::u16string_view text)
{
    std::string out;
    if (text.empty())
        return out;
    out.resize(text.size() * 3);
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length,
                       reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                       &status);
    if (U_FAILURE(status))
        return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::string nfc(std::string_view text)
{
    if (isAscii(text))
        return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* normalizer = unorm2_getNFCInstance(&status);
    if (U_FAILURE(status))
        return std::string(text);
    const std::u16string source = toUtf16(text);
    const auto sourceLength = static_cast<int32_t>(source.size());
    if (unorm2_isNormalized(normalizer, reinterpret_cast<const UChar*>(source.data()), sourceLength, &status)
        && U_SUCCESS(status))
        return std::string(text);
    const auto out = converted(source.size() * 3 + 1, [&](UChar* buffer, int32_t capacity, UErrorCode* error) {
        return unorm2_normalize(normalizer, reinterpret_cast<const UChar*>(source.data()), sourceLength, buffer,
                                capacity, error);
    });
    return out ? toUtf8(*out) : std::string(text);
}

std::string lowercased(std::string_view text)
{
    if (isAscii(text)) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    const std::u16string source = toUtf16(text);
    const auto out = converted(source.size() * 3 + 1, [&](UChar* buffer, int32_t capacity, UErrorCode* error) {
        return u_strToLower(buffer, capacity, reinterpret_cast<const UChar*>(source.data()),
                            static_cast<int32_t>(source.size()), "", error);
    });
    return out ? toUtf8(*out) : std::string(text);
}

std::string_view lastPathComponent(std::string_view path)
{
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    path = path.substr(0, end);
    if (path == "/")
        return path;
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace corvane::text
