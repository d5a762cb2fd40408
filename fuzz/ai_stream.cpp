// The AI client's streamed-answer decoder and error-body reader, fed provider bodies. Besides
// memory and undefined-behaviour faults, checks that the outcome does not depend on how the
// body is split into pieces, that the answer is its pieces in order and stays within its cap.
#include "app/features/ai/AIStreamDecoder.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using corvane::AIStreamDecoder;
using fuzzing::check;
using Kind = AIStreamDecoder::Step::Kind;

constexpr std::size_t answerLimit = 4096;
constexpr std::size_t lineLimit = 8192;

struct Outcome {
    std::vector<std::string> pieces;
    Kind end = Kind::needMore;
    std::string answer;
};

Outcome decode(corvane::AIStreamFamily family, std::string_view body, std::size_t step)
{
    AIStreamDecoder decoder(family, answerLimit, lineLimit);
    Outcome out;
    auto drain = [&] {
        for (;;) {
            auto next = decoder.next();
            if (next.kind == Kind::piece) {
                check(!next.piece.empty());
                out.pieces.push_back(next.piece);
                continue;
            }
            if (next.kind != Kind::needMore) {
                check(next.error.has_value() == (next.kind == Kind::failed));
                out.end = next.kind;
            }
            return;
        }
    };
    for (std::size_t at = 0; at < body.size() && out.end == Kind::needMore; at += step) {
        decoder.append(body.substr(at, step));
        drain();
    }
    if (out.end == Kind::needMore) {
        decoder.finish();
        drain();
    }
    out.answer = decoder.answer();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto family = static_cast<corvane::AIStreamFamily>(data[0] % 3);
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);

    const Outcome whole = decode(family, body, body.size() + 1);
    check(whole.end == Kind::done || whole.end == Kind::failed);
    std::string joined;
    for (const auto& piece : whole.pieces)
        joined += piece;
    check(joined == whole.answer);
    check(whole.answer.size() <= answerLimit);

    // The line limit may trip earlier on small pieces than on the whole; below it the outcome
    // must be the same however the body arrives.
    if (body.size() <= lineLimit) {
        for (std::size_t step : {std::size_t{1}, std::size_t{7}}) {
            const Outcome split = decode(family, body, step);
            check(split.pieces == whole.pieces);
            check(split.end == whole.end);
        }
    }

    corvane::AIErrorBodyCollector collector;
    collector.append(body);
    (void)collector.finish();
    (void)corvane::AIErrorBody::message(body);
    return 0;
}
