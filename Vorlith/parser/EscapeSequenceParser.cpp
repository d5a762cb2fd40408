#include "Vorlith/parser/EscapeSequenceParser.h"

#include "common/Log.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>

#include <syslog.h>

#include "Vorlith/base/Profiling.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorlith {

namespace {

constexpr std::uint8_t BEL = 0x07;
constexpr std::uint8_t CAN = 0x18;
constexpr std::uint8_t SUB = 0x1A;
constexpr std::uint8_t ESC = 0x1B;
constexpr std::uint8_t ST = 0x9C;

// The first index at or after i whose byte is below 0x20 (or, with stopAtST,
// equal to 0x9C); n when there is none. Blocks of 16 while they fit, so a short run
// ends without a loop whose exit depends on its length; the last bytes singly.
template <bool stopAtST>
std::size_t findStop(const std::uint8_t* d, std::size_t i, std::size_t n) noexcept
{
    auto stops = [](std::uint8_t b) { return b < 0x20 || (stopAtST && b == ST); };
#if defined(__SSE2__)
    const __m128i bound = _mm_set1_epi8(0x1F);
    const __m128i st = _mm_set1_epi8(static_cast<char>(ST));
    auto block = [&](std::size_t at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + at));
        __m128i hit = _mm_cmpeq_epi8(_mm_min_epu8(v, bound), v); // v <= 0x1F
        if constexpr (stopAtST) {
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, st));
        }
        return static_cast<unsigned>(_mm_movemask_epi8(hit));
    };
    if (i + 16 <= n) {
        if (const unsigned m = block(i); m != 0) {
            return i + static_cast<std::size_t>(__builtin_ctz(m));
        }
        i += 16;
    }
    for (; i + 64 <= n; i += 64) {
        const unsigned a = block(i), b = block(i + 16), c = block(i + 32), e = block(i + 48);
        if ((a | b | c | e) != 0) {
            const std::uint64_t all = a | (b << 16) | (static_cast<std::uint64_t>(c) << 32)
                                      | (static_cast<std::uint64_t>(e) << 48);
            return i + static_cast<std::size_t>(__builtin_ctzll(all));
        }
    }
    for (; i + 16 <= n; i += 16) {
        if (const unsigned m = block(i); m != 0) {
            return i + static_cast<std::size_t>(__builtin_ctz(m));
        }
    }
#endif
    for (; i < n; ++i) {
        if (stops(d[i])) {
            return i;
        }
    }
    return n;
}

// Whether the bytes end inside a UTF-8 character: the lead byte found by
// stepping back over at most three continuation bytes announces more bytes
// than follow it.
bool endsWithIncompleteUtf8(const std::vector<std::uint8_t>& bytes) noexcept
{
    std::size_t k = bytes.size();
    std::size_t continuations = 0;
    while (k > 0 && continuations < 3 && (bytes[k - 1] & 0xC0) == 0x80) {
        --k;
        ++continuations;
    }
    if (k == 0) {
        return false;
    }
    const std::uint8_t lead = bytes[k - 1];
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    } else {
        return false;
    }
    return length > continuations + 1;
}

constexpr std::uint8_t programStatusPrefix[] = {'7', '5', '0', '1', ';'};

bool beginsWithProgramStatus(const std::vector<std::uint8_t>& osc) noexcept
{
    return osc.size() >= 5 && std::equal(std::begin(programStatusPrefix), std::end(programStatusPrefix), osc.begin());
}

// The same test for the collected bytes followed by a new run.
bool beginsWithProgramStatus(const std::vector<std::uint8_t>& osc, const std::uint8_t* run, std::size_t count) noexcept
{
    if (osc.size() + count < 5) {
        return false;
    }
    for (std::size_t k = 0; k < 5; ++k) {
        const std::uint8_t b = k < osc.size() ? osc[k] : run[k - osc.size()];
        if (b != programStatusPrefix[k]) {
            return false;
        }
    }
    return true;
}

// Empties a collector, giving its storage back when told to or when it grew past 1 MiB.
void emptyCollector(std::vector<std::uint8_t>& bytes, bool release) noexcept
{
    if (release || bytes.capacity() > EscapeSequenceParser::collectorReleaseCapacity) {
        std::vector<std::uint8_t>().swap(bytes);
    } else {
        bytes.clear();
    }
}

