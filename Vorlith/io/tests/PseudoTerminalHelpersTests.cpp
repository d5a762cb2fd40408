/*
 * Checks the two ways of closing inherited descriptors in a forked child, and the reading of
 * control characters from a real pseudo-terminal. The child reports back through its exit code,
 * because test assertions belong in the parent.
 */
#include "Vorlith/io/PseudoTerminalHelpers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using vorlith::PseudoTerminalHelpers;

TEST(PseudoTerminalHelpers, bothWaysOfClosingInheritedDescriptorsLeaveOnlyTheStandardOnes)
{
    for (bool listing : {false, true}) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // Each exit code names a step: 2 for the setup, 3 for a descriptor left open, 4 for a
        // standard one closed.
        if (pid == 0) {
            // Only async-signal-safe calls in the child of a threaded test program.
            int highest = 0;
            for (int i = 0; i < 20; ++i)
                highest = open("/dev/null", O_RDONLY);
            // A descriptor at 700, far above the other twenty, makes sure that a wide gap does not
            // end the closing early.
            if (dup2(highest, 700) != 700)
                _exit(2);
            if (listing)
                PseudoTerminalHelpers::closeListedDescriptorsFrom(3);
            else
                PseudoTerminalHelpers::closeDescriptorsFrom(3);
            for (int fd = 3; fd <= 700; ++fd)
                if (fcntl(fd, F_GETFD) != -1)
                    _exit(3);
            for (int fd = 0; fd <= 2; ++fd)
                if (fcntl(fd, F_GETFD) == -1)
                    _exit(4);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << (listing ? "listing" : "close_range");
    }
}

TEST(PseudoTerminalHelpers, controlCharactersLeaveOutDisabledAndPrintableEntries)
{
    int master = -1, slave = -1;
    termios settings{};
    cfmakeraw(&settings);
    settings.c_cc[VINTR] = 0x03;
    settings.c_cc[VEOF] = 0x04;
    settings.c_cc[VERASE] = 0x7f;
    settings.c_cc[VKILL] = 'u'; // printable: left out
    settings.c_cc[VQUIT] = 0;   // disabled
    settings.c_cc[VSUSP] = 0x1a;
    settings.c_cc[VSTART] = 0x11;
    settings.c_cc[VSTOP] = 0x13;
    settings.c_cc[VWERASE] = 0x17;
    settings.c_cc[VREPRINT] = 0x12;
    settings.c_cc[VLNEXT] = 0x16;
    settings.c_cc[VDISCARD] = 0x0f;
    settings.c_cc[VEOL] = 0;
    settings.c_cc[VEOL2] = 0;
    ASSERT_EQ(openpty(&master, &slave, nullptr, &settings, nullptr), 0);
    // Asked through the master, while the settings were given for the terminal's slave side.
    const auto chars = PseudoTerminalHelpers::activeControlCharacters(master);
    close(slave);
    close(master);
    ASSERT_TRUE(chars);
    // The three zero entries and the printable u are missing; so is the VMIN value 1 that
    // cfmakeraw stores in the same array.
    EXPECT_EQ(*chars, (std::set<std::uint8_t>{0x03, 0x04, 0x0f, 0x11, 0x12, 0x13, 0x16, 0x17, 0x1a, 0x7f}));
    EXPECT_EQ(PseudoTerminalHelpers::activeControlCharacters(-1), std::nullopt);
    EXPECT_EQ(PseudoTerminalHelpers::activeControlCharacters(master), std::nullopt); // closed
}
