/*
 * Feeds chunks of terminal output to the parser and compares the progress it reports. The first
 * test is a table: each case gets a fresh parser and its steps run in order, so what one chunk
 * leaves behind, such as a file name, counts in the next. The other two cover the bound on the
 * text kept for a long line and the name extraction, which is called without a parser.
 */
#include "app/features/zmodem/ZModemProgressParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

using Progress = TerminalFileTransferProgress;

TEST(ZModemProgressParser, reportsTheLastLineWithItsFileNameAndFraction)
{
    struct Step {
        std::string chunk;
        std::optional<Progress> report;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Each expected report gives the fraction, the file name and the cleaned line. In the first
    // case 1024/4096 is 0.25 and the name comes from the step before. In the second the name
    // stands on an earlier line of the same chunk, so none is expected.
    const std::vector<Case> cases = {
        {"a name, then counts",
         {{"Sending: /home/u/report.pdf\n", Progress{std::nullopt, "report.pdf", "Sending: /home/u/report.pdf"}},
          {"\rBytes Sent:   1024/   4096   BPS:2048", Progress{0.25, "report.pdf", "Bytes Sent: 1024/ 4096 BPS:2048"}}}},
        {"only the last line of a chunk is read",
         {{"Sending: /home/u/report.pdf\nBytes Sent:  2048/4096\r",
           Progress{0.5, std::nullopt, "Bytes Sent: 2048/4096"}}}},
        {"percentages use their whole part and are clamped",
         {{"45.9 %\r", Progress{0.45, std::nullopt, "45.9 %"}},
          {"100%\r", Progress{1.0, std::nullopt, "100%"}},
          {"250%\r", Progress{1.0, std::nullopt, "250%"}}}},
        {"a total of 0 gives no fraction",
         {{"Bytes received: 0/0\r", Progress{std::nullopt, std::nullopt, "Bytes received: 0/0"}}}},
        {"a chunk that only ends the line reports that line again",
         {{"Receiving: notes.txt", Progress{std::nullopt, "notes.txt", "Receiving: notes.txt"}},
          {"\r\n", Progress{std::nullopt, "notes.txt", "Receiving: notes.txt"}},
          {"", std::nullopt}}},
        {"control sequences and runs of white space go",
         {{"\x1b[2K\x1b[?25l  Bytes  Sent:\t10/40 \x1b[0m\r", Progress{0.25, std::nullopt, "Bytes Sent: 10/40"}}}},
        {"bytes that are not UTF-8 are read as Latin 1",
         {{"Receiving: caf\xe9.txt\n", Progress{std::nullopt, "caf\xc3\xa9.txt", "Receiving: caf\xc3\xa9.txt"}}}},
        {"the name follows the first colon of the line, in any case",
         {{"zmodem SENDING: a:b/c.txt\n", Progress{std::nullopt, "c.txt", "zmodem SENDING: a:b/c.txt"}}}},
        {"nothing but line ends", {{"\r\n\r\n", std::nullopt}}},
    };
    for (const auto& c : cases) {
        ZModemProgressParser parser;
        for (std::size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_EQ(parser.consume(c.steps[i].chunk), c.steps[i].report) << c.name << ", step " << i;
    }
}

TEST(ZModemProgressParser, keepsOnlyTheLastCharactersOfALongLine)
{
    ZModemProgressParser parser;
    std::string line(ZModemProgressParser::maxBufferedTextLength, 'a');
    // The line is now five characters over the limit. Five leading letters have to go, while the
    // counts at its end survive and give 12/24 = 0.5.
    line += "12/24";
    const auto report = parser.consume(line);
    ASSERT_TRUE(report && report->detail);
    EXPECT_EQ(report->detail->size(), ZModemProgressParser::maxBufferedTextLength);
    EXPECT_EQ(report->percent, 0.5);
}

TEST(ZModemProgressParser, fileNameNeedsAPrefixAndAName)
{
    // A colon alone is not enough, as the byte counts show, and a trailing slash does not make the
    // name empty.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"Sending: /a/b/c.bin", "c.bin"},    {"receiving: x.txt", "x.txt"}, {"Sending:   ", std::nullopt},
        {"Bytes Sent: 10/20", std::nullopt}, {"Sending: /tmp/dir/", "dir"},
    };
    for (const auto& [line, name] : cases)
        EXPECT_EQ(ZModemProgressParser::fileName(line), name) << line;
}

} // namespace
} // namespace corvane
