// The runtime's line decoders and every record the daemon reads from a client or from the
// native-tools folder. Each decode ends in a record or a JsonDecodeError, never another
// exception; a record that decodes writes itself out and reads back to the same JSON.
#include "daemon/RuntimeNativeRecords.h"
#include "fuzz/FuzzCheck.h"
#include "runtime-core/agents/TerminalAgentReport.h"
#include "runtime-core/agents/TerminalAgentReportedContext.h"
#include "runtime-core/commands/TerminalReminderPolicy.h"
#include "runtime-core/events/TerminalEventCursor.h"
#include "runtime-core/journal/TerminalRuntimeOutputCursor.h"
#include "runtime-core/protocol/TerminalRuntimeLaunch.h"
#include "runtime-core/protocol/TerminalRuntimeRequest.h"
#include "runtime-core/protocol/TerminalRuntimeResponse.h"
#include "runtime-core/waits/TerminalWaitSpec.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace {

using fuzzing::check;
using namespace corvane;

// Compares JSON with JSON rather than with the input, so anything the first decode dropped or
// filled in does not count as a difference. The second fromJson has no handler here: a record
// whose own output is refused ends the run.
template <class Record>
void roundTrips(const Record& record)
{
    const Json written = record.toJson();
    check(Record::fromJson(written).toJson() == written);
}

// Turns only JsonDecodeError into nullopt; any other exception passes through to the fuzz entry
// point and fails the run.
template <class Decode>
auto decoded(Decode decode) -> std::optional<decltype(decode())>
{
    try {
        return decode();
    } catch (const JsonDecodeError&) {
        return std::nullopt;
    }
}

template <class Record>
void decodesStrictly(const Json& json)
{
    // Only the first decode runs inside decoded(), so an error while reading back is not mistaken
    // for refused input.
    if (const auto record = decoded([&] { return Record::fromJson(json); }))
        roundTrips(*record);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);

    if (const auto request = decoded([&] { return TerminalRuntimeRequest::decodeLine(line); })) {
        roundTrips(*request);
        const std::string frame = request->encodedFrame();
        check(frame.back() == '\n');
        // The decoder is given the line without its terminator: a 20-byte frame is read back from
        // its first 19 bytes.
        check(TerminalRuntimeRequest::decodeLine(std::string_view(frame).substr(0, frame.size() - 1)).toJson()
              == request->toJson());
    }
    // Tried whether or not the line decoded as a request.
    if (const auto response = decoded([&] { return TerminalRuntimeResponse::decodeLine(line); }))
        roundTrips(*response);

    const auto json = decoded([&] { return parseBounded(line); });
    if (!json)
        return 0;
    (void)decoded([&] { return RuntimeNativeRequest::fromJson(*json); });
    // Each type tries the same parsed value on its own, and a refusal by one does not stop the
    // next. Unlike the native request above, these are also written out and read back.
    decodesStrictly<TerminalRuntimeLaunch>(*json);
    decodesStrictly<TerminalRuntimeOutputCursor>(*json);
    decodesStrictly<TerminalEventCursor>(*json);
    decodesStrictly<TerminalReminderPolicy>(*json);
    decodesStrictly<TerminalAgentReport>(*json);
    decodesStrictly<TerminalAgentReportedContext>(*json);
    decodesStrictly<TerminalWaitSpec>(*json);
    return 0;
}
