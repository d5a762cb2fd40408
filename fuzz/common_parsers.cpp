// The parsers of outside input in common/: base64 data, ISO-8601 dates and UUID text.
// Besides memory and undefined-behaviour faults, checks the round trips each one promises.
#include "common/Base64.h"
#include "common/Date.h"
#include "common/Uuid.h"
#include "fuzz/FuzzCheck.h"

#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using fuzzing::check;

void base64(std::string_view input)
{
    check(corvane::base64Decode(corvane::base64Encode(input)) == std::string(input));
    if (const auto decoded = corvane::base64Decode(input)) {
        // Strict decoding: the text has the length the encoder would give those bytes.
        const auto again = corvane::base64Encode(*decoded);
        check(again.size() == input.size());
        check(corvane::base64Decode(again) == decoded);
    }
}

void date(std::string_view input)
{
    const auto date = corvane::Date::fromIso8601(input);
    if (!date)
        return;
    const double seconds = date->unixSeconds();
    check(std::isfinite(seconds));
    // Years 1970-9999 print as four digits and read back to the whole second.
    if (seconds >= 0 && seconds < 253402300800.0) {
        const auto text = date->iso8601();
        const auto back = corvane::Date::fromIso8601(text);
        check(back && back->unixSeconds() == std::floor(seconds));
    }
}

void uuid(std::string_view input)
{
    const auto id = corvane::Uuid::parse(input);
    if (!id)
        return;
    std::string upper(input);
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    check(id->toString() == upper);
    check(corvane::Uuid::parse(id->toString()) == id);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    base64(input);
    date(input);
    uuid(input);
    return 0;
}
