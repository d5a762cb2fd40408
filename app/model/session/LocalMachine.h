#pragma once

#include <string>
#include <vector>

// Who and where the application runs, as tab titles and execution contexts name it.
namespace corvane::localMachine {

// The login name of the user running the application (password database, else $USER).
[[nodiscard]] std::string loginName();
// The host names this process reports: the kernel's node name, then gethostname(2) when it
// succeeds. Either may be empty.
[[nodiscard]] std::vector<std::string> hostNameCandidates();

} // namespace corvane::localMachine
