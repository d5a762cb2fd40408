// Opening the tab of an attention item, from the attention inbox or a clicked notification.
#include "app/model/workspace/TerminalWorkspace.h"

namespace corvane {

bool TerminalWorkspace::openAttention(const Uuid& tabID, const std::optional<Uuid>& itemID,
                                      const std::optional<std::int64_t>& version)
{
    const auto& sessions = sessionRegistry.sessions();
    const auto found = sessions.find(tabID);
    if (found == sessions.end())
        return false;
    const auto session = found->second;
    const auto& store = sessionRegistry.attention();
    if (!itemID || !version) {
        store->markViewed(tabID, now());
    } else {
        // A stale version, a resolved item or an unreachable daemon still leads to the tab.
        try {
            store->markRead(*itemID, *version, now());
        } catch (const Failure<TerminalAttentionMutationError>&) {
        }
    }
    if (!focusDetachedPanel || !focusDetachedPanel(tabID)) {
        // Opening one item leaves the tab's other items unread.
        suppressAttentionAutoRead = itemID.has_value();
        selectedID.set(tabID);
        suppressAttentionAutoRead = false;
        (void)session->controller();
        if (raiseWindowOfTab)
            raiseWindowOfTab(*session);
    }
    if (activateApplication)
        activateApplication();
    return true;
}

} // namespace corvane
