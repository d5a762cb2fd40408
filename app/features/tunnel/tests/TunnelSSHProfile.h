#pragma once

// A saved host for the tunnel's tests and benchmark: a loopback sshd reached as the test user
// with its key, without connection reuse, telling that its remote shell is up by writing `ready`.

#include "app/features/ssh/tests/LoopbackSSHServer.h"
#include "app/model/ssh/SSHConnectionProfile.h"

#include <filesystem>

namespace corvane::testing {

inline SSHConnectionProfile loopbackTunnelProfile(const LoopbackSSHServer& server, const std::filesystem::path& ready)
{
    SSHConnectionProfile profile;
    profile.id = Uuid::random();
    profile.name = "loopback";
    profile.host = "127.0.0.1";
    profile.port = server.port();
    profile.user = LoopbackSSHServer::userName();
    profile.identityFiles = {server.userKey()};
    profile.extraOptions = server.clientOptions();
    profile.connectionReuseEnabled = false;
    // A builtin only: the far side's PATH may hold next to nothing.
    profile.startupCommands = {"echo up > " + ready.string()};
    return profile;
}

} // namespace corvane::testing
