#pragma once

// A program for a tab, for tests of the colour-scheme report: it asks the terminal's scheme,
// turns on its updates and writes the first and the next report, "ESC[?997;Nn ESC[?997;Mn", to
// the file its first argument names (the file named with ".ready" added appears once it
// listens for the update). Its second argument is how long it waits for that update, in seconds.

namespace corvane::testing {

inline constexpr const char* colourSchemeProbe = R"(import os, select, sys, termios, tty
out = sys.argv[1]
fd = sys.stdin.fileno()
saved = termios.tcgetattr(fd)
tty.setraw(fd)
def reply(seconds):
    data = b''
    while not data.endswith(b'n') and select.select([fd], [], [], seconds)[0]:
        data += os.read(fd, 64)
    return data.decode().replace('\x1b', 'ESC')
try:
    os.write(1, b'\x1b[?996n')
    first = reply(20)
    os.write(1, b'\x1b[?2031h')
    open(out + '.ready', 'w').close()
    second = reply(float(sys.argv[2]))
finally:
    termios.tcsetattr(fd, termios.TCSADRAIN, saved)
open(out + '.part', 'w').write(first + ' ' + second)
os.rename(out + '.part', out)
)";

} // namespace corvane::testing
