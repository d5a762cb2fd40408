// Kitty graphics transfers into a terminal: 1,000 small PNG images transmitted and placed one
// after another, and one 4096 × 4096 RGBA image sent zlib-compressed in 4 KiB chunks (its
// 89 MB of base64 uncompressed would pass the 65 MiB a chunked transfer may collect). Bytes
// are the APC payload (base64) fed per iteration; the counters give the decoded pixel rate, the
// store's peak bytes beside its quota and the process's peak resident size.

#include "Vorlith/protocols/StandardProtocols.h"
#include "Vorlith/protocols/kitty/KittyGraphics.h"
#include "Vorlith/terminal/Terminal.h"
#include "common/Base64.h"

#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string b64(const std::vector<uint8_t>& bytes)
{
    return corvane::base64Encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Fills a width by height RGBA picture from a byte pattern and encodes it with libpng's simplified
// API. The seed shifts the pattern; as one byte it repeats after 256 values, so pictures 0 and 256
// in smallPNGs have the same pixels and differ only by image id.
std::vector<uint8_t> png(uint32_t width, uint32_t height, uint8_t seed)
{
    std::vector<uint8_t> pixels(std::size_t{width} * height * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 7 + seed);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t n = 0;
    // With a null buffer libpng only reports the size needed in n. The second call writes into a
    // buffer of that size and sets n to the bytes really written, which is why out is resized once
    // more.
    png_image_write_to_memory(&image, nullptr, &n, 0, pixels.data(), 0, nullptr);
    std::vector<uint8_t> out(n);
    png_image_write_to_memory(&image, out.data(), &n, 0, pixels.data(), 0, nullptr);
    out.resize(n);
    return out;
}

double peakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB, so dividing by 1024 yields MiB. It is a high-water mark for
    // the whole process, so a benchmark that runs later also reports any higher peak reached
    // before it.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

struct Target {
    // Members are destroyed in reverse order, so the host declared here outlives the terminal that
    // is built on it.
    std::shared_ptr<vorlith::TerminalDelegate> host = std::make_shared<vorlith::TerminalDelegate>();
    std::unique_ptr<vorlith::Terminal> terminal;
    uint32_t quota;

    explicit Target(uint32_t limit) : quota(limit)
    {
        vorlith::TerminalOptions options;
        options.cols = 200;
        options.rows = 50;
        options.kittyGraphics = vorlith::KittyGraphicsConfiguration(limit, {}, std::nullopt);
        terminal = std::make_unique<vorlith::Terminal>(host, options);
        terminal->setProtocols(vorlith::standardTerminalProtocols());
    }
    void feed(const std::string& bytes)
    {
        terminal->terminalLock.lock();
        terminal->feedText(bytes);
        terminal->terminalLock.unlock();
    }
    // Gives 0 when the terminal has no graphics object of this type, which largeChunked then
    // reports as an image that was not stored.
    int64_t storeBytes()
    {
        auto* graphics = dynamic_cast<vorlith::KittyGraphics*>(terminal->kittyGraphics.get());
        return graphics ? graphics->state().active().totalImageBytes : 0;
    }
};

// Commands are built before the loop, so PNG encoding is not timed, while building and tearing
// down a fresh terminal per iteration is. Each image decodes to 32 * 32 * 4 = 4,096 bytes, so
// 1,000 of them need 4,096,000, below the limit of 10,000,000.
void smallPNGs(benchmark::State& state)
{
    constexpr int count = 1000;
    std::vector<std::string> commands;
    std::size_t payload = 0;
    for (int i = 0; i < count; ++i) {
        const std::string data = b64(png(32, 32, static_cast<uint8_t>(i)));
        payload += data.size();
        // Ids run from 1 to 1000, so no image replaces an earlier one. q=2 suppresses the
        // terminal's replies, which nothing here would read.
        commands.push_back("\x1b_Ga=T,q=2,f=100,i=" + std::to_string(i + 1) + ",c=2,r=1;" + data + "\x1b\\");
    }
    int64_t peak = 0;
    uint32_t quota = 0;
    for (auto _ : state) {
        Target target(10'000'000);
        quota = target.quota;
        for (const std::string& command : commands) {
            target.feed(command);
            // Sampled after every command, so a peak is caught even if the store shrinks again
            // later in the pass.
            peak = std::max(peak, target.storeBytes());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(payload * state.iterations()));
    state.counters["store_peak_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["quota_MB"] = static_cast<double>(quota) / 1e6;
    state.counters["rss_peak_MiB"] = peakResidentMiB();
}

void largeChunked(benchmark::State& state)
{
    constexpr uint32_t side = 4096;
    // A photo-like picture: smooth gradients with a little noise.
    std::vector<uint8_t> pixels(std::size_t{side} * side * 4);
    uint32_t noise = 12345;
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            // The unsigned product wraps modulo 2^32, which keeps the sequence the same on every
            // run. The shift by 28 below keeps the top four bits, noise of 0 to 15; at x = 4095
            // red can reach 255 + 15 = 270, which the cast wraps to 14.
            noise = noise * 1103515245u + 12345u;
            uint8_t* p = &pixels[(std::size_t{y} * side + x) * 4];
            p[0] = static_cast<uint8_t>(x / 16 + (noise >> 28));
            p[1] = static_cast<uint8_t>(y / 16);
            p[2] = static_cast<uint8_t>((x + y) / 32);
            p[3] = 255;
        }
    // compressBound gives the worst-case size for the buffer. compress2 then overwrites packedSize
    // with the real length, so packed must be cut to it before encoding.
    uLongf packedSize = compressBound(static_cast<uLong>(pixels.size()));
    std::vector<uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, pixels.data(), static_cast<uLong>(pixels.size()), 6);
    packed.resize(packedSize);
    const std::string data = b64(packed);
    // Taken before pixels is emptied, because the pixel rate is worked out from it after the loop.
    const std::size_t rawBytes = pixels.size();
    pixels = {};
    constexpr std::size_t chunk = 4096;
    std::vector<std::string> commands;
    for (std::size_t at = 0; at < data.size(); at += chunk) {
        const bool first = at == 0;
        // Using >= makes a full final chunk count as the last one: with 8,192 characters the chunk
        // at 4,096 already gets m=0. Only the first chunk carries the image keys. As 4,096 is a
        // multiple of 4, no base64 group is split between chunks.
        const bool last = at + chunk >= data.size();
        commands.push_back("\x1b_G" + std::string(first ? "a=T,q=2,f=32,o=z,i=1,s=4096,v=4096," : "")
                           + (last ? "m=0;" : "m=1;") + data.substr(at, chunk) + "\x1b\\");
    }
    int64_t peak = 0;
    uint32_t quota = 0;
    for (auto _ : state) {
        Target target(100'000'000);
        quota = target.quota;
        for (const std::string& command : commands)
            target.feed(command);
        peak = std::max(peak, target.storeBytes());
        // The store must hold the decoded picture, 4096 * 4096 * 4 = 67,108,864 bytes, which fits
        // the limit of 100,000,000. Without this check a rejected transfer would pass for a very
        // fast one.
        if (target.storeBytes() != int64_t{side} * side * 4)
            state.SkipWithError("the image was not stored");
    }
    state.SetBytesProcessed(static_cast<int64_t>(data.size() * state.iterations()));
    state.counters["pixels"] = benchmark::Counter(static_cast<double>(rawBytes * state.iterations()),
                                                  benchmark::Counter::kIsRate, benchmark::Counter::kIs1024);
    state.counters["payload_MB"] = static_cast<double>(data.size()) / 1e6;
    state.counters["store_peak_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["quota_MB"] = static_cast<double>(quota) / 1e6;
    state.counters["rss_peak_MiB"] = peakResidentMiB();
}

// The fixed count of three replaces the library's own search for an iteration count.
BENCHMARK(smallPNGs)->Name("kitty/1000-small-png")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(largeChunked)->Name("kitty/4096x4096-rgba-chunked")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