bool isDigit(std::uint8_t b) noexcept { return static_cast<unsigned>(b - '0') < 10; }

// The value of k (0-4) digits whose values sit in the first k bytes of t (none gives 0):
// the digits to the top of a 32-bit word, then pairs and fours combined.
std::uint32_t fourDigitValue(std::uint32_t t, unsigned k) noexcept
{
    auto x = static_cast<std::uint32_t>(static_cast<std::uint64_t>(t) << (32 - 8 * k));
    x = (x * 2561) >> 8;
    return ((x & 0x00FF00FFu) * 6553601) >> 16;
}

// The value of the k (0-4) digits at p, read with one four-byte load.
std::uint32_t shortValue(const std::uint8_t* p, unsigned k) noexcept
{
    std::uint32_t w = 0;
    std::memcpy(&w, p, 4);
    if constexpr (std::endian::native == std::endian::big) {
        w = __builtin_bswap32(w);
    }
    return fourDigitValue(w ^ 0x30303030u, k);
}

// The leading decimal digits of the eight bytes at p: how many (0-8), and their value.
unsigned leadingDigits(const std::uint8_t* p, std::uint64_t& value) noexcept
{
    std::uint64_t w = 0;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big) {
        w = __builtin_bswap64(w);
    }
    // Byte by byte, t is the digit value for a digit and has a bit at 0xF0 in t or t + 6
    // otherwise; a carry out of a byte reaches only bytes after the first non-digit.
    const std::uint64_t t = w ^ 0x3030303030303030ull;
    const std::uint64_t nonDigit = (t | (t + 0x0606060606060606ull)) & 0xF0F0F0F0F0F0F0F0ull;
    const unsigned k = nonDigit != 0 ? static_cast<unsigned>(__builtin_ctzll(nonDigit)) / 8 : 8;
    if (k <= 4) {
        value = fourDigitValue(static_cast<std::uint32_t>(t), k);
        return k;
    }
    // The k digits to the top, leading zeros below, then pairs, fours and eights combined.
    std::uint64_t v = t << (8 * (8 - k));
    v = ((v & 0x0F0F0F0F0F0F0F0Full) * 2561) >> 8;
    v = ((v & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
    v = ((v & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32;
    value = v;
    return k;
}

constexpr std::int64_t powersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

} // namespace

// The working state of one parse call: the parser's collectors are moved in at
// the start and written back at the end, unless a reset happened meanwhile.
struct EscapeSequenceParser::Pass {
    EscapeSequenceParser& parser;
    ParserHandler& terminal;
    const std::uint8_t* data;
    std::size_t count;

    ParserState state;
    std::vector<std::uint8_t> osc;
    bool oscLimitExceeded;
    bool oscIgnoredPrefixBytes;
    std::vector<std::uint8_t> apc;
    bool apcLimitExceeded;
    CsiParameterStorage pars;
    std::uint64_t colonMask;
    std::vector<std::uint8_t> collect;
    bool parameterLimitExceeded;
    std::shared_ptr<DcsHandler> dcsHandler;

    std::int64_t printStart = -1; // pending print run
    std::int64_t dcsStart = -1;   // pending DCS data run

    Pass(EscapeSequenceParser& p, ParserHandler& t, std::span<const std::uint8_t> bytes)
        : parser(p), terminal(t), data(bytes.data()), count(bytes.size()), state(p.currentState),
          osc(std::move(p._osc)), oscLimitExceeded(p._oscLimitExceeded),
          oscIgnoredPrefixBytes(p._oscIgnoredPrefixBytes), apc(std::move(p._apc)),
          apcLimitExceeded(p._apcLimitExceeded), pars(p._pars), colonMask(p._parsColonMask),
          collect(std::move(p._collect)), parameterLimitExceeded(p._parameterLimitExceeded),
          dcsHandler(std::move(p.activeDcsHandler))
    {
        p._osc.clear();
        p._apc.clear();
        p._collect.clear();
        p.activeDcsHandler.reset();
    }

    void writeBack()
    {
        parser.currentState = state;
        parser._osc = std::move(osc);
        parser._oscLimitExceeded = oscLimitExceeded;
        parser._oscIgnoredPrefixBytes = oscIgnoredPrefixBytes;
        parser._apc = std::move(apc);
        parser._apcLimitExceeded = apcLimitExceeded;
        parser._pars = pars;
        parser._parsColonMask = colonMask;
        parser._collect = std::move(collect);
        parser._parameterLimitExceeded = parameterLimitExceeded;
        parser.activeDcsHandler = std::move(dcsHandler);
    }

    void flushPrint()
    {
        if (printStart >= 0) {
            const auto start = static_cast<std::size_t>(printStart);
            printStart = -1;
            terminal.print(data + start, static_cast<std::size_t>(currentIndex) - start);
        }
    }

    void putDcsRun()
    {
        if (dcsStart >= 0) {
            const auto start = static_cast<std::size_t>(dcsStart);
            dcsStart = -1;
            if (dcsHandler) {
                dcsHandler->put(
                    std::span<const std::uint8_t>(data + start, static_cast<std::size_t>(currentIndex) - start));
            }
        }
    }

    void emptyOsc()
    {
        emptyCollector(osc, oscLimitExceeded);
        oscLimitExceeded = false;
        oscIgnoredPrefixBytes = false;
    }

    // Clearing at the start of a sequence and after every string.
    void clearCollectors()
    {
        emptyOsc();
        emptyCollector(apc, apcLimitExceeded);
        apcLimitExceeded = false;
        pars.reset();
        colonMask = 0;
        collect.clear();
        parameterLimitExceeded = false;
        dcsStart = -1;
        terminal.clearPutbackBuffer();
    }

    void appendOsc(const std::uint8_t* run, std::size_t n)
    {
        const bool programStatus = beginsWithProgramStatus(osc, run, n);
        const auto maximum = static_cast<std::size_t>(std::max<std::int64_t>(parser.maximumOscBytes, 0));
        const std::size_t limit = programStatus ? std::min(maximum, programStatusPayloadLimit) : maximum;
        if (osc.size() + n <= limit) {
            osc.insert(osc.end(), run, run + n);
            return;
        }
        oscLimitExceeded = true;
        if (programStatus) {
            // Keep the last four bytes: enough to tell whether a 0x9C continues a character.
            std::vector<std::uint8_t> tail;
            const std::size_t fromOsc = n >= 4 ? 0 : std::min(osc.size(), 4 - n);
            tail.insert(tail.end(), osc.end() - static_cast<std::ptrdiff_t>(fromOsc), osc.end());
            tail.insert(tail.end(), run + (n >= 4 ? n - 4 : 0), run + n);
            osc.assign(tail.begin(), tail.end());
        } else if (osc.size() < limit) {
            osc.insert(osc.end(), run, run + (limit - osc.size()));
        }
    }

    void appendApc(const std::uint8_t* run, std::size_t n)
    {
        const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(parser.maximumApcBytes, 0));
        const std::size_t room = apc.size() < limit ? limit - apc.size() : 0;
        if (n > room) {
            apcLimitExceeded = true;
            n = room;
        }
        apc.insert(apc.end(), run, run + n);
    }

    void dispatchOsc(std::uint8_t terminator)
    {
        if (oscLimitExceeded || osc.empty()) {
            return;
        }
        const auto semicolon = std::find(osc.begin(), osc.end(), static_cast<std::uint8_t>(';'));
        if (semicolon == osc.begin()) {
            return;
        }
        std::int64_t code = 0;
        for (auto it = osc.begin(); it != semicolon; ++it) {
            if (!isDigit(*it)) {
                return;
            }
            const std::int64_t digit = *it - '0';
            if (code > (std::numeric_limits<std::int64_t>::max() - digit) / 10) {
                return;
            }
            code = code * 10 + digit;
        }
        if (code == 7501
            && !(osc.size() <= programStatusPayloadLimit && beginsWithProgramStatus(osc) && !oscIgnoredPrefixBytes)) {
            return;
        }
        std::span<const std::uint8_t> argument;
        if (semicolon != osc.end()) {
            const auto offset = static_cast<std::size_t>(semicolon - osc.begin()) + 1;
            argument = std::span<const std::uint8_t>(osc).subspan(offset);
        }
        terminal.oscDispatch(code, argument, terminator, parser);
    }

    // ";" or ":": a new parameter 0, or the limit flag when 24 are held.
    void separateParameter(std::uint8_t separator) noexcept
    {
        if (parameterLimitExceeded) {
            return;
        }
        if (pars.count >= CsiParameterStorage::capacity) {
            parameterLimitExceeded = true;
            return;
        }
        if (separator == ':' && pars.count - 1 < 64) {
            colonMask |= std::uint64_t{1} << (pars.count - 1);
        }
        (void)pars.appendParameter();
    }

    void run();
    std::size_t controlSequence(std::size_t i);
    std::size_t resumeCutCharacter();
    void oscRun(std::size_t& i);

    std::int64_t currentIndex = 0; // the byte being handled, for run ends
};

std::size_t EscapeSequenceParser::Pass::resumeCutCharacter()
{
    std::size_t i = 0;
    while (i < count && data[i] >= 0x80 && data[i] <= 0x9F && data[i] != ST) {
        if (!oscLimitExceeded) {
            if (!endsWithIncompleteUtf8(osc)) {
                break;
            }
            appendOsc(data + i, 1);
        }
        ++i;
    }
    return i;
}

// ESC [ at i in ground: the whole control sequence in one step when it is a private
// marker, digits and ";" up to a final byte. The actions are those the table gives for
// the same bytes; anything else (":", intermediates, controls, the end of the input)
// leaves the machine where the table would have it, and the loop goes on from there.
std::size_t EscapeSequenceParser::Pass::controlSequence(std::size_t i)
{
    currentIndex = static_cast<std::int64_t>(i);
    flushPrint();
    clearCollectors();
    terminal.clearPutbackBuffer(); // ESC and "[" each start a sequence
    std::size_t j = i + 2;
    if (j < count && data[j] >= 0x3C && data[j] <= 0x3F) {
        collect.push_back(data[j]); // private marker
        ++j;
    }
    // The values stay in registers until the end; the rules are those of addDigit and
    // separateParameter (no ":" here, so the colon mask stays 0).
    std::int64_t n = 1;
    std::int64_t v = 0;
    bool limit = false;
    // A run of up to seven digits is read in one step (the digit rule clamps the same way:
    // the value is min(exact value, 65535)); longer runs and the last bytes go singly.
    // While eight bytes remain, each value and its ";" take one step without the limit checks
    // (an empty value adds 0 times 1); the general loop below takes over for the rest.
    bool parametersEnded = false;
#if defined(__SSE2__)
    // While twenty bytes remain, values of up to four digits come from one 16-byte block:
    // its non-digit bytes end the values, and each value is read from where it starts,
    // so no read waits for the value before it. At most 16 values fit, below the limit.
    if (j + 20 <= count) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + j));
        const __m128i t = _mm_sub_epi8(block, _mm_set1_epi8('0'));
        const __m128i digits = _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(9)), t);
        unsigned stops = ~static_cast<unsigned>(_mm_movemask_epi8(digits)) & 0xFFFFu;
        const auto semicolons = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(';'))));
        unsigned at = 0;
        while (stops != 0) {
            const auto end = static_cast<unsigned>(__builtin_ctz(stops));
            if (end - at > 4) {
                break;
            }
            const std::uint32_t value = shortValue(data + j + at, end - at);
            if ((semicolons >> end & 1) == 0) {
                v = value;
                at = end;
                parametersEnded = true;
                break;
            }
            pars.storage[static_cast<std::size_t>(n - 1)] = value;
            ++n;
            at = end + 1;
            stops &= stops - 1;
        }
        j += at;
    }
