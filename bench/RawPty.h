#pragma once

// A program on a pseudo-terminal of its own, for benchmarks that compare against a direct pty.

#include <csignal>
#include <string>
#include <vector>

#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace corvane::bench {

struct RawPty {
    int fd = -1;
    pid_t pid = -1;

    // nonCanonical: the child's line discipline passes each byte at once (no line editing).
    explicit RawPty(const std::vector<std::string>& argv, bool nonCanonical = false)
    {
        winsize size{24, 80, 0, 0};
        pid = forkpty(&fd, nullptr, nullptr, &size);
        if (pid == 0) {
            if (nonCanonical) {
                termios t{};
                tcgetattr(0, &t);
                t.c_lflag &= ~static_cast<tcflag_t>(ICANON);
                tcsetattr(0, TCSANOW, &t);
            }
            std::vector<char*> args;
            for (const auto& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
    }
    RawPty(const RawPty&) = delete;
    RawPty& operator=(const RawPty&) = delete;
    ~RawPty()
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        close(fd);
    }
};

} // namespace corvane::bench
