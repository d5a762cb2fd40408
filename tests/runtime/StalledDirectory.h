#pragma once

// A directory that holds up whoever enters it until the test lets go, like a hung network
// file system: a FUSE mount served by this object, which answers nothing unless told to.

#include "tests/runtime/RuntimeTestClient.h"

#include <linux/fuse.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace corvane::e2e {

class StalledDirectory {
public:
    explicit StalledDirectory(std::string path) : path_(std::move(path)), buffer_(1 << 17)
    {
        ::mkdir(path_.c_str(), 0700);
        fd_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (fd_ < 0)
            return;
        const std::string options = "fd=" + std::to_string(fd_) + ",rootmode=40000,user_id="
                                    + std::to_string(::getuid()) + ",group_id=" + std::to_string(::getgid());
        if (::mount("corvane-stall", path_.c_str(), "fuse.corvane-stall", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            release();
            return;
        }
        mounted_ = true;
        // The kernel holds every other request until INIT is answered.
        const auto init = receive();
        if (!init || init->opcode != FUSE_INIT) {
            release();
            return;
        }
        fuse_init_in offered{};
        std::memcpy(&offered, buffer_.data() + sizeof(fuse_in_header), sizeof offered);
        struct {
            fuse_out_header header;
            fuse_init_out body;
        } reply{};
        reply.header.len = sizeof reply;
        reply.header.unique = init->unique;
        reply.body.major = FUSE_KERNEL_VERSION;
        reply.body.minor = offered.minor;
        reply.body.max_readahead = offered.max_readahead;
        reply.body.max_write = 4096;
        if (::write(fd_, &reply, sizeof reply) != static_cast<ssize_t>(sizeof reply))
            release();
    }
    ~StalledDirectory()
    {
        release();
        if (mounted_)
            ::umount2(path_.c_str(), MNT_DETACH);
        ::rmdir(path_.c_str());
    }
    StalledDirectory(const StalledDirectory&) = delete;
    StalledDirectory& operator=(const StalledDirectory&) = delete;

    [[nodiscard]] bool ready() const { return fd_ >= 0; }
    [[nodiscard]] const std::string& path() const { return path_; }

    // The next request of another process (say, a child changing into the directory), which
    // stays unanswered and keeps that process waiting.
    std::optional<fuse_in_header> awaitVisitor()
    {
        while (auto request = receive()) {
            if (static_cast<pid_t>(request->pid) != ::getpid())
                return request;
            answer(*request, -ENOSYS);
        }
        return std::nullopt;
    }

    // For FUSE_ACCESS, ENOSYS means "no access checks here": the waiting call goes on.
    void letPass(const fuse_in_header& request) { answer(request, -ENOSYS); }

    // Ends the file system: held and later requests fail.
    void release()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    std::optional<fuse_in_header> receive()
    {
        pollfd p{fd_, POLLIN, 0};
        if (fd_ < 0 || ::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(patience).count())) <= 0)
            return std::nullopt;
        const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
        if (n < static_cast<ssize_t>(sizeof(fuse_in_header)))
            return std::nullopt;
        fuse_in_header header{};
        std::memcpy(&header, buffer_.data(), sizeof header);
        return header;
    }

    void answer(const fuse_in_header& request, int error)
    {
        fuse_out_header reply{};
        reply.len = sizeof reply;
        reply.error = error;
        reply.unique = request.unique;
        [[maybe_unused]] const auto written = ::write(fd_, &reply, sizeof reply);
    }

    std::string path_;
    std::vector<char> buffer_;
    int fd_ = -1;
    bool mounted_ = false;
};

} // namespace corvane::e2e
