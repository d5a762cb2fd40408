#pragma once

#include "app/features/tools/TerminalToolBridge.h"
#include "app/features/tools/TerminalToolRequest.h"
#include "app/features/tools/TerminalToolResponse.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace corvane {

class TerminalPreviewCenter;
class TerminalWorkspace;

// The bridge's "preview" action: checks the source tab, the application epoch, the deadline
// and exactly one of a path, Markdown, an image or close, then asks the preview centre to
// replace or close that tab's preview. It answers as soon as the centre has the document;
// loading follows. Never selects a tab, types into it or takes control of it. Every refusal
// is the same answer.
namespace TerminalPreviewToolService {

inline constexpr std::size_t markdownLimit = 2'097'152;
inline constexpr std::size_t imageLimit = 20'971'520;
inline constexpr std::size_t maxBase64Length = imageLimit * 4 / 3 + 8;
inline constexpr double deadlineWindow = 60.0;
inline constexpr std::size_t maxTitleCharacters = 120;

// Main thread. `now`: the monotonic clock in seconds.
[[nodiscard]] TerminalToolResponse handle(const TerminalToolRequest& request, TerminalWorkspace& workspace,
                                          std::int64_t snapshotSequence, TerminalPreviewCenter& center, double now);
[[nodiscard]] TerminalToolResponse handle(const TerminalToolRequest& request, TerminalWorkspace& workspace,
                                          std::int64_t snapshotSequence);
// The bridge's service for the action, over the window's workspace.
[[nodiscard]] TerminalToolServices::Service service(std::weak_ptr<TerminalWorkspace> workspace);
// The title of an image request as kept: empty unless 1 to 120 characters without control
// characters, '/' or '\'.
[[nodiscard]] std::string imageTitle(const std::optional<std::string>& title);

} // namespace TerminalPreviewToolService

} // namespace corvane
