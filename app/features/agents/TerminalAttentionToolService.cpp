/*
 * Answers attention requests from the registry's store with a list of its active items, optionally
 * narrowed to one tab. An acknowledgement first passes authorization and a version-bound read
 * mark, and then falls through to the same listing, so its successful answer also carries the
 * items still active.
 */
#include "app/features/agents/TerminalAttentionToolService.h"

#include "app/model/session/TerminalSessionRegistry.h"
#include "runtime-core/codec/Failure.h"
#include "runtime-core/text/UnicodeText.h"

namespace corvane::TerminalAttentionToolService {

namespace {

using E = TerminalAttentionMutationError;

// Both sides of the tab comparison pass through here, so the case of the letters in a requested id
// does not matter. Invalid UTF-8 is repaired first.
std::string lowered(std::string_view text) { return text::lowercased(text::repairedUtf8(text)); }

} // namespace

const std::set<std::string, std::less<>>& actions()
{
    static const std::set<std::string, std::less<>> names{"list_attention", "acknowledge_attention"};
    return names;
}

TerminalToolResponse handle(const TerminalToolRequest& request, TerminalSessionRegistry& registry,
                            std::int64_t snapshotSequence, const std::function<bool()>& authorize)
{
    auto response = TerminalToolResponse::answering(request, snapshotSequence, false);
    const auto& store = registry.attention();
    // The response starts out as not ok, and this fills in the code and returns a copy, so a
    // refusal carries no items.
    auto refuse = [&](std::string code) {
        response.ok = false;
        response.error = std::move(code);
        return response;
    };
    if (request.action == "acknowledge_attention") {
        // A refused client, a malformed request and an unknown item answer alike.
        if (!(authorize && authorize()) || !request.attentionID || !request.attentionVersion)
            return refuse(std::string(toString(E::notFound)));
        try {
            store->markRead(*request.attentionID, *request.attentionVersion, Date::now());
        } catch (const Failure<TerminalAttentionMutationError>& failure) {
            // The store's own reason is passed on here, while other exceptions become a general
            // code below.
            return refuse(std::string(toString(failure.error)));
        } catch (const std::exception&) {
            return refuse("invalid_request");
        }
    }
    std::vector<TerminalAttentionItem> items;
    // The requested tab is compared as text and never parsed, so an unknown or malformed id gives
    // an empty list with ok set, not an error.
    const auto wanted = request.tab ? std::optional(lowered(*request.tab)) : std::nullopt;
    for (auto& item : store->activeItems())
        if (!wanted || lowered(item.tabID.toString()) == *wanted)
            items.push_back(std::move(item));
    response.ok = true;
    response.attentionItems = std::move(items);
    return response;
}

} // namespace corvane::TerminalAttentionToolService
