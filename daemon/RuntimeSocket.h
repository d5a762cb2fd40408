#pragma once

#include <optional>
#include <string>

namespace corvane {

// The runtime root's reachable entries: the single-instance lock "runtime.lock", this run's
// capability in "ui-capability" and the listening socket "runtime.sock". Throws RuntimeError
// (or std::system_error when the root cannot be created).
class RuntimeSocket {
public:
    explicit RuntimeSocket(const std::string& root);
    ~RuntimeSocket();
    RuntimeSocket(const RuntimeSocket&) = delete;
    RuntimeSocket& operator=(const RuntimeSocket&) = delete;

    struct Acceptance {
        std::optional<int> fd;         // an accepted connection of this user (non-blocking, close-on-exec)
        bool outOfDescriptors = false; // accepting failed for lack of descriptors
        bool refused = false;          // ...and the waiting connection was closed through the reserve
    };
    // One waiting connection, if any. Out of descriptors, the reserve descriptor makes room to
    // take the connection off the queue and close it, so it does not keep the listener ready.
    [[nodiscard]] Acceptance acceptClient();
    // Constant-time comparison with this run's capability.
    [[nodiscard]] bool authorizes(const std::optional<std::string>& capability) const;
    // Close-on-exec, non-blocking and no SIGPIPE on a descriptor; throws unavailable.
    static void nonblocking(int fd);

    [[nodiscard]] const std::string& root() const { return root_; }
    [[nodiscard]] int fd() const { return fd_; }
    [[nodiscard]] int lockFD() const { return lockFD_; }
    [[nodiscard]] const std::string& capability() const { return capability_; }

private:
    std::string root_;
    int fd_ = -1;
    int lockFD_ = -1;
    int reserveFD_ = -1;
    std::string capability_;
    std::string path_;
};

} // namespace corvane
