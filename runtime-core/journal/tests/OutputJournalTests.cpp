/*
 * Checks a journal that numbers output bytes by absolute offset while keeping only the newest ones
 * in a ring of limited capacity. The tests append chunks, then read from a cursor, which pairs the
 * journal's generation with an offset. A returned batch carries the data, the cursor for the next
 * read, the journal's end offset and a flag for bytes lost before the data. Longer tests keep a
 * plain string of everything written, so that a string index equals a journal offset and expected
 * data is a substring.
 */
#include "runtime-core/journal/TerminalRuntimeOutputJournal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

using namespace corvane;

using Error = TerminalRuntimeOutputError;

namespace {

// Returns the error carried by the failure that the body throws; exceptions of other types pass
// through. The value returned after ADD_FAILURE only satisfies the signature. It equals what the
// capacity test expects, so there the recorded failure alone makes the test fail.
Error failureOf(auto&& body)
{
    try {
        body();
    } catch (const Failure<Error>& f) {
        return f.error;
    }
    ADD_FAILURE() << "no failure";
    return Error::invalidCapacity;
}

// Pairs the offset with the journal's own generation, so that a test varying the offset cannot
// fail on the generation instead.
TerminalRuntimeOutputCursor at(const TerminalRuntimeOutputJournal& j, std::uint64_t offset)
{
    return {j.generation(), offset};
}

} // namespace

TEST(OutputJournal, capacityMustLieBetweenOneByteAndSixteenMebibytes)
{
    // 16777217 is one byte above 16 MiB; the two capacities accepted below are the exact ends of
    // the range.
    for (std::int64_t bad :
         {std::int64_t{0}, std::int64_t{-1}, std::int64_t{16777217}, std::numeric_limits<std::int64_t>::min()})
        EXPECT_EQ(failureOf([&] { TerminalRuntimeOutputJournal j(bad); }), Error::invalidCapacity) << bad;
    EXPECT_NO_THROW(TerminalRuntimeOutputJournal(1));
    EXPECT_NO_THROW(TerminalRuntimeOutputJournal(16777216));
}

TEST(OutputJournal, newJournalReadsEmpty)
{
    const TerminalRuntimeOutputJournal j;
    EXPECT_EQ(j.cursor(), at(j, 0));
    EXPECT_EQ(j.retainedBytes(), 0);
    EXPECT_EQ(j.read(std::nullopt, 1), (TerminalRuntimeOutputBatch{"", at(j, 0), 0, false}));
}

TEST(OutputJournal, wrappedRingServesReadsByAbsoluteOffset)
{
    TerminalRuntimeOutputJournal j(8);
    j.append("abcdef");
    j.append("ghij");
    EXPECT_EQ(j.cursor().offset, 10u);
    EXPECT_EQ(j.retainedBytes(), 8);
    // Ten bytes went into eight places, so offsets 2 to 9 ("cdefghij") remain. A cursor at 1 asks
    // for a lost byte: the read starts at 2, sets the gap flag and, with limit 3, returns "cde"
    // and cursor 5. A cursor at 2 is the oldest one without a gap, and one at 10 is the end, which
    // reads empty. Without a cursor the read starts at the oldest byte and still reports the loss.
    struct Case {
        std::optional<std::uint64_t> after;
        std::int64_t limit;
        TerminalRuntimeOutputBatch expected;
    } cases[] = {
        {std::nullopt, 8, {"cdefghij", at(j, 10), 10, true}},
        {1, 3, {"cde", at(j, 5), 10, true}},
        {4, 8, {"efghij", at(j, 10), 10, false}},
        {10, 8, {"", at(j, 10), 10, false}},
        {2, 1, {"c", at(j, 3), 10, false}},
        {7, 8, {"hij", at(j, 10), 10, false}},
    };
    for (const auto& c : cases) {
        std::optional<TerminalRuntimeOutputCursor> after;
        if (c.after)
            after = at(j, *c.after);
        // 999 only labels the case without a cursor in a failure message.
        EXPECT_EQ(j.read(after, c.limit), c.expected) << (c.after ? *c.after : 999);
    }
}