#endif
    while (!parametersEnded && j + 8 <= count) {
        std::uint64_t value = 0;
        const unsigned k = leadingDigits(data + j, value);
        if (k == 8) {
            break;
        }
        v = std::min<std::int64_t>(v * powersOfTen[k] + static_cast<std::int64_t>(value),
                                   CsiParameterStorage::maximumValue);
        j += k;
        if (data[j] != ';') {
            parametersEnded = true;
            break;
        }
        if (n >= CsiParameterStorage::capacity) {
            break;
        }
        ++j;
        pars.storage[static_cast<std::size_t>(n - 1)] = v;
        v = 0;
        ++n;
    }
    while (!parametersEnded && j < count) {
        std::uint8_t c = 0;
        std::uint64_t value = 0;
        unsigned k = 8;
        if (j + 8 <= count) {
            k = leadingDigits(data + j, value);
        }
        if (k < 8) {
            if (k > 0 && !limit) {
                v = std::min<std::int64_t>(v * powersOfTen[k] + static_cast<std::int64_t>(value),
                                           CsiParameterStorage::maximumValue);
            }
            j += k;
            c = data[j];
        } else {
            c = data[j];
            if (isDigit(c)) {
                if (!limit) {
                    v = std::min<std::int64_t>(v * 10 + (c - '0'), CsiParameterStorage::maximumValue);
                }
                ++j;
                continue;
            }
        }
        if (c != ';') {
            break;
        }
        ++j;
        if (limit) {
            continue;
        }
        if (n >= CsiParameterStorage::capacity) {
            limit = true;
            continue;
        }
        pars.storage[static_cast<std::size_t>(n - 1)] = v;
        v = 0;
        ++n;
    }
    pars.storage[static_cast<std::size_t>(n - 1)] = v;
    pars.count = n;
    parameterLimitExceeded = limit;
    if (j < count && data[j] >= 0x40 && data[j] <= 0x7E) {
        const std::uint8_t finalByte = data[j];
        currentIndex = static_cast<std::int64_t>(j);
        state = ParserState::ground;
        if (!parameterLimitExceeded) {
            // No ":" came, so an SGR reads an empty colon mask (cleared without a branch).
            parser._parsColonMask &= finalByte == 'm' ? 0 : ~std::uint64_t{0};
            terminal.csiDispatch(finalByte, pars.view(), collect);
        }
        return j + 1;
    }
    state = j > i + 2 ? ParserState::csiParam : ParserState::csiEntry;
    return j;
}

