/*
 * Finds the first grapheme cluster with ICU's character break iterator. The scalars are turned
 * into UTF-16 for ICU, and the boundary it returns is mapped back to a scalar count.
 */
#include "Vorlith/unicode/Unicode.h"

#include <unicode/ubrk.h>
#include <unicode/utf16.h>

#include <memory>

namespace vorlith {

std::vector<uint32_t> firstGraphemeCluster(std::span<const uint32_t> scalars)
{
    if (scalars.size() <= 1)
        return {scalars.begin(), scalars.end()};
    std::u16string utf16;
    std::vector<size_t> scalarAt; // utf-16 offset -> scalar index
    for (size_t i = 0; i < scalars.size(); ++i) {
        // Replacing a bad value keeps one entry per input scalar; the result is cut from the
        // input, so the original value is returned.
        const uint32_t c = isUnicodeScalar(scalars[i]) ? scalars[i] : 0xFFFD;
        scalarAt.push_back(utf16.size());
        if (c < 0x10000) {
            utf16 += static_cast<char16_t>(c);
        } else {
            utf16 += static_cast<char16_t>(U16_LEAD(c));
            utf16 += static_cast<char16_t>(U16_TRAIL(c));
        }
    }
    // Opening an iterator costs far more than a cluster: one per thread, given each text in turn.
    struct Closer {
        void operator()(UBreakIterator* it) const noexcept { ubrk_close(it); }
    };
    thread_local std::unique_ptr<UBreakIterator, Closer> iterator;
    UErrorCode status = U_ZERO_ERROR;
    if (!iterator) {
        iterator.reset(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
        // Left empty after a failure, so the next call on this thread tries again.
        if (U_FAILURE(status))
            iterator.reset();
    }
    if (iterator)
        ubrk_setText(iterator.get(), reinterpret_cast<const UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()),
                     &status);
    if (!iterator || U_FAILURE(status))
        return {scalars.begin(), scalars.begin() + 1};
    const int32_t end = ubrk_following(iterator.get(), 0);
    size_t count = 0;
    // Two flags start at offsets 0, 2, 4 and 6. With the boundary at 4, two scalars are counted.
    while (count < scalarAt.size() && static_cast<int32_t>(scalarAt[count]) < end)
        ++count;
    return {scalars.begin(), scalars.begin() + static_cast<std::ptrdiff_t>(count == 0 ? 1 : count)};
}

} // namespace vorlith
