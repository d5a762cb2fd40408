#pragma once

#include "app/features/agents/TerminalNotificationPolicy.h"
#include "runtime-core/attention/TerminalAttentionStore.h"
#include "runtime-core/attention/TerminalAttentionTerminalContext.h"

#include <optional>

namespace corvane {

class TerminalSession;

// The attention items of the terminal events the application records itself: finished
// commands, process exits and bells of tabs whose terminal attention the daemon does not own.
namespace TerminalAttentionRecording {

// The context an item of the event carries; `eventID` names a bell's or an exit's process run.
[[nodiscard]] TerminalAttentionTerminalContext contextFromEvent(const TerminalAttentionEvent& event,
                                                                const Uuid& eventID);

// Records the event in `store` when the session's attention belongs to it and the policy finds
// it worth attention; marks the new item read at once while the user looks at the tab. The
// item is returned as recorded (before that mark); none when nothing was recorded.
std::optional<TerminalAttentionItem> recordTerminalEvent(TerminalAttentionStore& store,
                                                         const TerminalAttentionEvent& event,
                                                         const TerminalSession& session,
                                                         const TerminalNotificationPolicyInput& input);

} // namespace TerminalAttentionRecording

} // namespace corvane
