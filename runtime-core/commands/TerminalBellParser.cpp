/*
 * Runs a resumable state machine over terminal output, counting bells outside control strings and,
 * if asked, copying the plain text. The scanners skip bytes that cannot matter in the current
 * state, and run then handles the byte they stopped at. One template serves both uses, with
 * `collect` choosing whether text is gathered. The state is loaded from state_ at the start and
 * stored at the end, so chunks must be passed in the order they were read.
 */
#include "runtime-core/commands/TerminalBellParser.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvane {

namespace {

constexpr char BEL = 0x07;
constexpr char CAN = 0x18;
constexpr char SUB = 0x1A;
constexpr char ESC = 0x1B;

// Byte scanners: each returns the first byte in [p, end) that the state must look at.
// Sixteen bytes per step where SSE2 is there; the scalar loops say what they find.

inline bool isGroundStop(unsigned char c)
{
    // Controls other than TAB, LF and CR: BEL, ESC and the dropped ones.
    return c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D;
}

#if defined(__SSE2__)
// Bit i of a mask stands for byte p[i], so the lowest set bit is the earliest hit. The mask must
// not be zero, as __builtin_ctz is undefined there; callers test it first.
inline int firstBit(unsigned mask) { return __builtin_ctz(mask); }
#endif

// BEL or ESC: all that matters in ground text when only bells are counted.
const char* findBellOrEscape(const char* p, const char* end)
{
#if defined(__SSE2__)
    const __m128i bel = _mm_set1_epi8(BEL);
    const __m128i esc = _mm_set1_epi8(ESC);
    // A block load reads 16 bytes, so it runs only while that many remain. With 40 bytes, two
    // blocks are scanned here and the last 8 by the scalar loop.
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, bel), _mm_cmpeq_epi8(v, esc))));
        if (mask)
            return p + firstBit(mask);
        p += 16;
    }
#endif
    while (p < end && *p != BEL && *p != ESC)
        ++p;
    return p;
}

const char* findGroundStop(const char* p, const char* end)
{
#if defined(__SSE2__)
    const __m128i top = _mm_set1_epi8(0x1F);
    const __m128i tab = _mm_set1_epi8(0x09);
    const __m128i lf = _mm_set1_epi8(0x0A);
    const __m128i cr = _mm_set1_epi8(0x0D);
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // SSE2 has no unsigned byte comparison, so the minimum stands in: 0x1B stays 0x1B and
        // matches, while 0xC3 becomes 0x1F and does not. A signed comparison would take UTF-8
        // bytes from 0x80 up for controls.
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, top), v); // v <= 0x1F, unsigned
        const __m128i kept = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, lf)),
                                          _mm_cmpeq_epi8(v, cr));
        // andnot inverts its first operand, which leaves controls that are not TAB, LF or CR. This
        // set must stay equal to isGroundStop, or results would depend on where the 16-byte blocks
        // fall.
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(kept, control)));
        if (mask)
            return p + firstBit(mask);
        p += 16;
    }
#endif
    while (p < end && !isGroundStop(static_cast<unsigned char>(*p)))
        ++p;
    return p;
}

// Inside an OSC: BEL, CAN, SUB or ESC. Inside a string (withBell false): CAN, SUB or ESC.
template <bool withBell>
const char* findStringStop(const char* p, const char* end)
{
#if defined(__SSE2__)
    const __m128i bel = _mm_set1_epi8(BEL);
    const __m128i can = _mm_set1_epi8(CAN);
    const __m128i sub = _mm_set1_epi8(SUB);
    const __m128i esc = _mm_set1_epi8(ESC);
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, can), _mm_cmpeq_epi8(v, sub)),
                                   _mm_cmpeq_epi8(v, esc));
        if constexpr (withBell)
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, bel));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        if (mask)
            return p + firstBit(mask);
        p += 16;
    }
#endif
    while (p < end && *p != CAN && *p != SUB && *p != ESC && (!withBell || *p != BEL))
        ++p;
    return p;
}

} // namespace

template <bool collect>
std::size_t TerminalBellParser::run(std::string_view bytes, std::string* visible)
{
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    std::size_t bells = 0;
    // The breaks below leave the switch, not the loop, so a chunk that ends inside a sequence
    // still reaches the store into state_.
    State state = state_;
    while (p < end) {
        switch (state) {
        case State::ground: {
            // When only counting, other controls change neither the count nor the state, so the
            // scan need not stop at them.
            const char* stop = collect ? findGroundStop(p, end) : findBellOrEscape(p, end);
            if constexpr (collect)
                visible->append(p, static_cast<std::size_t>(stop - p));
            p = stop;
            if (p == end)
                break;
            // The stop byte is consumed but not copied: "ab", BEL, "c" gives "abc" and one bell.
            const char c = *p++;
            if (c == ESC)
                state = State::escape;
            else if (c == BEL)
                ++bells;
            // other controls are dropped
            break;
        }
        case State::escape: {
            // A further ESC starts the sequence anew and a BEL is counted without ending it. A
            // byte not listed here completes the sequence and is not shown.
            const char c = *p++;
            switch (c) {
            case '[': state = State::csi; break;
            case ']': state = State::osc; break;
            case 'P': // DCS
            case 'X': // SOS
            case '^': // PM
            case '_': // APC
                state = State::string;
                break;
            case ESC: break;
            case BEL: ++bells; break;
            default: state = State::ground; break;
            }
            break;
        }
        case State::csi: {
            // Parameter bytes are swallowed until a final byte from 0x40 to 0x7E. In ESC "[31mhi"
            // the "m" (0x6D) ends the sequence and only "hi" is visible.
            const auto c = static_cast<unsigned char>(*p++);
            if (c == ESC)
                state = State::escape;
            else if (c == BEL)
                ++bells;
            else if (c >= 0x40 && c <= 0x7E)
                state = State::ground;
            break;
        }
        case State::osc: {
            // A BEL found here closes the string and is not counted, so a title set with ESC
            // "]0;name" BEL gives no bell.
            p = findStringStop<true>(p, end);
            if (p == end)
                break;
            const char c = *p++;
            state = c == ESC ? State::oscEscape : State::ground; // BEL terminates; CAN and SUB cancel
            break;
        }
        case State::oscEscape: {
            // ESC and backslash form the terminator. A repeated ESC keeps waiting for the
            // backslash; other bytes belong to the string again.
            const char c = *p++;
            if (c == '\\' || c == BEL)
                state = State::ground;
            else if (c != ESC)
                state = State::osc;
            break;
        }
        case State::string: {
            // BEL is ordinary content in these strings, so the scanner passes over it, and after
            // an ESC it leads back to the string state.
            p = findStringStop<false>(p, end);
            if (p == end)
                break;
            const char c = *p++;
            state = c == ESC ? State::stringEscape : State::ground;
            break;
        }
        case State::stringEscape: {
            const char c = *p++;
            if (c == '\\')
                state = State::ground;
            else if (c != ESC)
                state = State::string;
            break;
        }
        }
    }
    state_ = state;
    return bells;
}

TerminalBellParser::Result TerminalBellParser::consume(std::string_view bytes)
{
    Result result;
    result.bells = consume(bytes, result.visible);
    return result;
}

std::size_t TerminalBellParser::consume(std::string_view bytes, std::string& visible)
{
    return run<true>(bytes, &visible);
}

// The null pointer is not touched, since its only use is compiled in for `collect` alone. The
// state still advances, so accept and consume may alternate on successive chunks.
std::size_t TerminalBellParser::accept(std::string_view bytes) { return run<false>(bytes, nullptr); }

} // namespace corvane
