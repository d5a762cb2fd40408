#pragma once

#include <sys/types.h>

// The daemon's only contact with pseudo-terminals and child processes. Plain C functions
// with unmangled names; failures are a negative result and errno.
extern "C" {

// Starts `path` on a new pseudo-terminal of rows x columns, in `directory`, with exactly
// `argv` and `envp` (both null-terminated). Returns the master descriptor (non-blocking,
// close-on-exec) once the child has executed the program; -1 and errno otherwise. No child
// or descriptor is left behind by a failure.
int corvane_pty_spawn(const char* path, char* const argv[], char* const envp[], const char* directory,
                      int columns, int rows, pid_t* pid);

// Sets the window size; both values must lie in 1...1000 (EINVAL otherwise).
int corvane_pty_resize(int fd, int columns, int rows);

// 1 when the terminal echoes, 0 when not, -1 when its attributes cannot be read.
int corvane_pty_echo(int fd);

// 1 once the child has ended (status: exit code, 128 + signal, or -1), 0 while it runs,
// -1 and errno on failure (ECHILD when it is not our child).
int corvane_pty_poll_exit(pid_t pid, int* status);
}
