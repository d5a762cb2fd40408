#pragma once

#include <optional>
#include <sys/types.h>

// The daemon's only contact with pseudo-terminals and child processes. Plain C functions
// with unmangled names; failures are a negative result and errno.
extern "C" {

// Starts `path` on a new pseudo-terminal of rows x columns, in `directory`, with exactly
// `argv` and `envp` (both null-terminated). Returns the master descriptor (non-blocking,
// close-on-exec) once the child has executed the program; -1 and errno otherwise. No child
// or descriptor is left behind by a failure.
int corvane_pty_spawn(const char* path, char* const argv[], char* const envp[], const char* directory, int columns,
                      int rows, pid_t* pid);

// Sets the window size; both values must lie in 1...1000 (EINVAL otherwise).
int corvane_pty_resize(int fd, int columns, int rows);

// 1 when what is typed is echoed (by the terminal, or by a shell's line editor), 0 when not,
// -1 when its attributes cannot be read.
int corvane_pty_echo(int fd);

// 1 once the child has ended (status: exit code, 128 + signal, or -1), 0 while it runs,
// -1 and errno on failure (ECHILD when it is not our child).
int corvane_pty_poll_exit(pid_t pid, int* status);
}

namespace corvane {

// The two halves of corvane_pty_spawn, so the daemon can wait for the child's exec report in
// its poll loop instead of blocking on it.
inline constexpr int ptySpawnReportMilliseconds = 3000;

struct PtySpawn {
    int master = -1;
    pid_t pid = -1;
    int report = -1; // readable (or hung up) once the child has executed or failed; non-blocking
};

// The file-creation mask every later child starts with, in place of the caller's own (the
// daemon keeps 077 for its files; its shells get the mask the daemon was started with).
void setChildFileCreationMask(mode_t mask);

// Forks the child on a new pseudo-terminal; none and errno on failure (nothing left behind).
std::optional<PtySpawn> beginPtySpawn(const char* path, char* const argv[], char* const envp[], const char* directory,
                                      int columns, int rows);
// Reads the report (or takes a timeout) and closes it. Returns the master, set up, once the
// child has executed; otherwise -1 with errno, the master closed and the child killed and
// reaped. With `unreaped`, a killed child that has not ended yet (one stuck in the kernel,
// say on a hung file system) is not waited for: *unreaped is set and the caller reaps it.
int finishPtySpawn(PtySpawn& spawn, bool timedOut, bool* unreaped = nullptr);

} // namespace corvane
