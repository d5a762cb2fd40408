// Kitty graphics commands (APC G) and clipboard messages (OSC 5522) built from the input: every
// control key with small, edge and absurd values, direct, chunked and compressed payloads of
// right and wrong sizes, PNG data, with scrolling, erasing, screen switches and resizes between
// them. After every step each screen's store holds no more pixel bytes than its quota, and its
// accounting matches what it holds. Clipboard messages go to a host that offers, reads, writes
// and asks as the input says: reads (listings, types, names and passwords, paste tokens), writes
// chunked anywhere with aliases, capability changes and pastes between them; every reply is a
// well-formed OSC 5522 message and no write holds more than its limit.
#include "Vorlith/protocols/KittyClipboardProtocol.h"
#include "Vorlith/protocols/StandardProtocols.h"
#include "Vorlith/protocols/kitty/KittyGraphics.h"
#include "Vorlith/terminal/Terminal.h"
#include "common/Base64.h"
#include "fuzz/FuzzCheck.h"

#include <png.h>
#include <zlib.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using fuzzing::check;

// Answers each clipboard request at once, inside the call, from the fixed bits of answers.
// Returning false without calling done is how it declines a request.
class Host : public vorlith::TerminalDelegate {
public:
    std::optional<vorlith::CellPixelSize> cell;
    // Clipboard behaviour, fixed before the terminal is fed (the protocol's queue reads it).
    std::atomic<uint8_t> capabilities{vorlith::KittyClipboardCapabilities::all};
    uint8_t answers = 0; // bit per request: whether the host serves it, and what it answers
    std::size_t written = 0;

    void send(vorlith::Terminal&, Bytes data) override
    {
        // Bytes reach the program only as OSC 5522 replies in these tests.
        const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
        if (!text.starts_with("\x1b]5522;"))
            return; // graphics replies
        // One call may carry several replies back to back. Each must begin with the 12 bytes ESC
        // ]5522;type= and end with ESC and a backslash; at moves past that two-byte terminator, so
        // stray bytes between replies fail the next check.
        std::size_t at = 0;
        while (at < text.size()) {
            check(text.substr(at, 12) == "\x1b]5522;type=");
            const std::size_t end = text.find("\x1b\\", at);
            check(end != std::string_view::npos);
            at = end + 2;
        }
    }
    std::optional<vorlith::CellPixelSize> cellPixelSize(vorlith::Terminal&) override { return cell; }
    vorlith::KittyClipboardCapabilities kittyClipboardCapabilities(vorlith::Terminal&) override
    {
        return vorlith::KittyClipboardCapabilities{capabilities.load()};
    }
    bool kittyClipboardAvailableMimeTypes(vorlith::Terminal&, vorlith::KittyClipboardLocation,
                                          std::function<void(std::optional<std::vector<std::string>>)> done) override
    {
        if (answers & 1)
            return false;
        done(answers & 2 ? std::nullopt
                         : std::optional<std::vector<std::string>>({"text/plain", "image/png", "TEXT/html"}));
        return true;
    }
    bool kittyClipboardRead(vorlith::Terminal&, vorlith::KittyClipboardLocation, const std::string& mime,
                            std::function<void(vorlith::KittyClipboardReadResult)> done) override
    {
        if (answers & 4)
            return false;
        using Kind = vorlith::KittyClipboardReadResult::Kind;
        // The length of the name decides first: text/plain has 10 characters, a multiple of 5, and
        // is unavailable whatever bit 8 says. image/png has 9, so it is busy with bit 8 set and
        // otherwise yields 9 * 700 = 6300 bytes.
        const Kind kind = mime.size() % 5 == 0 ? Kind::unavailable : answers & 8 ? Kind::busy : Kind::data;
        done({kind, std::vector<uint8_t>(kind == Kind::data ? mime.size() * 700 : 0, 'x')});
        return true;
    }
    bool kittyClipboardWrite(vorlith::Terminal&, vorlith::KittyClipboardLocation,
                             const vorlith::KittyClipboardWriteContent& content,
                             std::function<void(vorlith::KittyClipboardWriteResult)> done) override
    {
        if (answers & 16)
            return false;
        std::size_t total = 0;
        for (const auto& representation : content.representations)
            total += representation.data.size();
        check(total <= static_cast<std::size_t>(vorlith::defaultKittyClipboardWriteLimitBytes));
        written += content.resolvedRepresentations().size();
        // Bit 16 is clear here, and the same byte also gives the result: an answers of 8 casts 8 %
        // 7 = 1.
        done(static_cast<vorlith::KittyClipboardWriteResult>(answers % 7));
        return true;
    }
    bool kittyClipboardRequestPermission(vorlith::Terminal&, const vorlith::KittyClipboardPermissionRequest&,
                                         std::function<void(vorlith::KittyClipboardPermissionResult)> done) override
    {
        if (answers & 32)
            return false;
        using Kind = vorlith::KittyClipboardPermissionResult::Kind;
        // The two fields come from separate bits, so a denial can also carry the flag set by bit
        // 128.
        done({answers & 64 ? Kind::deny : Kind::allow, (answers & 128) != 0});
        return true;
    }
};

