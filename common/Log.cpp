#include "common/Log.h"

#include <mutex>
#include <string>
#include <syslog.h>

namespace corvane {

namespace {

std::mutex sinkMutex;
std::function<void(std::string_view)>& sink()
{
    static std::function<void(std::string_view)> instance;
    return instance;
}

} // namespace

void systemLog(std::string_view line)
{
    {
        std::lock_guard lock(sinkMutex);
        if (sink()) {
            sink()(line);
            return;
        }
    }
    const std::string text(line);
    ::syslog(LOG_USER | LOG_NOTICE, "%s", text.c_str());
}

void setLogSinkForTesting(std::function<void(std::string_view)> sink_)
{
    std::lock_guard lock(sinkMutex);
    sink() = std::move(sink_);
}

} // namespace corvane
