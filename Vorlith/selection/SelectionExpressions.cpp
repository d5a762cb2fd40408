#include "Vorlith/selection/SelectionExpressions.h"

#include <algorithm>
#include <vector>

namespace vorlith {

namespace {

bool isTrailingPunctuation(const CellCharacter& c)
{
    return c.is(U'.') || c.is(U',') || c.is(U';') || c.is(U':') || c.is(U'!') || c.is(U'?');
}

// Running counts of the brackets the URL trim balances, over [s, e).
struct BracketCounts {
    int64_t openParens = 0, closeParens = 0, openSquares = 0, closeSquares = 0;

    void add(const CellCharacter& c, int64_t d)
    {
        if (c.is(U'('))
            openParens += d;
        else if (c.is(U')'))
            closeParens += d;
        else if (c.is(U'['))
            openSquares += d;
        else if (c.is(U']'))
            closeSquares += d;
    }
};

size_t trimWithCounts(std::span<const CellCharacter> chars, size_t s, size_t e, size_t floor, BracketCounts counts)
{
    while (e > s && e > floor) {
        const CellCharacter& c = chars[e - 1];
        bool drop = isTrailingPunctuation(c);
        if (c.is(U')'))
            drop = counts.openParens < counts.closeParens;
        else if (c.is(U']'))
            drop = counts.openSquares < counts.closeSquares;
        if (!drop)
            break;
        // The counts must keep describing [s, e) as e shrinks, or the next closer would be judged
        // against brackets already dropped.
        counts.add(c, -1);
        --e;
    }
    return e;
}

bool isWebPrefixBlocker(const CellCharacter& c) { return c.is(U'/') || c.is(U'@') || isSchemeCharacter(c); }

} // namespace

size_t trimURLEnd(std::span<const CellCharacter> chars, size_t s, size_t e, size_t floor)
{
    BracketCounts counts;
    for (size_t p = s; p < e; ++p)
        counts.add(chars[p], 1);
    return trimWithCounts(chars, s, e, floor, counts);
}

std::optional<IndexRange> urlRange(std::span<const CellCharacter> chars, size_t i)
{
    if (i >= chars.size() || !isUrlCharacter(chars[i]))
        return std::nullopt;
    size_t n = i;
    while (n > 0 && isUrlCharacter(chars[n - 1]))
        --n;
    size_t k = i + 1;
    while (k < chars.size() && isUrlCharacter(chars[k]))
        ++k;

    // Scheme markers in scan order; their starts only grow.
    std::vector<IndexRange> candidates; // start, marker end
    // Here [n, k) is the unbroken URL-class stretch around i. One pass collects each place in it
    // where a URL could start.
    for (size_t j = n; j < k;) {
        if (chars[j].is(U':') && j + 2 < k && chars[j + 1].is(U'/') && chars[j + 2].is(U'/')) {
            size_t m = j;
            while (m > n && isSchemeCharacter(chars[m - 1]))
                --m;
            for (size_t s = m; s < j; ++s) {
                if (isAsciiLetter(chars[s])) {
                    candidates.emplace_back(s, j + 3);
                    break;
                }
            }
            j += 3;
            continue;
        }
        const CellCharacter& w = chars[j];
        if (j + 4 <= k && (w.is(U'w') || w.is(U'W')) && chars[j + 1] == w && chars[j + 2] == w
            && chars[j + 3].is(U'.')) {
            if (j > n && isWebPrefixBlocker(chars[j - 1])) {
                ++j;
                continue;
            }
            candidates.emplace_back(j, j + 4);
            j += 4;
            continue;
        }
        ++j;
    }
    if (candidates.empty())
        return std::nullopt;

    // Bracket counts of [s, k) for every candidate start, from one suffix pass.
    std::vector<BracketCounts> suffix(k - n + 1);
    // Built from the right, so suffix[p - n] holds the counts of [p, k) and each trim starts
    // without a recount.
    for (size_t p = k; p > n; --p) {
        suffix[p - 1 - n] = suffix[p - n];
        suffix[p - 1 - n].add(chars[p - 1], 1);
    }
    for (const auto& [s, markerEnd] : candidates) {
        if (s > i)
            break;
        // A trim that reaches i cannot win, so it stops there.
        const size_t e = trimWithCounts(chars, s, k, i, suffix[s - n]);
        if (s <= i && i < e && markerEnd < e)
            return IndexRange{s, e};
    }
    return std::nullopt;
}

std::optional<IndexRange> pathRange(std::span<const CellCharacter> chars, size_t i)
{
    if (i >= chars.size() || !isPathCharacter(chars[i]))
        return std::nullopt;
    size_t j = i;
    while (j > 0 && isPathCharacter(chars[j - 1]))
        --j;
    size_t k = i + 1;
    while (k < chars.size() && isPathCharacter(chars[k]))
        ++k;
    // Drops the full stop of a sentence, as in "src/a.txt.", but keeps the dots of "../..", where
    // no letter or number comes before the last one.
    while (k - j > 1 && chars[k - 1].is(U'.') && isLetterOrNumber(chars[k - 2]))
        --k;

    // "src/a.cpp:12:5" splits into "src/a.cpp", "12" and "5". Two colons in a row give an empty
    // segment, which counts as neither path nor number.
    std::vector<IndexRange> segments;
    size_t from = j;
    for (size_t p = j; p < k; ++p) {
        if (chars[p].is(U':')) {
            segments.emplace_back(from, p);
            from = p + 1;
        }
    }
    segments.emplace_back(from, k);

    const auto isPathSegment = [&](const IndexRange& seg) {
        bool slash = false;
        bool onlySlashes = true;
        for (size_t p = seg.first; p < seg.second; ++p) {
            slash = slash || chars[p].is(U'/');
            onlySlashes = onlySlashes && chars[p].is(U'/');
        }
        return slash && !onlySlashes;
    };
    const auto isNumberSegment = [&](const IndexRange& seg) {
        if (seg.first >= seg.second)
            return false;
        for (size_t p = seg.first; p < seg.second; ++p)
            if (!isAsciiDigit(chars[p]))
                return false;
        return true;
    };
    for (size_t index = 0; index < segments.size(); ++index) {
        if (!isPathSegment(segments[index]))
            continue;
        size_t end = segments[index].second;
        // Line and line-and-column suffixes.
        for (size_t next = index + 1; next < segments.size() && next <= index + 2; ++next) {
            if (!isNumberSegment(segments[next]))
                break;
            end = segments[next].second;
        }
        // The index may lie on the path, on a colon or on a number that was joined to it.
        // Otherwise a later segment may still cover it.
        if (segments[index].first <= i && i < end)
            return IndexRange{segments[index].first, end};
    }
    return std::nullopt;
}

bool isQuoteDelimiter(std::span<const CellCharacter> chars, size_t p, char32_t q)
{
    if (p >= chars.size() || !chars[p].is(q))
        return false;
    // An odd run of backslashes escapes the quote; in an even run they escape each other and the
    // quote counts.
    size_t backslashes = 0;
    while (backslashes < p && chars[p - 1 - backslashes].is(U'\\'))
        ++backslashes;
    if (backslashes % 2 != 0)
        return false;
    if (q == U'\'' && p > 0 && p + 1 < chars.size() && isLetter(chars[p - 1]) && isLetter(chars[p + 1]))
        return false;
    return true;
}

std::optional<IndexRange> quotedRange(std::span<const CellCharacter> chars, size_t i)
{
    if (i >= chars.size() || !isQuoteCharacter(chars[i]))
        return std::nullopt;
    const char32_t q = chars[i].scalar;
    if (!isQuoteDelimiter(chars, i, q))
        return std::nullopt;
    // An odd number of delimiters before i makes this one a closer. In "a" "b" with its quotes,
    // index 2 has one before it and gives [0, 3), while index 4 has two and opens [4, 7).
    size_t before = 0;
    for (size_t p = 0; p < i; ++p)
        if (chars[p].is(q) && isQuoteDelimiter(chars, p, q))
            ++before;
    if (before % 2 == 1) {
        for (size_t o = i; o > 0; --o)
            if (isQuoteDelimiter(chars, o - 1, q))
                return IndexRange{o - 1, i + 1};
        return std::nullopt;
    }
    for (size_t c = i + 1; c < chars.size(); ++c)
        if (isQuoteDelimiter(chars, c, q))
            return IndexRange{i, c + 1};
    return std::nullopt;
}

} // namespace vorlith
