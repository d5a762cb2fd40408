// Kitty graphics commands (APC G) and clipboard messages (OSC 5522) built from the input: every
// control key with small, edge and absurd values, direct, chunked and compressed payloads of
// right and wrong sizes, PNG data, with scrolling, erasing, screen switches and resizes between
// them. After every step each screen's store holds no more pixel bytes than its quota, and its
// accounting matches what it holds.
#include "Vorlith/protocols/StandardProtocols.h"
#include "Vorlith/protocols/kitty/KittyGraphics.h"
#include "Vorlith/terminal/Terminal.h"
#include "common/Base64.h"
#include "fuzz/FuzzCheck.h"

#include <png.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using fuzzing::check;

class Host : public vorlith::TerminalDelegate {
public:
    std::optional<vorlith::CellPixelSize> cell;
    void send(vorlith::Terminal&, Bytes) override {}
    std::optional<vorlith::CellPixelSize> cellPixelSize(vorlith::Terminal&) override { return cell; }
};

struct Input {
    const uint8_t* data;
    std::size_t size;
    uint8_t byte()
    {
        if (size == 0)
            return 0;
        --size;
        return *data++;
    }
    uint32_t number()
    {
        switch (byte() % 8) {
        case 0: return 0;
        case 1: return 1;
        case 2: return byte() % 16;
        case 3: return byte();
        case 4: return 10000u + byte() % 3;
        case 5: return 0xFFFFFFFFu - byte() % 2;
        case 6: return 0x80000000u;
        default: return uint32_t{byte()} << 8 | byte();
        }
    }
    std::vector<uint8_t> bytes(std::size_t most)
    {
        const std::size_t n = std::min<std::size_t>(std::min<std::size_t>(byte() * 4, most), size);
        std::vector<uint8_t> out(data, data + n);
        data += n;
        size -= n;
        return out;
    }
};

