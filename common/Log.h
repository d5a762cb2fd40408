#pragma once

#include <functional>
#include <string_view>

namespace corvane {

// One line to the system log. Lines that users may need to find begin with the product
// name ("Corvane could not save workspace recovery record"). Never pass secrets.
void systemLog(std::string_view line);

// While a sink is set, lines go to it instead of the system log (tests read what was logged).
// An empty function restores the system log.
void setLogSinkForTesting(std::function<void(std::string_view)> sink);

} // namespace corvane
