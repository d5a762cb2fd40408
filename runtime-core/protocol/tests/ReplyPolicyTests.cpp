/*
 * Runs tables of raw byte strings through the two policies that judge terminal input: one
 * recognises mouse reports, the other admits replies a terminal sends by itself. Both are called
 * as static functions that take the bytes and return a bool, so a case is just an input and its
 * verdict. The last test calls them from several threads at once.
 */
#include "runtime-core/protocol/TerminalMouseReportPolicy.h"
#include "runtime-core/protocol/TerminalRuntimeReplyPolicy.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace corvane;

namespace {

std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

} // namespace

TEST(MouseReportPolicy, classicSgrAndDecimalForms)
{
    // Where a letter follows a hex escape the literal is split, because "\xa9a" would be read as
    // one longer escape. The pairs differ in one detail: 0x20 passes as a button byte and 0x1f
    // does not, and without "<" the final M passes but m does not.
    const std::pair<std::string, bool> cases[] = {
        {"\x1b[M\x20\x21\x21", true},
        {"\x1b[M\x20\x1f\x21", false},
        {"\x1b[M\xc3\xa9\xc3\xa9"
         "a",
         true},                            // two 2-byte letters and one ASCII: 3 scalars
        {"\x1b[M\xc3\xa9\xc3\xa9", false}, // 4 bytes, 2 scalars
        {"\x1b[M\xff\xfe\xfd\xfc", false}, // not UTF-8
        {"\x1b[M\xff\xfe\xfd", true},      // exactly three bytes: byte test only
        {"\x1b[<0;10;20M", true},
        {"\x1b[<0;10;20m", true},
        {"\x1b[0;10;20M", true},
        {"\x1b[0;10;20m", false},
        {"\x1b[<1000;1;1M", false},
        {"\x1b[<0;123456789;1M", false},
        {"\x9b<0;1;1M", true},
        {"", false},
        {"\x1b[", false},
        {"\x1b[<0;10;20M\n", false},
        {"\x1b[<0;10;20M\x1b[<0;10;20M", false},
        {"[<0;1;1M", false},
        {"\x1b[" + std::string(62, '1'), false},
        {"\x1b[<0;1;1M" + std::string(65 - 10, ' '), false}, // 65 bytes
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(TerminalMouseReportPolicy::isMouseReport(bytes), expected) << testing::PrintToString(bytes);
}

TEST(ReplyPolicy, acceptsOnlyWhitelistedAnswers)
{
    const std::string cpr = "\x1b[12;40R";
    const std::string colour = "\x1b]11;rgb:ffff/ffff/ffff";
    // The whole input has to consist of accepted replies, so a stray byte before or after a good
    // one refuses everything. Replies may be mixed or repeated: sixteen cursor reports pass, a
    // seventeenth does not. In colours the hex digits may have either case and the components may
    // differ in length, but "rgb" must be lower case.
    const std::pair<std::string, bool> cases[] = {
        {cpr, true},
        {cpr + cpr, true},
        {repeat(cpr, 16), true},
        {repeat(cpr, 17), false},
        {colour + "\x07", true},
        {colour + "\x1b\\", true},
        {"\x1b]11;RGB:ffff/ffff/ffff\x07", false},
        {"\x1b]11;rgb:FfFf/0/a1\x07", true},
        {"\x1b_Gi=31;OK\x1b\\", true},
        {"\x1b_Gi=31;EINVAL\x1b\\", false},
        {"\x1b_Gi=31;ENOTSUP\x1b\\" + cpr + colour + "\x07", true},
        {"", false},
        {std::string(1025, 'a'), false},
        {"\x1b[\xff"
         "R",
         false},
        {"\x1b[" + std::string(80, '1') + "c", true},
        {"\x1b[" + std::string(81, '1') + "c", false},
        {cpr + "x", false},
        {cpr + "\n", false},
        {"x" + cpr, false},
        {"\x1b[12;40r", false},
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(TerminalRuntimeReplyPolicy::allows(bytes), expected) << testing::PrintToString(bytes);
}

TEST(ReplyPolicy, isSafeToCallFromManyThreads)
{
    std::vector<std::thread> threads;
    // The workers only count mismatches; the single expectation runs after the joins, when no
    // thread can still change the counter.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                if (!TerminalRuntimeReplyPolicy::allows("\x1b[1;1R")
                    || !TerminalMouseReportPolicy::isMouseReport("\x1b[<0;1;1M"))
                    ++wrong;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
