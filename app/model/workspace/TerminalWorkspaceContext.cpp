/*
 * Opens a tab for a stored execution context, or throws a typed error naming what could not be
 * used. An SSH context ends in its own branch, by return or by throw, so the code after it handles
 * local contexts only. The error holds a kind and one value, and its description puts that value
 * into a localized message.
 */
#include "app/model/L10n.h"
#include "app/model/session/TerminalWorkingDirectory.h"
#include "app/model/workspace/TerminalContextExecutionError.h"
#include "app/model/workspace/TerminalWorkspace.h"

namespace corvane {

std::string TerminalContextExecutionError::localizedDescription() const
{
    switch (kind) {
    case Kind::directoryUnavailable: return L10n::format("learned_command.error.directory_unavailable", {value});
    case Kind::localProfileUnavailable: return L10n::format("learned_command.error.local_profile_unavailable", {value});
    case Kind::sshProfileUnavailable: return L10n::format("learned_command.error.ssh_profile_unavailable", {value});
    }
    return value;
}

std::shared_ptr<TerminalSession>
TerminalWorkspace::openSessionForContext(const TerminalExecutionContext& context,
                                         const std::vector<SSHConnectionProfile>& sshProfiles)
{
    using Error = TerminalContextExecutionError;
    if (context.targetKind == TerminalExecutionTargetKind::ssh) {
        for (const auto& profile : sshProfiles) {
            // Both id and fingerprint must match: a profile with the right id but other connection
            // details is passed over. Without a target id each profile is skipped, which ends in
            // the throw below.
            if (!context.targetID || profile.id != *context.targetID
                || TerminalExecutionContext::sshFingerprint(profile) != context.targetFingerprint)
                continue;
            // The remote shell must report where it is; the stored profile keeps its choice.
            auto copy = profile;
            copy.remoteShellIntegrationEnabled = true;
            return openSSHTab(copy);
        }
        throw Error(Error::Kind::sshProfileUnavailable, context.displayTargetName());
    }
    const auto directory = context.normalizedWorkingDirectory();
    if (directory && !TerminalWorkingDirectory::normalized(directory))
        throw Error(Error::Kind::directoryUnavailable, *directory);
    std::optional<TerminalProfile> profile;
    if (context.targetID) {
        // An expired store leaves the profile empty, so it gives the same error as an unknown id.
        if (auto store = profileStore.lock())
            profile = store->profileWithID(*context.targetID);
        if (!profile)
            throw Error(Error::Kind::localProfileUnavailable, context.displayTargetName());
    }
    return openNewTab(directory, std::move(profile));
}

} // namespace corvane
