#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vorlith {

// The small, fixed environment of a child started without one of its own: TERM, COLORTERM
// when true colour is on, LANG=en_US.UTF-8, then LOGNAME, USER, DISPLAY, LC_TYPE and HOME
// copied from this process when set. Nothing else of the parent is passed on.
[[nodiscard]] std::vector<std::string> childEnvironment(std::optional<std::string> termName, bool trueColor);

} // namespace vorlith