std::string b64(const std::vector<uint8_t>& bytes)
{
    return corvane::base64Encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<uint8_t> compressed(const std::vector<uint8_t>& bytes)
{
    uLongf n = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<uint8_t> out(n);
    compress2(out.data(), &n, bytes.data(), static_cast<uLong>(bytes.size()), 1);
    out.resize(n);
    return out;
}

std::vector<uint8_t> png(uint32_t width, uint32_t height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(std::size_t{width} * height * 4, 0x7F);
    png_alloc_size_t n = 0;
    png_image_write_to_memory(&image, nullptr, &n, 0, pixels.data(), 0, nullptr);
    std::vector<uint8_t> out(n);
    png_image_write_to_memory(&image, out.data(), &n, 0, pixels.data(), 0, nullptr);
    out.resize(n);
    return out;
}

constexpr char keys[] = "aqftsvxywhSOiIpPQHVXYUzmocrCdN";
constexpr char actions[] = "tTpdDqfacx";
constexpr char deleteModes[] = "aAiInNcCpPqQxXyYzZrRfFe";

std::string control(Input& in)
{
    std::string text;
    const int pairs = in.byte() % 10;
    for (int i = 0; i < pairs; ++i) {
        const char key = keys[in.byte() % (sizeof keys - 1)];
        if (!text.empty())
            text += ',';
        text += key;
        text += '=';
        if (key == 'a')
            text += actions[in.byte() % (sizeof actions - 1)];
        else if (key == 'd')
            text += deleteModes[in.byte() % (sizeof deleteModes - 1)];
        else if (key == 't')
            text += "dfts?"[in.byte() % 5];
        else if (key == 'o')
            text += "zx"[in.byte() % 2];
        else if (key == 'H' || key == 'V' || key == 'z')
            text += std::to_string(static_cast<int32_t>(in.number()));
        else
            text += std::to_string(in.number());
    }
    return text;
}

std::string payload(Input& in, uint32_t width, uint32_t height)
{
    switch (in.byte() % 6) {
    case 0: return "";
    case 1: return b64(in.bytes(256));
    case 2: return b64(std::vector<uint8_t>(std::size_t{width % 64} * (height % 64) * 4 + in.byte() % 3, 0x55));
    case 3: return b64(compressed(std::vector<uint8_t>(std::size_t{width % 64} * (height % 64) * 4, 0x33)));
    case 4: return b64(png(1 + width % 16, 1 + height % 16));
    default: {
        std::vector<uint8_t> raw = in.bytes(64);
        return std::string(raw.begin(), raw.end()); // not base64 at all
    }
    }
}

void checkStores(vorlith::Terminal& terminal, uint32_t limit)
{
    auto* graphics = dynamic_cast<vorlith::KittyGraphics*>(terminal.kittyGraphics.get());
    if (!graphics)
        return;
    for (const auto* store : {&graphics->state().primary, &graphics->state().alternate}) {
        int64_t charged = 0;
        int64_t held = 0;
        for (const auto& [id, image] : store->imagesById) {
            charged += image.byteSize;
            held += static_cast<int64_t>(image.payload.bytes->size());
            if (image.animation)
                for (std::size_t f = 1; f < image.animation->frames.size(); ++f)
                    held += static_cast<int64_t>(image.animation->frames[f].rgba->size());
        }
        check(store->totalImageBytes == charged);
        check(held <= charged);
        check(store->totalImageBytes <= int64_t{limit});
        for (const auto& [number, id] : store->imageNumbers)
            check(store->imagesById.contains(id));
    }
    check(terminal.hasKittyPlacements
          == (!graphics->state().primary.placementsByKey.empty() || !graphics->state().alternate.placementsByKey.empty()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    Input in{data, size};
    auto host = std::make_shared<Host>();
    if (in.byte() & 1)
        host->cell = vorlith::CellPixelSize{1 + in.byte() % 20, 1 + in.byte() % 40};
    const uint32_t limit = 1 + (uint32_t{in.byte()} << 10); // up to about 256 KiB
    vorlith::TerminalOptions options;
    options.cols = 2 + in.byte() % 100;
    options.rows = 1 + in.byte() % 40;
    options.scrollback = in.byte() % 50;
    options.kittyGraphics = vorlith::KittyGraphicsConfiguration(limit, {}, std::nullopt);
    vorlith::Terminal terminal(host, options);
    terminal.setProtocols(vorlith::standardTerminalProtocols());

    terminal.terminalLock.lock();
    int steps = 0;
    while (in.size > 0 && steps++ < 64) {
        std::string bytes;
        switch (in.byte() % 8) {
        case 0:
        case 1:
        case 2: { // one command
            const std::string keys = control(in);
            bytes = "\x1b_G" + keys + ";" + payload(in, in.number(), in.number()) + "\x1b\\";
            break;
        }
        case 3: { // a chunked transfer, cut anywhere
            const uint32_t width = 1 + in.byte() % 40;
            const uint32_t height = 1 + in.byte() % 40;
            const std::string all = payload(in, width, height);
            const std::string head = "a=" + std::string(1, "tTfq"[in.byte() % 4]) + ",i=" + std::to_string(in.number())
                + ",s=" + std::to_string(width) + ",v=" + std::to_string(height) + "," + control(in);
            std::size_t at = 0;
            bool first = true;
            while (at < all.size() || first) {
                const std::size_t n = std::min<std::size_t>(all.size() - at, 1 + in.byte() * 3);
                const bool last = at + n >= all.size();
                bytes += "\x1b_G" + std::string(first ? head + "," : "") + "m=" + (last ? "0" : "1") + ";"
                    + all.substr(at, n) + "\x1b\\";
                at += n;
                first = false;
            }
            break;
        }
        case 4: { // OSC 5522
            const std::vector<uint8_t> body = in.bytes(128);
            bytes = "\x1b]5522;" + std::string(body.begin(), body.end()) + "\x1b\\";
            break;
        }
        case 5: { // scrolling and line editing
            static const char* const edits[] = {"\n\n\n", "\x1b[3S", "\x1b[2T", "\x1b[2L", "\x1b[3M", "\x1bM",
                                                "\x1b[2;5r", "\x1b[?69h\x1b[3;9s", "\x1b[?69l", "\x1b[r", "\x1b[5;3H"};
            bytes = edits[in.byte() % std::size(edits)];
            break;
        }
        case 6: { // screens, erasing, resets
            static const char* const switches[] = {"\x1b[?1049h", "\x1b[?1049l", "\x1b[?47h", "\x1b[?47l", "\x1b[2J",
                                                   "\x1b" "c", "\x1b[?40h\x1b[?3h", "\x1b[?3l", "\x1b[?1047l"};
            bytes = switches[in.byte() % std::size(switches)];
            break;
        }
        default:
            terminal.resize(2 + in.byte() % 100, 1 + in.byte() % 40);
            break;
        }
        terminal.feedText(bytes);
        checkStores(terminal, limit);
        const auto snapshot = terminal.kittyGraphicsRenderSnapshot();
        for (const auto& placement : snapshot.placements)
            check(snapshot.imagesById.contains(placement.imageId));
    }
    terminal.terminalLock.unlock();
    return 0;
}
