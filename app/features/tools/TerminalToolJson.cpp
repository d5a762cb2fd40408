#include "app/features/tools/TerminalToolJson.h"

namespace corvane {

std::string encodeToolJson(const Json& value)
{
    try {
        return value.dump(2, ' ', false, Json::error_handler_t::strict);
    } catch (const Json::type_error& e) {
        throw JsonEncodeError(e.what());
    }
}

} // namespace corvane
