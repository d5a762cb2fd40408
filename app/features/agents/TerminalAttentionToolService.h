#pragma once

#include "app/features/tools/TerminalToolRequest.h"
#include "app/features/tools/TerminalToolResponse.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace corvane {

class TerminalSessionRegistry;

// The attention actions of the tool bridge: the open items, and a read mark for one exact
// version of one item. No state; main thread.
namespace TerminalAttentionToolService {

[[nodiscard]] const std::set<std::string, std::less<>>& actions();

// `authorize` checks the request's client pairing and audits it; called once for every
// acknowledgement, before anything else, and never for a listing.
[[nodiscard]] TerminalToolResponse handle(const TerminalToolRequest& request, TerminalSessionRegistry& registry,
                                          std::int64_t snapshotSequence, const std::function<bool()>& authorize);

} // namespace TerminalAttentionToolService

} // namespace corvane
