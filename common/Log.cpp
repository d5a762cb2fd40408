#include "common/Log.h"

#include <string>
#include <syslog.h>

namespace corvane {

void systemLog(std::string_view line)
{
    const std::string text(line);
    ::syslog(LOG_USER | LOG_NOTICE, "%s", text.c_str());
}

} // namespace corvane
