/*
 * Turns the exception in flight into an error value and such a value back into an exception, so a
 * failure can pass through a callback and be thrown again on the other side.
 */
#include "app/runtime/TerminalRuntimeClientError.h"

#include "common/Log.h"
#include "runtime-core/codec/Failure.h"

namespace corvane {

TerminalRuntimeClientError currentClientError()
{
    try {
        // Rethrows the exception being handled to sort it by type; with none in flight,
        // std::terminate is called.
        throw;
    } catch (const TerminalRuntimeConnectionError& e) {
        return e;
    } catch (const Failure<TerminalAIControlError>& e) {
        return e.error;
    } catch (const std::system_error& e) {
        return e.code();
    } catch (const std::bad_alloc&) {
        return std::make_error_code(std::errc::not_enough_memory);
    } catch (...) {
        systemLog("Corvane runtime client met an unexpected error");
        return std::make_error_code(std::errc::io_error);
    }
}

void throwClientError(const TerminalRuntimeClientError& error)
{
    if (const auto* e = std::get_if<TerminalRuntimeConnectionError>(&error))
        throw *e;
    if (const auto* e = std::get_if<TerminalAIControlError>(&error))
        throw Failure<TerminalAIControlError>(*e);
    throw std::system_error(std::get<std::error_code>(error));
}

} // namespace corvane
