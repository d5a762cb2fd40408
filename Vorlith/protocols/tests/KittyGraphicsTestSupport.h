/*
 * Gives the Kitty graphics tests a terminal with the standard protocols attached, and helpers that
 * build payloads: base64 text, solid pixels, PNG files and zlib streams. KittyFixture feeds a
 * command to the terminal as an APC sequence and returns the bytes its recording host collected.
 * Its accessors then read the resulting image store, or take a render snapshot under the terminal
 * lock.
 */
#pragma once

#include "Vorlith/protocols/StandardProtocols.h"
#include "Vorlith/protocols/kitty/KittyGraphics.h"
#include "Vorlith/terminal/tests/TerminalTestSupport.h"
#include "common/Base64.h"

#include <png.h>
#include <zlib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorlith::testing {

class GraphicsHost : public RecordingDelegate {
public:
    // Empty until a test sets it, and then the terminal is told that no cell size is known.
    std::optional<CellPixelSize> cell;
    std::optional<CellPixelSize> cellPixelSize(Terminal&) override { return cell; }
};

inline std::string b64(const std::vector<uint8_t>& bytes)
{
    return corvane::base64Encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

inline std::string b64(std::string_view text) { return corvane::base64Encode(text); }

// width × height pixels of one colour.
inline std::vector<uint8_t> solid(int64_t width, int64_t height, std::array<uint8_t, 4> rgba)
{
    std::vector<uint8_t> bytes;
    for (int64_t i = 0; i < width * height; ++i)
        bytes.insert(bytes.end(), rgba.begin(), rgba.end());
    return bytes;
}

// A real PNG file's bytes from straight RGBA pixels.
inline std::vector<uint8_t> makePNG(const std::vector<uint8_t>& rgba, int64_t width, int64_t height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only works out the size it needs; the second call writes the file.
    // A row stride of 0 means rows packed without gaps.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr))
        return {};
    out.resize(size);
    return out;
}

// A zlib stream of the bytes.
inline std::vector<uint8_t> deflateBytes(const std::vector<uint8_t>& bytes)
{
    // The worst-case length, so compress2 cannot run out of room. It then sets size to the real
    // length, and the resize trims the rest.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), 9);
    out.resize(size);
    return out;
}

inline std::string apcReply(const std::string& text) { return "\x1b_" + text + "\x1b\\"; }

struct KittyFixture {
    // Must stay declared before terminal: members are initialised in declaration order and the
    // terminal's constructor takes the host.
    std::shared_ptr<GraphicsHost> host = std::make_shared<GraphicsHost>();
    Terminal terminal;

    explicit KittyFixture(int64_t cols = 80, int64_t rows = 24, uint32_t limit = 10'000'000,
                          LocalMediaPolicy policy = {}, std::optional<std::filesystem::path> trusted = std::nullopt)
        : terminal(host, options(cols, rows, limit, policy, std::move(trusted)))
    {
        terminal.setProtocols(standardTerminalProtocols());
    }

    // Static because it runs in the initialiser list, before terminal exists.
    static TerminalOptions options(int64_t cols, int64_t rows, uint32_t limit, LocalMediaPolicy policy,
                                   std::optional<std::filesystem::path> trusted)
    {
        TerminalOptions o = smallOptions(cols, rows);
        o.kittyGraphics = KittyGraphicsConfiguration(limit, policy, std::move(trusted));
        return o;
    }

    // Feeds ESC _ G body ESC \ and returns what the terminal replied to it.
    std::string apc(const std::string& body)
    {
        // Drops earlier output so that the result holds this command's reply alone.
        host->sent.clear();
        feed(terminal, "\x1b_G" + body + "\x1b\\");
        return std::string(host->sent.begin(), host->sent.end());
    }

    // Transmits a solid RGBA image under an id.
    void transmit(uint32_t id, int64_t width, int64_t height, const std::string& extra = "",
                  std::array<uint8_t, 4> colour = {255, 0, 0, 255})
    {
        // q=2 silences success and error replies alike, so a refused image shows only in the
        // store.
        apc("a=t,q=2,f=32,i=" + std::to_string(id) + ",s=" + std::to_string(width) + ",v=" + std::to_string(height)
            + extra + ";" + b64(solid(width, height, colour)));
    }

    // Made on first use; later calls take no lock.
    KittyGraphics& graphics()
    {
        if (!made) {
            terminal.terminalLock.lock();
            made = dynamic_cast<KittyGraphics*>(terminal.ensureKittyGraphics());
            terminal.terminalLock.unlock();
        }
        return *made;
    }
    KittyGraphics* made = nullptr;
    // Looked up on each call, so it follows a switch to the alternate screen, while primary() does
    // not.
    KittyGraphicsScreenState& store() { return graphics().state().active(); }
    KittyGraphicsScreenState& primary() { return graphics().state().primary; }

    [[nodiscard]] std::vector<uint32_t> imageIds()
    {
        std::vector<uint32_t> ids;
        for (const auto& [id, image] : store().imagesById)
            ids.push_back(id);
        return ids;
    }
    // Copies in the store's own iteration order, which need not be the draw order of a snapshot.
    [[nodiscard]] std::vector<KittyPlacementRecord> placements()
    {
        std::vector<KittyPlacementRecord> list;
        for (const auto& [key, p] : store().placementsByKey)
            list.push_back(p);
        return list;
    }
    KittyGraphicsRenderSnapshot snapshot()
    {
        terminal.terminalLock.lock();
        auto s = terminal.kittyGraphicsRenderSnapshot();
        terminal.terminalLock.unlock();
        return s;
    }
};

} // namespace vorlith::testing
