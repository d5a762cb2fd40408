// Bidi layout of a 200x50 screen per frame, as the snapshot refresh does it (rowLayout of every
// row under the terminal lock, then the deferred paragraphs resolved after it):
//   bidi/mixed/new-content   every row changed and typeset (Hebrew, Arabic, digits, Latin)
//   bidi/mixed/unchanged     a steady frame: every row answered by the paragraph cache
//   bidi/ltr/new-content     every row changed, none with right-to-left text
//   bidi/plain-scan          reading every cell of the same rows once, the yardstick
// Each reports ms per frame and its ratio to the plain scan of the same rows in the same run.

#include "PlainReport.h"

#include "Vorlith/selection/bidi/TerminalBidi.h"
#include "Vorlith/terminal/Terminal.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vorlith;
using Clock = std::chrono::steady_clock;

constexpr int64_t cols = 200;
constexpr int64_t rows = 50;
constexpr TerminalBidi::FontToken font = 1;

class QuietHost : public TerminalDelegate {};

struct Screen {
    std::shared_ptr<QuietHost> host = std::make_shared<QuietHost>();
    std::unique_ptr<Terminal> t;

    explicit Screen(const std::string& line)
    {
        TerminalOptions options;
        options.cols = cols;
        options.rows = rows;
        options.scrollback = 0;
        t = std::make_unique<Terminal>(host, options);
        std::string text;
        for (int64_t r = 0; r < rows; ++r) {
            text += "\x1b[" + std::to_string(r + 1) + ";1H";
            text += line;
        }
        t->terminalLock.withLock([&] { t->feedText(text); });
    }

    // A different digit at the start of every row, so that each row's content is new.
    void change(int frame)
    {
        std::string text;
        for (int64_t r = 0; r < rows; ++r)
            text += "\x1b[" + std::to_string(r + 1) + ";1H" + std::to_string(frame % 10000) + " ";
        t->terminalLock.withLock([&] { t->feedText(text); });
    }

    // What a snapshot refresh does for every row; returns the rows with a layout.
    int64_t layoutFrame()
    {
        std::vector<std::shared_ptr<TerminalBidi::DeferredParagraph>> pending;
        int64_t laidOut = 0;
        t->terminalLock.withLock([&] {
            Buffer& buffer = t->buffer();
            for (int64_t r = 0; r < rows; ++r) {
                auto outcome = TerminalBidi::rowLayout(buffer.yBase() + r, buffer, cols, *t, font,
                                                       BidiHostPolicy::respectTerminal);
                if (outcome.isPending())
                    pending.push_back(std::move(outcome.pending));
                else if (outcome.layout)
                    ++laidOut;
            }
        });
        TerminalBidi::resolveDeferred(pending);
        for (const auto& p : pending)
            laidOut += p->result ? static_cast<int64_t>(p->result->rows.size()) : 0;
        return laidOut;
    }

    // Every cell of every row read once, under the lock.
    uint64_t plainScan()
    {
        uint64_t sum = 0;
        t->terminalLock.withLock([&] {
            Buffer& buffer = t->buffer();
            for (int64_t r = 0; r < rows; ++r) {
                const BufferLine& line = buffer.ensureLine(buffer.yBase() + r);
                for (int64_t c = 0; c < cols;) {
                    const PackedCell cell = line.packedCell(c);
                    sum += cell.value();
                    c += cell.isWide() ? 2 : 1;
                }
            }
        });
        return sum;
    }
};

std::string repeatedTo(const std::string& unit, int64_t columns, int64_t unitColumns)
{
    std::string out;
    for (int64_t used = 0; used + unitColumns <= columns; used += unitColumns)
        out += unit;
    return out;
}

template <typename Frame>
double secondsPerFrame(int frames, Frame frame)
{
    double total = 0;
    for (int i = 0; i < frames; ++i)
        total += frame(i);
    return total / frames;
}

double timed(auto&& body)
{
    const auto start = Clock::now();
    body();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

volatile uint64_t sink = 0;

} // namespace

int main(int argc, char** argv)
{
    corvane::bench::PlainReport report(argc, argv);

    // 40 columns of mixed text: Latin, Hebrew, digits, Arabic, brackets.
    const std::string mixedUnit = "ok \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d 42 "
                                  "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 (\xd7\x90\xd7\x91) abc "
                                  "\xd9\x84\xd8\xa7 \xd8\xa8\xd8\xa8 12% [x] ";
    const std::string ltrUnit = "drwxr-xr-x 2 user group 4096 file.txt   "; // 40 columns
    Screen mixed(repeatedTo(mixedUnit, cols, 40));
    Screen ltr(repeatedTo(ltrUnit, cols, 40));

    // Warm-up: tables built, caches primed.
    sink = sink + static_cast<uint64_t>(mixed.layoutFrame()) + static_cast<uint64_t>(ltr.layoutFrame());

    const int scanFrames = 4000;
    const double scan = secondsPerFrame(scanFrames,
                                        [&](int) { return timed([&] { sink = sink + mixed.plainScan(); }); });
    const double ltrScan = secondsPerFrame(scanFrames,
                                           [&](int) { return timed([&] { sink = sink + ltr.plainScan(); }); });

    int64_t mixedRows = 0;
    const double mixedNew = secondsPerFrame(200, [&](int i) {
        mixed.change(i + 1);
        return timed([&] { mixedRows = mixed.layoutFrame(); });
    });
    const double mixedSteady = secondsPerFrame(2000,
                                               [&](int) { return timed([&] { mixedRows = mixed.layoutFrame(); }); });
    int64_t ltrRows = 0;
    const double ltrNew = secondsPerFrame(2000, [&](int i) {
        ltr.change(i + 1);
        return timed([&] { ltrRows = ltr.layoutFrame(); });
    });
    const double ltrSteady = secondsPerFrame(4000, [&](int) { return timed([&] { ltrRows = ltr.layoutFrame(); }); });

    report.add("bidi/plain-scan/mixed", scan, {{"rows", double(rows)}});
    report.add("bidi/plain-scan/ltr", ltrScan, {{"rows", double(rows)}});
    report.add("bidi/mixed/new-content", mixedNew,
               {{"ratio_to_scan", mixedNew / scan}, {"rows_laid_out", double(mixedRows)}});
    report.add("bidi/mixed/unchanged", mixedSteady,
               {{"ratio_to_scan", mixedSteady / scan}, {"rows_laid_out", double(mixedRows)}});
    report.add("bidi/ltr/new-content", ltrNew,
               {{"ratio_to_scan", ltrNew / ltrScan}, {"rows_laid_out", double(ltrRows)}});
    report.add("bidi/ltr/unchanged", ltrSteady,
               {{"ratio_to_scan", ltrSteady / ltrScan}, {"rows_laid_out", double(ltrRows)}});
    return report.finish() ? 0 : 1;
}
