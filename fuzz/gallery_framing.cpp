// Raw output of a program that speaks the image gallery, cut at arbitrary places: the framer
// loses no byte while nothing times out and no sequence is oversized, every frame it gives
// is one whole OSC 7771 sequence, and every payload goes through the frame and list parsers
// and the gallery state without failing. The first byte picks the read sizes.
#include "app/features/gallery/TerminalGalleryFramer.h"
#include "app/features/gallery/TerminalGalleryProtocol.h"
#include "app/features/gallery/TerminalGalleryState.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using fuzzing::check;
using namespace corvane;
namespace P = corvane::TerminalGalleryProtocol;

bool endsSequence(std::string_view frame) { return frame.ends_with('\a') || frame.ends_with("\x1b\\"); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t step = 1 + data[0] % 64;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

    TerminalGalleryFramer framer;
    TerminalGalleryState gallery;
    std::size_t seen = 0;
    for (std::size_t at = 0; at < input.size(); at += step) {
        const auto result = framer.consume(input.substr(at, step), 0);
        seen += result.passthrough.size();
        for (const auto& frame : result.frames) {
            seen += frame.size();
            check(frame.starts_with(P::introducer) && endsSequence(frame));
            check(frame.size() <= TerminalGalleryFramer::maxSequenceBytes);
            const std::string_view body(frame.data() + P::introducer.size(),
                                        frame.size() - P::introducer.size() - (frame.ends_with('\a') ? 1 : 2));
            if (const auto parsed = P::parseFrame(body)) {
                check(!parsed->fields.empty());
                if (const auto images = P::parseList(*parsed))
                    check(images->size() <= P::maxImages);
            }
            gallery.handleFrame(body);
            check(gallery.transfers().size() <= TerminalGalleryState::maxOpenTransfers);
        }
    }
    // The same clock throughout: nothing expired, and this input is short enough that no
    // sequence was oversized.
    if (input.size() <= TerminalGalleryFramer::maxSequenceBytes)
        check(seen + framer.pending.size() == input.size());

    // The encoder's frames always pass the input road's check.
    if (const auto drop = P::makeDrop("fuzz-1", input))
        for (const auto& frame : drop->frames)
            check(P::isValidOutgoingFrame(frame, drop->validationText));
    return 0;
}
