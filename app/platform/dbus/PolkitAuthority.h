#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace corvane {

// What the authority answered: whether this process may perform the action, whether it could
// have been with authentication (a challenge: no agent answered), and the answer's details
// ("polkit.dismissed" when the user dismissed the dialog).
struct PolkitAuthorization {
    bool isAuthorized = false;
    bool isChallenge = false;
    std::map<std::string, std::string> details{};
};

// The call itself failed: no authority on the system bus, a refused or malformed call, or no
// reply in time. `name` is the D-Bus error name.
struct PolkitCallFailure {
    std::string name;
    std::string message;
};

using PolkitAnswer = std::variant<PolkitAuthorization, PolkitCallFailure>;

// org.freedesktop.PolicyKit1.Authority on the system bus (QtDBus), asked about this process
// as its system-bus name. Needs the Qt event loop of the calling thread; answers arrive there.
namespace PolkitAuthority {

inline constexpr const char* service = "org.freedesktop.PolicyKit1";
inline constexpr const char* path = "/org/freedesktop/PolicyKit1/Authority";
inline constexpr const char* interface = "org.freedesktop.PolicyKit1.Authority";

// CheckAuthorization with user interaction allowed when asked; `callTimeout` bounds the wait
// for the reply (none: as long as D-Bus allows). `answer` runs exactly once, later. Returns
// the cancellation id of the check.
std::string checkAuthorization(const std::string& actionID, const std::map<std::string, std::string>& details,
                               bool allowUserInteraction, std::optional<double> callTimeout,
                               std::function<void(PolkitAnswer)> answer);
// CancelCheckAuthorization: the authority withdraws its dialog and answers the check.
void cancelCheckAuthorization(const std::string& cancellationID);

} // namespace PolkitAuthority

} // namespace corvane