// OSC payload from i (action oscPut in oscString).
void EscapeSequenceParser::Pass::oscRun(std::size_t& i)
{
    std::size_t start = i;
    for (;;) {
        if (oscLimitExceeded && !beginsWithProgramStatus(osc)) {
            // Over the limit: skipped unexamined up to the next control byte.
            i = findStop<false>(data, start, count);
            return;
        }
        const std::size_t stop = findStop<true>(data, start, count);
        appendOsc(data + start, stop - start);
        if (stop < count && data[stop] == ST) {
            if (endsWithIncompleteUtf8(osc)) {
                appendOsc(data + stop, 1); // a continuation byte, not ST
                start = stop + 1;
                continue;
            }
            dispatchOsc(ST);
            clearCollectors();
            state = ParserState::ground;
            i = stop + 1;
            return;
        }
        i = stop;
        return;
    }
}

void EscapeSequenceParser::Pass::run()
{
    std::size_t i = state == ParserState::oscString ? resumeCutCharacter() : 0;
    while (i < count) {
        const std::uint8_t b = data[i];
        if (state == ParserState::ground && b >= 0x20) {
            if (printStart < 0) {
                printStart = static_cast<std::int64_t>(i);
            }
            i = findStop<false>(data, i + 1, count);
            continue;
        }
        if (state == ParserState::ground && b == ESC && i + 1 < count && data[i + 1] == '[') {
            i = controlSequence(i);
            continue;
        }
        if ((state == ParserState::csiParam || state == ParserState::csiEntry) && (isDigit(b) || b == ';')) {
            // Parameters in a tight loop: digits and ";" (":" goes through the table).
            state = ParserState::csiParam;
            do {
                const std::uint8_t c = data[i];
                if (isDigit(c)) {
                    if (!parameterLimitExceeded) {
                        pars.addDigit(c - '0');
                    }
                } else {
                    separateParameter(c);
                }
                ++i;
            } while (i < count && (isDigit(data[i]) || data[i] == ';'));
            continue;
        }

        currentIndex = static_cast<std::int64_t>(i);
        const std::uint8_t entry = parser.table.entry(state, b);
        const ParserAction action = TransitionTable::action(entry);
        const ParserState next = TransitionTable::nextState(entry);

        if (state == ParserState::dcsPassthrough && dcsStart >= 0 && action != ParserAction::dcsPut
            && action != ParserAction::dcsUnhook && !(action == ParserAction::error && b >= 0xA0)) {
            // Leaving the data run hands it on, as the end of a pass would, so
            // that how the input was cut never changes what the handler gets.
            putDcsRun();
        }

        switch (action) {
        case ParserAction::ignore:
            if (state == ParserState::oscString && b < 0x20) {
                if (beginsWithProgramStatus(osc)) {
                    appendOsc(&b, 1);
                } else {
                    oscIgnoredPrefixBytes = true;
                }
            }
            flushPrint();
            state = next;
            break;
        case ParserAction::error:
            if (b >= 0xA0) {
                if (state == ParserState::csiIgnore || state == ParserState::dcsIgnore
                    || state == ParserState::sosPmApcString) {
                    break;
                }
                if (state == ParserState::dcsPassthrough) {
                    if (dcsStart < 0) {
                        dcsStart = static_cast<std::int64_t>(i);
                    }
                    break;
                }
            }
            if (!terminal.silentLog()) {
                parser.reportParsingError(*this, data, i, terminal);
            }
            state = next;
            break;
        case ParserAction::print:
            if (printStart < 0) {
                printStart = static_cast<std::int64_t>(i);
            }
            break;
        case ParserAction::execute:
            flushPrint();
            state = next;
            terminal.execute(b);
            break;
        case ParserAction::oscStart:
            flushPrint();
            if (next == ParserState::apcString) {
                emptyCollector(apc, true);
                apcLimitExceeded = false;
            } else {
                emptyOsc();
            }
            state = next;
            break;
        case ParserAction::oscPut:
            if (state == ParserState::apcString) {
                const std::size_t stop = findStop<false>(data, i, count);
                appendApc(data + i, stop - i);
                i = stop;
            } else {
                oscRun(i);
            }
            continue;
        case ParserAction::oscEnd:
            if (state == ParserState::apcString) {
                if (!apcLimitExceeded && !apc.empty() && b != CAN && b != SUB) {
                    terminal.apcDispatch(apc[0], std::span<const std::uint8_t>(apc).subspan(1));
                }
                clearCollectors();
                state = b == ESC ? ParserState::escape : ParserState::ground;
            } else if (b == ESC && beginsWithProgramStatus(osc) && !oscLimitExceeded && !oscIgnoredPrefixBytes) {
                state = ParserState::programStatusEscape; // ST or not decides on the next byte
            } else {
                if (b == BEL || b == ESC) {
                    dispatchOsc(b);
                }
                clearCollectors();
                state = b == ESC ? ParserState::escape : ParserState::ground;
            }
            break;
        case ParserAction::csiDispatch:
            state = next;
            if (!parameterLimitExceeded) {
                if (b == 'm') {
                    parser._parsColonMask = colonMask;
                }
                terminal.csiDispatch(b, pars.view(), collect);
            }
            break;
        case ParserAction::param:
            if (isDigit(b)) {
                if (!parameterLimitExceeded) {
                    pars.addDigit(b - '0');
                }
            } else {
                separateParameter(b);
            }
            state = next;
            break;
        case ParserAction::collect:
            if (collect.size() < maximumIntermediateBytes) {
                collect.push_back(b);
            } else {
                parameterLimitExceeded = true; // no real sequence has this many
            }
            state = next;
            break;
        case ParserAction::escDispatch:
            if (state == ParserState::programStatusEscape) {
                if (b == '\\') {
                    dispatchOsc(ESC);
                    clearCollectors();
                    state = ParserState::ground;
                    break;
                }
                // Not ST: the OSC 7501 is dropped and the byte read again after ESC.
                emptyOsc();
                state = ParserState::escape;
                continue;
            }
            state = next;
            if (!parameterLimitExceeded) {
                terminal.escDispatch(collect, b);
            }
            break;
        case ParserAction::clear:
            flushPrint();
            clearCollectors();
            state = next;
            break;
        case ParserAction::dcsHook:
            dcsHandler.reset();
            state = next;
            if (!parameterLimitExceeded) {
                std::shared_ptr<DcsHandler> handler;
                if (parser.dcsHandlerFactory) {
                    handler = parser.dcsHandlerFactory(collect, b, pars.view());
                }
                if (!handler) {
                    handler = terminal.dcsHandlerFor(collect, b, pars.view(), parser);
                }
                if (handler) {
                    dcsHandler = handler;
                    handler->hook(collect, pars.view(), b);
                }
            }
            break;
        case ParserAction::dcsPut:
            if (dcsStart < 0) {
                dcsStart = static_cast<std::int64_t>(i);
            }
            // The rest of the data run in one step.
            while (i + 1 < count) {
                const std::uint8_t c = data[i + 1];
                if (c == CAN || c == SUB || c == ESC || (c >= 0x7F && c < 0xA0)) {
                    break;
                }
                ++i;
            }
            break;
        case ParserAction::dcsUnhook:
            if (dcsHandler) {
                putDcsRun();
                const std::shared_ptr<DcsHandler> handler = std::move(dcsHandler);
                dcsHandler.reset();
                handler->unhook();
            }
            clearCollectors();
            state = b == ESC ? ParserState::escape : ParserState::ground;
            break;
        case ParserAction::none: break;
        }
        ++i;
    }
    currentIndex = static_cast<std::int64_t>(count);
}

