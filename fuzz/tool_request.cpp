// Request files of tool clients, as the tool bridge takes them in: each decode ends in a
// request or a JsonDecodeError, never another exception; a request that decodes writes
// itself out and reads back to the same JSON, and its input, key and response name are
// worked out without failing.
#include "app/features/tools/TerminalToolInput.h"
#include "app/features/tools/TerminalToolJson.h"
#include "app/features/tools/TerminalToolRequest.h"
#include "app/features/tools/TerminalToolRequestIntake.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace {

using fuzzing::check;
using namespace corvane;

template <class Decode>
auto decoded(Decode decode) -> std::optional<decltype(decode())>
{
    try {
        return decode();
    } catch (const JsonDecodeError&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)TerminalToolInput::namedKeyBytes(text);
    (void)TerminalToolInput::mouseButton(text);
    const auto json = decoded([&] { return parseBounded(text); });
    if (!json)
        return 0;
    const auto request = decoded([&] { return TerminalToolRequest::fromJson(*json, toolJsonCoding); });
    if (!request)
        return 0;
    const Json written = request->toJson(toolJsonCoding);
    check(TerminalToolRequest::fromJson(written, toolJsonCoding).toJson(toolJsonCoding) == written);
    const auto bytes = TerminalToolInput::inputBytes(request->text, request->key, request->bytes);
    if (request->bytes && !request->bytes->empty())
        check(bytes == request->bytes);
    const bool validName = TerminalToolRequestIntake::isValidResponseID(request->id);
    check(!validName || (request->id.find('/') == std::string::npos && !request->id.starts_with('.')));
    return 0;
}
