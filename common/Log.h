#pragma once

#include <functional>
#include <string_view>

namespace corvane {

// One line to the system log. Lines that users may need to find begin with the product
// name ("Corvane could not save workspace recovery record"). Never pass secrets. Libraries
// report through here, never on standard output or error.
void systemLog(std::string_view line);
// systemLog of a printf-style line.
void systemLogf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A broken invariant the process cannot continue after: the line goes to the log and, as the
// process's last words, to standard error; then the process aborts.
[[noreturn]] void fatalError(std::string_view line);
[[noreturn]] void fatalErrorf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Where systemLog lines go instead of the system log while set (tests read diagnostics this
// way); an empty sink restores the system log. Returns the sink it replaces. The sink is
// called on the logging thread, one line at a time.
using SystemLogSink = std::function<void(std::string_view line)>;
SystemLogSink setSystemLogSink(SystemLogSink sink);

} // namespace corvane