// A cursor over the fuzzer's bytes, which it doesn't own. Each choice takes bytes from the front;
// once they are spent, byte() keeps returning 0, and loops fed by it must still end.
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
    // The first byte picks a class of value. A 13 gives 13 % 8 = 5, so the result is 0xFFFFFFFF or
    // 0xFFFFFFFE, which become -1 and -2 where control casts to int32_t.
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
        // size is taken by reference, so it is compared after byte() has already used one byte up.
        // A length byte of 10 asks for 40 bytes and gets 12 if only 12 remain; 100 asks for 400
        // and is held to most.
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

std::string b64(std::string_view text) { return corvane::base64Encode(text); }

constexpr const char* mimes[] = {"text/plain", "image/png", "TEXT/PLAIN", "text/html", "a/b", "bad", ".", "x/y/z"};

// One clipboard exchange: a read, or a write with its data chunked anywhere and aliases.
std::string clipboardMessages(Input& in)
{
    const auto osc = [](const std::string& body) { return "\x1b]5522;" + body + "\x1b\\"; };
    // Adds each optional item on its own coin flip. The password is either tok, which the
    // terminal's token generator below also returns, or secret, which it never does.
    const auto who = [&] {
        std::string items;
        if (in.byte() & 1)
            items += ":loc=primary";
        if (in.byte() & 1)
            items += ":id=" + std::to_string(in.byte());
        if (in.byte() & 1)
            items += ":name=" + b64("app");
        if (in.byte() & 1)
            items += ":pw=" + b64(in.byte() & 1 ? "tok" : "secret");
        return items;
    };
    const auto mime = [&] { return std::string(mimes[in.byte() % std::size(mimes)]); };
    if (in.byte() & 1) { // read
        std::string words;
        // The count runs down to 0 inclusive, so a byte of 6 gives 6 % 4 = 2 and three names; a
        // read names at least one type.
        for (int n = in.byte() % 4; n >= 0; --n)
            words += mime() + " ";
        return osc("type=read" + who() + ";" + b64(words));
    }
    std::string out = osc("type=write" + who());
    for (int n = in.byte() % 4; n > 0; --n) {
        const std::string type = ":mime=" + b64(mime());
        if (in.byte() % 4 == 0) {
            out += osc("type=walias" + type + ";" + b64(mime() + " " + mime()));
            continue;
        }
        const std::vector<uint8_t> raw = in.bytes(512);
        const std::string all = b64(raw) + (in.byte() % 8 == 0 ? "=" : "");
        std::size_t at = 0;
        // Cuts of 0 to 63 characters ignore base64's groups of four and can be empty, and one
        // message goes out even without data. The in.size test ends the loop when the input is
        // spent: byte() then returns 0, cut stays 0 and at would never move.
        do {
            const std::size_t cut = std::min<std::size_t>(all.size() - at, in.byte() % 64);
            out += osc("type=wdata" + type + ";" + all.substr(at, cut));
            at += cut;
        } while (at < all.size() && in.size > 0);
    }
    // The closing message without a type is left out one time in eight, so a later exchange can
    // arrive while this write is still open.
    if (in.byte() % 8 != 0)
        out += osc("type=wdata");
    return out;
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
    // With a null buffer libpng only reports the size needed; the second call writes into a buffer
    // of that size. A row stride of 0 means tightly packed rows.
    png_image_write_to_memory(&image, nullptr, &n, 0, pixels.data(), 0, nullptr);
    std::vector<uint8_t> out(n);
    png_image_write_to_memory(&image, out.data(), &n, 0, pixels.data(), 0, nullptr);
    out.resize(n);
    return out;
}

