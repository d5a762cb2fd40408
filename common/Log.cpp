/*
 * Sends each line either to a replaceable sink or to syslog. The printf-style functions format
 * into a string and hand it to their plain counterparts, and fatalError logs through systemLog
 * before it writes to standard error and aborts.
 */
#include "common/Log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <syslog.h>
#include <unistd.h>
#include <utility>

namespace corvane {

namespace {

std::mutex sinkLock;
std::shared_ptr<const SystemLogSink> currentSink; // under sinkLock

std::string formatted(const char* format, va_list arguments)
{
    va_list copy;
    va_copy(copy, arguments);
    // Measuring uses up an argument list, so it works on a copy and leaves the original for the
    // real pass.
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0)
        return {};
    // One byte extra for the terminator: "abc" needs 4 bytes, then shrinks back to 3.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.resize(static_cast<size_t>(length));
    return text;
}

} // namespace

void systemLog(std::string_view line)
{
    std::shared_ptr<const SystemLogSink> sink;
    {
        // Only the pointer is copied under the lock. The sink then runs unlocked, so it may log or
        // replace itself, and the copy keeps it alive meanwhile.
        std::lock_guard guard(sinkLock);
        sink = currentSink;
    }
    if (sink) {
        (*sink)(line);
        return;
    }
    // A string_view need not end in a null byte, which "%s" requires.
    const std::string text(line);
    ::syslog(LOG_USER | LOG_NOTICE, "%s", text.c_str());
}

void systemLogf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string text = formatted(format, arguments);
    va_end(arguments);
    systemLog(text);
}

void fatalError(std::string_view line)
{
    systemLog(line);
    std::string text(line);
    text += '\n';
    // Unbuffered, and safe however broken the rest of the process is.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    std::abort();
}

void fatalErrorf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string text = formatted(format, arguments);
    va_end(arguments);
    fatalError(text);
}

SystemLogSink setSystemLogSink(SystemLogSink sink)
{
    auto next = sink ? std::make_shared<const SystemLogSink>(std::move(sink)) : nullptr;
    std::lock_guard guard(sinkLock);
    std::shared_ptr<const SystemLogSink> previous = std::exchange(currentSink, std::move(next));
    return previous ? *previous : SystemLogSink{};
}

} // namespace corvane
