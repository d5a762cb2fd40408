// Screen storage: memory per cell of a full scrollback, the scroll fast path at the
// scrollback limit, and reflow of a long wrapped scrollback.
#include "Vorlith/buffer/Buffer.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <string>

namespace {

std::atomic<uint64_t> allocationCount{0};

} // namespace

// Counting every allocation of this program lets the scroll benchmark prove it allocates nothing.
// g++ 12 takes the free inside these replacements for a mismatch with new once it inlines them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size)
{
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

using namespace vorlith;

namespace {

constexpr int64_t columns = 200;
constexpr int64_t scrollbackLines = 10000;
constexpr int64_t screenRows = 50;

// Writes a row of plain text the way the print path does: packed cells straight into storage.
void writeText(BufferLine& line, int64_t length, uint32_t seed)
{
    PackedCell* cells = line.storage().cells();
    const int64_t n = std::min(length, line.count());
    for (int64_t i = 0; i < n; ++i)
        cells[i] = PackedCell::make(PackedCell::codePoint, 'a' + static_cast<uint32_t>((i + seed) % 26), 0, 0, false, 0,
                                    0);
    line.raiseUsedLength(n);
    line.bumpContent();
}

// A normal screen whose whole ring (scrollback and screen) holds text lines.
std::unique_ptr<Buffer> fullScreen(int64_t cols, int64_t scrollback, int64_t rows)
{
    auto buffer = std::make_unique<Buffer>(cols, rows, 8, scrollback);
    buffer->fillViewport();
    auto& ring = buffer->lines();
    while (ring.count() < ring.maxLength())
        ring.push(buffer->makeLine(cols));
    for (int64_t r = 0; r < ring.count(); ++r)
        writeText(ring[r], cols, static_cast<uint32_t>(r));
    buffer->setYBase(ring.count() - rows);
    buffer->setYDisp(buffer->yBase());
    buffer->setY(rows - 1);
    return buffer;
}

void BM_ScrollbackMemoryPerCell(benchmark::State& state)
{
    double bytesPerCell = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const size_t before = mallinfo2().uordblks;
        auto buffer = fullScreen(columns, scrollbackLines, screenRows);
        const size_t after = mallinfo2().uordblks;
        const auto cells = static_cast<double>(buffer->lines().count() * columns);
        bytesPerCell = static_cast<double>(after - before) / cells;
        benchmark::DoNotOptimize(buffer.get());
    }
    state.counters["bytes_per_cell"] = bytesPerCell;
    state.counters["lines"] = static_cast<double>(scrollbackLines + screenRows);
}
BENCHMARK(BM_ScrollbackMemoryPerCell)->Unit(benchmark::kMillisecond)->Iterations(3);

// A line feed at the bottom of a full scrollback: the oldest line becomes the new bottom row.
void BM_LineFeedAtFullScrollback(benchmark::State& state)
{
    auto buffer = fullScreen(columns, scrollbackLines, screenRows);
    auto& ring = buffer->lines();
    const BidiPresentationState bidi = buffer->defaultBidiState;
    uint32_t seed = 0;
    const uint64_t before = allocationCount.load();
    for (auto _ : state) {
        ring.recycleOldest(PackedCell{}, false, bidi);
        ++buffer->linesTop;
        writeText(ring[ring.count() - 1], 80, seed++);
    }
    const uint64_t allocations = allocationCount.load() - before;
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["allocations_per_line"] = benchmark::Counter(static_cast<double>(allocations),
                                                                benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_LineFeedAtFullScrollback);

// 10,000 rows of wrapped output (logical lines of 300 cells) reflowed to 80 columns and back.
void BM_ReflowWrappedScrollback(benchmark::State& state)
{
    constexpr int64_t rows = 50;
    constexpr int64_t wrappedRows = 10000;
    Buffer buffer(columns, rows, 8, 4 * wrappedRows);
    buffer.fillViewport();
    auto& ring = buffer.lines();
    while (ring.count() < wrappedRows + rows)
        ring.push(buffer.makeLine(columns));
    for (int64_t r = 0; r < wrappedRows; ++r) {
        BufferLine& line = ring[r];
        const bool continuation = r % 2 == 1;
        line.setWrapped(continuation);
        writeText(line, continuation ? 100 : columns, static_cast<uint32_t>(r));
    }
    buffer.setYBase(ring.count() - rows);
    buffer.setYDisp(buffer.yBase());
    buffer.setY(rows - 1);
    for (auto _ : state) {
        buffer.resize(80, rows);
        buffer.resize(columns, rows);
    }
    state.counters["rows"] = static_cast<double>(ring.count());
    state.counters["wrapped_rows_at_200"] = static_cast<double>(wrappedRows);
}
BENCHMARK(BM_ReflowWrappedScrollback)->Unit(benchmark::kMillisecond);

// The ASCII run fast path: one attribute id and payload for a whole row of plain text.
void BM_PrintAsciiRun(benchmark::State& state)
{
    Buffer buffer(columns, screenRows, 8, 1000);
    buffer.fillViewport();
    std::string text(static_cast<size_t>(columns), 'x');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('a' + i % 26);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int64_t row = 0;
    for (auto _ : state) {
        buffer.setX(0);
        buffer.setY(row);
        row = (row + 1) % screenRows;
        benchmark::DoNotOptimize(buffer.bulkInsertASCII(bytes, columns, 0, 0));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * columns);
}
BENCHMARK(BM_PrintAsciiRun);

} // namespace

BENCHMARK_MAIN();