TEST(OutputJournal, readFailuresAreCheckedLimitFirst)
{
    TerminalRuntimeOutputJournal j(8);
    j.append("abcdefghij");
    EXPECT_EQ(failureOf([&] { (void)j.read(at(j, 11), 8); }), Error::futureCursor);
    // Offset 0 is not past the end, so the foreign generation is what gets this cursor refused.
    EXPECT_EQ(failureOf([&] {
                  (void)j.read(TerminalRuntimeOutputCursor{Uuid::random(), 0}, 8);
              }),
              Error::generationChanged);
    // Both arguments are bad here: offset 11 is past the end at 10, and limit 9 exceeds the
    // capacity of 8. Getting invalidLimit proves which check runs first.
    EXPECT_EQ(failureOf([&] { (void)j.read(at(j, 11), 9); }), Error::invalidLimit);
    EXPECT_EQ(failureOf([&] { (void)j.read(std::nullopt, 0); }), Error::invalidLimit);
    // A cursor exactly at the end is valid; it is where a reader that has caught up stands.
    EXPECT_NO_THROW((void)j.read(at(j, 10), 8));
    EXPECT_EQ(wireCode(Error::futureCursor), "future_cursor");
    EXPECT_EQ(wireCode(Error::generationChanged), "generation_changed");
    // This wire code does not follow the enumerator's name, unlike the two above.
    EXPECT_EQ(wireCode(Error::invalidLimit), "invalid_request");
}

TEST(OutputJournal, oversizedAppendKeepsOnlyItsTail)
{
    TerminalRuntimeOutputJournal j(4);
    j.append("abcdefg");
    // The offset counts all seven bytes although only four are kept, so "defg" holds offsets 3 to
    // 6.
    EXPECT_EQ(j.cursor().offset, 7u);
    EXPECT_EQ(j.retainedBytes(), 4);
    EXPECT_EQ(j.read(std::nullopt, 4), (TerminalRuntimeOutputBatch{"defg", at(j, 7), 7, true}));
    j.append("");
    EXPECT_EQ(j.cursor().offset, 7u);
    // "h" takes offset 7 and pushes out offset 3. The cursor at 5 is still retained, so the read
    // has no gap.
    j.append("h");
    EXPECT_EQ(j.read(at(j, 5), 4), (TerminalRuntimeOutputBatch{"fgh", at(j, 8), 8, false}));
}

TEST(OutputJournal, sequentialReadersSeeEveryRetainedByteOnce)
{
    TerminalRuntimeOutputJournal j(64);
    std::string written, seen;
    std::optional<TerminalRuntimeOutputCursor> cursor;
    // Chunks run from 1 to 7 bytes against a read limit of 5. The chunks of 6 and 7 leave 1 and
    // then 3 bytes unread, which the next round clears, so the backlog never nears 64 and no gap
    // may appear.
    for (int round = 0; round < 50; ++round) {
        const std::string chunk(static_cast<std::size_t>(round % 7 + 1), static_cast<char>('a' + round % 26));
        j.append(chunk);
        written += chunk;
        const auto batch = j.read(cursor, 5);
        EXPECT_FALSE(batch.hasGap) << round;
        seen += batch.data;
        // Passing on the returned cursor is what keeps the next read from repeating or skipping
        // bytes.
        cursor = batch.cursor;
    }
    while (cursor->offset < j.cursor().offset) {
        const auto batch = j.read(cursor, 64);
        seen += batch.data;
        cursor = batch.cursor;
    }
    EXPECT_EQ(seen, written);
}

TEST(OutputJournal, overflowingAppendChangesNothing)
{
    TerminalRuntimeOutputJournal j(4);
    j.append("ab");
    const char byte = 'x';
    // Checked before any byte is read, so the length alone is enough.
    const std::string_view huge(&byte, std::numeric_limits<std::size_t>::max());
    // The journal stands at offset 2; with a 64-bit size, adding 2^64 - 1 would wrap the offset
    // round to 1.
    EXPECT_EQ(failureOf([&] { j.append(huge); }), Error::offsetOverflow);
    EXPECT_EQ(j.cursor().offset, 2u);
    EXPECT_EQ(j.read(std::nullopt, 4).data, "ab");
}

