#include "daemon/RuntimeFailure.h"

namespace corvane {

std::string failureText(const std::exception_ptr& failure)
{
    std::string text;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        text = error.what();
    } catch (...) {
        text = "a failure that carries no description";
    }
    // Decoder messages may quote what a client sent: one log line, no control characters.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return text;
}

} // namespace corvane