EscapeSequenceParser::EscapeSequenceParser(std::int64_t maximumOscBytes)
    : maximumOscBytes(std::max<std::int64_t>(maximumOscBytes, 0)), table(TransitionTable::shared())
{}

namespace {

// The "Parser.Parse" signpost interval of one pass, when profiling signposts are on.
class ParseSignpost {
public:
    ParseSignpost()
    {
        if (TerminalProfiling::signpostsEnabled()) {
            static std::atomic<unsigned long long> nextId{1};
            id_ = nextId.fetch_add(1, std::memory_order_relaxed);
            syslog(LOG_DEBUG, "Vorlith ParserProfile begin Parser.Parse id=%llu", id_);
        }
    }
    ~ParseSignpost()
    {
        if (id_ != 0) {
            syslog(LOG_DEBUG, "Vorlith ParserProfile end Parser.Parse id=%llu", id_);
        }
    }
    ParseSignpost(const ParseSignpost&) = delete;
    ParseSignpost& operator=(const ParseSignpost&) = delete;

private:
    unsigned long long id_ = 0;
};

} // namespace

void EscapeSequenceParser::parse(std::span<const std::uint8_t> bytes, ParserHandler& terminal)
{
    struct Depth {
        std::int64_t& depth;
        explicit Depth(std::int64_t& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } depth(parseDepth);
    const ParseSignpost signpost;
    const std::int64_t serialAtStart = resetSerial;

    Pass pass(*this, terminal, bytes);
    pass.run();

    // A print run never outlives its pass; a DCS string goes on as more puts.
    if (pass.state == ParserState::ground) {
        pass.flushPrint();
    }
    if (pass.state == ParserState::dcsPassthrough && pass.dcsHandler) {
        pass.putDcsRun();
    }
    if (didResetDuringParse && resetSerial != serialAtStart) {
        // A handler reset the parser: its reset state stays.
        if (parseDepth == 1) {
            didResetDuringParse = false;
        }
        return;
    }
    pass.writeBack();
}

void EscapeSequenceParser::reset(ParserHandler& terminal)
{
    if (parseDepth > 0) {
        didResetDuringParse = true;
        ++resetSerial;
    }
    currentState = initialState;
    emptyCollector(_osc, true);
    emptyCollector(_apc, true);
    _oscLimitExceeded = false;
    _oscIgnoredPrefixBytes = false;
    _apcLimitExceeded = false;
    _pars.reset();
    _parsColonMask = 0;
    _collect.clear();
    _parameterLimitExceeded = false;
    activeDcsHandler.reset();
    terminal.clearPutbackBuffer();
}

bool EscapeSequenceParser::runOscHandler(std::int64_t code, std::span<const std::uint8_t> argument) const
{
    const auto found = oscHandlers.find(code);
    if (found == oscHandlers.end() || !found->second) {
        return false;
    }
    found->second(argument);
    return true;
}

void EscapeSequenceParser::reportParsingError(const Pass& pass, const std::uint8_t* data, std::size_t i,
                                              ParserHandler&) const
{
    ParsingState report;
    report.position = static_cast<std::int64_t>(i);
    report.code = data[i];
    report.currentState = pass.state;
    report.print = pass.printStart;
    report.dcs = pass.dcsStart;
    report.osc = pass.osc;
    report.apc = pass.apc;
    report.collect = pass.collect;
    (void)report;
    corvane::systemLog("Info: Vorlith: Parsing error, state: Vorlith.ParsingState");
}

} // namespace vorlith