TEST(OutputJournal, cursorJsonHasExactlyGenerationAndOffset)
{
    // The offset is the largest unsigned 64-bit value, which a signed integer or a double could
    // not carry through the round trip.
    const char* text = R"({"generation":"00000000-0000-0000-0000-0000000000AB","offset":18446744073709551615})";
    const auto cursor = TerminalRuntimeOutputCursor::fromJson(Json::parse(text));
    EXPECT_EQ(cursor.offset, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(cursor.toJson(), Json::parse(text));
    for (const char* bad : {R"({"generation":"00000000-0000-0000-0000-0000000000AB"})", R"({"offset":1})",
                            R"({"generation":"00000000-0000-0000-0000-0000000000AB","offset":-1})"})
        EXPECT_THROW((void)TerminalRuntimeOutputCursor::fromJson(Json::parse(bad)), JsonDecodeError) << bad;
}

// The ring's memory follows what was written up to its capacity; every read answers as from a
// ring allocated whole, across the growth steps and the first wrap.
TEST(OutputJournal, memoryGrowsWithTheOutputAndReadsStayTheSame)
{
    constexpr std::int64_t capacity = 100000;
    TerminalRuntimeOutputJournal j(capacity);
    EXPECT_EQ(j.storageBytes(), 0);
    std::string written;
    // The running totals are 1, 16384, 16386, 36386, 76386, 99999 and exactly 100000; the next
    // chunk is the first to wrap. The chunk of capacity + 3 is larger than the whole ring.
    const std::vector<std::size_t> chunks = {1, 16383, 2, 20000, 40000, 23613, 1, 50000, 7, capacity + 3, 5};
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        std::string chunk(chunks[i], '\0');
        // The letter depends on the absolute offset with period 23, so data read from a wrong
        // place in the ring shows up as different letters.
        for (std::size_t k = 0; k < chunk.size(); ++k)
            chunk[k] = static_cast<char>('a' + (written.size() + k) % 23);
        j.append(chunk);
        written += chunk;
        SCOPED_TRACE(i);
        EXPECT_LE(j.storageBytes(), capacity);
        EXPECT_GE(j.storageBytes(), std::min<std::int64_t>(static_cast<std::int64_t>(written.size()), capacity));
        const std::size_t kept = std::min<std::size_t>(written.size(), capacity);
        const auto all = j.read(std::nullopt, capacity);
        EXPECT_EQ(all.data, written.substr(written.size() - kept));
        EXPECT_EQ(all.hasGap, written.size() > kept);
        // Starts in the middle of what is retained: with 150000 written and 100000 kept, it reads
        // from offset 100000.
        const std::uint64_t from = written.size() - kept / 2;
        EXPECT_EQ(j.read(at(j, from), capacity).data, written.substr(from));
    }
    EXPECT_EQ(j.storageBytes(), capacity);
    // A quiet session's journal stays small.
    TerminalRuntimeOutputJournal quiet(TerminalRuntimeOutputJournal::defaultCapacity);
    quiet.append("$ ");
    EXPECT_LT(quiet.storageBytes(), 65536);
}

// A journal that continues an earlier one serves the earlier bytes at their offsets under its
// own generation, then its own output after them, across its growth and its wrap.
TEST(OutputJournal, aContinuedJournalGoesOnAtTheEarlierOffsets)
{
    // The vectors hold chunk sizes. In the second case the earlier journal has written 150 bytes
    // and kept 100, so the new one starts at offset 150 with bytes from offset 50 on. In the third
    // it has room for only 40 of 90 bytes, offsets 50 to 89.
    struct Case {
        std::int64_t earlierCapacity;
        std::int64_t capacity;
        std::vector<std::size_t> earlier;
        std::vector<std::size_t> later;
    } cases[] = {
        {100, 100, {30}, {10, 50, 40}},     // taken whole, then wrapped
        {100, 100, {70, 80}, {5, 200}},     // the earlier ring had wrapped
        {100, 40, {90}, {3}},               // a smaller journal keeps the newest
        {100000, 100000, {20000}, {16384}}, // grows from what it took
        {100, 100, {}, {7}},                // nothing earlier
    };
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        const auto& c = cases[n];
        SCOPED_TRACE(n);
        std::string written;
        // Adds to the shared string as it builds each chunk, so the letters run on from the
        // earlier journal into the later one.
        const auto chunk = [&](std::size_t size) {
            std::string s(size, '\0');
            for (std::size_t k = 0; k < size; ++k)
                s[k] = static_cast<char>('a' + (written.size() + k) % 23);
            written += s;
            return s;
        };
        TerminalRuntimeOutputJournal earlier(c.earlierCapacity);
        for (auto size : c.earlier)
            earlier.append(chunk(size));
        TerminalRuntimeOutputJournal j(c.capacity);
        ASSERT_NE(j.generation(), earlier.generation());
        ASSERT_TRUE(j.continueFrom(earlier));
        EXPECT_EQ(j.cursor(), at(j, written.size()));
        // The second call succeeds only in the last case, where nothing was taken over and the
        // journal is still empty.
        EXPECT_EQ(j.continueFrom(earlier), written.empty()) << "only an empty journal continues another";
        for (auto size : c.later) {
            j.append(chunk(size));
            // The retained count is part of the minimum because a journal can take over no more
            // than the earlier ring still held.
            const auto kept = std::min<std::size_t>(
                {written.size(), static_cast<std::size_t>(c.capacity), static_cast<std::size_t>(j.retainedBytes())});
            EXPECT_EQ(j.read(std::nullopt, c.capacity).data, written.substr(written.size() - kept));
            const std::uint64_t from = written.size() - kept / 2;
            EXPECT_EQ(j.read(at(j, from), c.capacity).data, written.substr(from));
            EXPECT_LE(j.storageBytes(), c.capacity);
        }
        EXPECT_EQ(j.cursor().offset, written.size());
        // Taking over the bytes does not take over the generation: cursors from the earlier
        // journal are refused.
        EXPECT_EQ(failureOf([&] { (void)j.read(at(earlier, 0), 1); }), Error::generationChanged);
    }
}