constexpr char keys[] = "aqftsvxywhSOiIpPQHVXYUzmocrCdN";
constexpr char actions[] = "tTpdDqfacx";
constexpr char deleteModes[] = "aAiInNcCpPqQxXyYzZrRfFe";

// Builds up to nine key=value pairs, and a key may come twice with different values. sizeof counts
// the terminating null, so the - 1 keeps it from being drawn.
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

// Dimensions are reduced modulo 64 to keep raw buffers small: 0xFFFFFFFF becomes 63, so at most 63
// * 63 * 4 = 15876 bytes plus two. A 6 by 10 image takes 240 bytes, and the added 0 to 2 make it
// exact or slightly too long. A PNG is 1 + width % 16 pixels wide, so a width of 40 gives 9.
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
        // charged sums what the images claim, held the bytes in their buffers. The store's total
        // must equal the claims exactly, while the buffers may be smaller than claimed but not
        // larger.
        int64_t charged = 0;
        int64_t held = 0;
        for (const auto& [id, image] : store->imagesById) {
            charged += image.byteSize;
            // The loop below starts at frame 1, as payload.bytes is already added for the image
            // itself.
            held += static_cast<int64_t>(image.payload.bytes->size());
            if (image.animation)
                for (std::size_t f = 1; f < image.animation->frames.size(); ++f)
                    held += static_cast<int64_t>(image.animation->frames[f].rgba->size());
        }
        check(store->totalImageBytes == charged);
        check(held <= charged);
        check(store->totalImageBytes <= int64_t{limit});
        // Every number must lead to a stored image, so removing an image has to drop its number
        // too.
        for (const auto& [number, id] : store->imageNumbers)
            check(store->imagesById.contains(id));
    }
    // The terminal's flag has to follow both screens: true if either holds a placement, false once
    // both are empty.
    check(terminal.hasKittyPlacements
          == (!graphics->state().primary.placementsByKey.empty()
              || !graphics->state().alternate.placementsByKey.empty()));
}

} // namespace

