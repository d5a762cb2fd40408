#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The host names this process reports: the kernel's node name, then gethostname(2) when it
// succeeds. Either may be empty.
[[nodiscard]] std::vector<std::string> hostNameCandidates();

// Whether `host` names this machine: "localhost" or one of its reported names, compared without
// case. Tools such as `ls --hyperlink` write file addresses with the machine's own name.
[[nodiscard]] bool isThisMachinesHostName(std::string_view host);

} // namespace corvane
