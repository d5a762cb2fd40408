/*
 * Writes a bus configuration into a fresh folder, starts dbus-daemon with it and learns the
 * address to connect to from a pipe. The constructor returns only once that address has been read,
 * so clients can connect at once. The destructor stops the daemon first and then deletes the
 * folder that holds its socket.
 */
#pragma once

// A D-Bus daemon of a test's own: a bus of the given type with nothing to activate, on a socket
// in a temporary folder. It is stopped, by its process id, when the object goes.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves the declaration of this variable to the program; it hands the test's own
// environment on to the daemon.
extern char** environ;

namespace corvane::testing {

class PrivateBus {
public:
    explicit PrivateBus(const std::string& type = "session")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-bus-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        folder_ = pattern;
        const auto config = folder_ / "bus.conf";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the daemon reads it.
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig><type>"
                              << type << "</type><listen>unix:path=" << (folder_ / "bus").string()
                              << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                 "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                 "<allow own=\"*\"/><allow user=\"*\"/></policy></busconfig>\n";
        int fds[2];
        if (::pipe(fds) != 0)
            throw std::runtime_error("pipe failed");
        const std::string configArgument = "--config-file=" + config.string();
        // The daemon inherits the pipe's write end under the same number, so the number can be
        // passed as text.
        const std::string printAddress = "--print-address=" + std::to_string(fds[1]);
        const char* argv[] = {"dbus-daemon", "--nofork", configArgument.c_str(), printAddress.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        // Searches PATH for the program, and returns an error number instead of setting errno.
        const int spawned = ::posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (spawned != 0) {
            ::close(fds[0]);
            throw std::runtime_error("dbus-daemon did not start");
        }
        // The daemon prints its address once it listens.
        char buffer[512];
        ssize_t got = 0;
        // Ends at a line feed, a full buffer or end of file. The last can occur only because this
        // process closed its own write end above; otherwise a daemon that exits without printing
        // would leave the read waiting for ever.
        while (true) {
            const ssize_t n = ::read(fds[0], buffer + got, sizeof buffer - 1 - static_cast<std::size_t>(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
            // At least one byte has arrived here, so the index is valid. Stopping at 511 bytes
            // keeps the next read from asking for zero.
            if (buffer[got - 1] == '\n' || got >= static_cast<ssize_t>(sizeof buffer) - 1)
                break;
        }
        ::close(fds[0]);
        address_.assign(buffer, static_cast<std::size_t>(got));
        while (!address_.empty() && (address_.back() == '\n' || address_.back() == '\r'))
            address_.pop_back();
        if (address_.empty())
            throw std::runtime_error("dbus-daemon printed no address");
    }
    // The object owns a process and a folder; a copy would signal and delete both a second time.
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    ~PrivateBus()
    {
        // The check matters because kill with -1 would signal every process the user may signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            // Waiting collects the exit status, so no zombie stays behind, and ensures that the
            // daemon is gone before its folder is removed.
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        std::error_code ignored;
        // The overload with an error code reports a failed removal there instead of throwing out
        // of the destructor.
        std::filesystem::remove_all(folder_, ignored);
    }

    [[nodiscard]] const std::string& address() const { return address_; }

private:
    std::filesystem::path folder_;
    std::string address_;
    pid_t pid_ = -1;
};

} // namespace corvane::testing