// The leading bytes fix the cell size, quota, screen and host answers; the rest drives up to 64
// steps, with the stores checked after each one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    Input in{data, size};
    auto host = std::make_shared<Host>();
    if (in.byte() & 1)
        host->cell = vorlith::CellPixelSize{1 + in.byte() % 20, 1 + in.byte() % 40};
    // A byte of 0 gives a quota of one byte, 255 gives 1 + 255 * 1024 = 261121.
    const uint32_t limit = 1 + (uint32_t{in.byte()} << 10); // up to about 256 KiB
    vorlith::TerminalOptions options;
    options.cols = 2 + in.byte() % 100;
    options.rows = 1 + in.byte() % 40;
    options.scrollback = in.byte() % 50;
    options.kittyGraphics = vorlith::KittyGraphicsConfiguration(limit, {}, std::nullopt);
    options.kittyClipboardPolicy = vorlith::KittyClipboardPolicy{static_cast<uint8_t>(in.byte() % 4)};
    host->answers = in.byte();
    uint64_t clock = 0;
    vorlith::Terminal terminal(host, options);
    terminal.setProtocols(vorlith::standardTerminalProtocols());
    terminal.kittyClipboardTokenGenerator = [] { return std::optional<std::string>("tok"); };
    // Time advances by a fixed amount per reading, so a run doesn't depend on the real clock.
    // clock is declared before terminal and so outlives the lambda that refers to it.
    terminal.kittyClipboardClock = [&clock] { return clock += 1'000'000'000; };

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
            // The declared s and v match the dimensions given to payload, so right-sized data is
            // reachable here. Keys added by control can repeat and contradict them.
            const std::string head = "a=" + std::string(1, "tTfq"[in.byte() % 4]) + ",i=" + std::to_string(in.number())
                                     + ",s=" + std::to_string(width) + ",v=" + std::to_string(height) + ","
                                     + control(in);
            std::size_t at = 0;
            bool first = true;
            // head goes out with the first chunk only; m=1 announces more and m=0 ends the
            // transfer. Twelve characters with size bytes of 1 go as 1 + 3 = 4 at a time, marked
            // 1, 1, 0. An empty payload still sends one chunk. With the input spent n is 1, so the
            // loop still advances.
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
        case 4: { // OSC 5522: raw bodies, clipboard exchanges, pastes and capability changes
            switch (in.byte() % 5) {
            case 0: {
                const std::vector<uint8_t> body = in.bytes(128);
                bytes = "\x1b]5522;" + std::string(body.begin(), body.end()) + "\x1b\\";
                break;
            }
            case 1: {
                vorlith::TerminalPasteRequest paste;
                paste.text = "pasted";
                vorlith::TerminalClipboardSnapshot snapshot;
                snapshot.location = static_cast<vorlith::KittyClipboardLocation>(in.byte() % 2);
                snapshot.mimeTypes = {"text/plain"};
                snapshot.read = [](const std::string&, std::function<void(vorlith::KittyClipboardReadResult)> done) {
                    done({vorlith::KittyClipboardReadResult::Kind::data, {'p'}});
                    return true;
                };
                paste.snapshot = snapshot;
                // The mode is fed here so that it is switched on before the direct call to
                // kittyClipboardPaste; clearing bytes keeps it from being fed again below.
                bytes = "\x1b[?5522h";
                terminal.feedText(bytes);
                bytes.clear();
                terminal.kittyClipboardPaste(paste, in.byte() & 1);
                break;
            }
            case 2:
                host->capabilities = in.byte() % 16;
                terminal.kittyClipboardCapabilitiesChanged();
                break;
            default: bytes = clipboardMessages(in); break;
            }
            terminal.feedText(bytes);
            // Emptied because the feed after the switch would otherwise send the same messages
            // twice.
            bytes.clear();
            // Let the protocol's queue answer before going on.
            if (auto* clipboard = dynamic_cast<vorlith::KittyClipboardProtocol*>(
                    terminal.kittyClipboardProtocol.get())) {
                // The queue can't finish work that needs terminalLock while this thread holds it,
                // so waiting with it locked could hang.
                terminal.terminalLock.unlock();
                clipboard->waitUntilIdle();
                terminal.terminalLock.lock();
            }
            break;
        }
        case 5: { // scrolling and line editing
            static const char* const edits[] = {"\n\n\n",    "\x1b[3S", "\x1b[2T",   "\x1b[2L",
                                                "\x1b[3M",   "\x1bM",   "\x1b[2;5r", "\x1b[?69h\x1b[3;9s",
                                                "\x1b[?69l", "\x1b[r",  "\x1b[5;3H"};
            bytes = edits[in.byte() % std::size(edits)];
            break;
        }
        case 6: { // screens, erasing, resets
            // The reset is split into two literals because a hex escape takes every hex digit
            // after it: with the c joined on, it would be read as the single value 0x1BC, too
            // large for a char.
            static const char* const switches[] = {"\x1b[?1049h",
                                                   "\x1b[?1049l",
                                                   "\x1b[?47h",
                                                   "\x1b[?47l",
                                                   "\x1b[2J",
                                                   "\x1b"
                                                   "c",
                                                   "\x1b[?40h\x1b[?3h",
                                                   "\x1b[?3l",
                                                   "\x1b[?1047l"};
            bytes = switches[in.byte() % std::size(switches)];
            break;
        }
        // bytes stays empty here, so the resize is followed by the checks alone.
        default: terminal.resize(2 + in.byte() % 100, 1 + in.byte() % 40); break;
        }
        terminal.feedText(bytes);
        checkStores(terminal, limit);
        // The snapshot has to stand on its own: each placement must find its image inside it.
        const auto snapshot = terminal.kittyGraphicsRenderSnapshot();
        for (const auto& placement : snapshot.placements)
            check(snapshot.imagesById.contains(placement.imageId));
    }
    // terminalLock belongs to terminal, so it is released before terminal is destroyed.
    terminal.terminalLock.unlock();
    return 0;
}
