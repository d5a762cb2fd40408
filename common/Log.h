#pragma once

#include <string_view>

namespace corvane {

// One line to the system log. Lines that users may need to find begin with the product
// name ("Corvane could not save workspace recovery record"). Never pass secrets.
void systemLog(std::string_view line);

} // namespace corvane
