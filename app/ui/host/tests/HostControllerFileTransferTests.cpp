// ZModem in a real tab: the real daemon, a real bash and the real lrzsz on both sides. A file
// comes down from the tab's shell into the chosen folder and goes back up, byte for byte, with
// progress on the tab; a remote rz started by hand gets its files; a shell without the tools
// answers the typed check (which it echoes) with the missing notice.

#include "Vorlith/view/QtMainQueue.h"
#include "app/features/ssh/tests/LoopbackSSHServer.h"
#include "app/model/L10n.h"
#include "app/model/session/TerminalSession.h"
#include "app/runtime/tests/RuntimeClientFixture.h"
#include "app/ui/host/TerminalHostController.h"
#include "app/ui/host/tests/HostTabTestSupport.h"
#include "app/ui/host/tests/ShownBashTabTest.h"
#include "app/ui/tests/OffscreenApplication.h"
#include "common/tests/RandomBytes.h"
#include "common/tests/TemporaryHome.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::testing;

namespace {

namespace fs = std::filesystem;
using Phase = TerminalFileTransferPhase;

void writeFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class HostControllerFileTransfer : public ShownBashTabTest {
protected:
    HostControllerFileTransfer()
    {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            savedRuntimeDir_ = old;
        fs::create_directories(home_.root() / "run");
        ::setenv("XDG_RUNTIME_DIR", (home_.root() / "run").c_str(), 1);
    }
    ~HostControllerFileTransfer() override
    {
        if (savedRuntimeDir_)
            ::setenv("XDG_RUNTIME_DIR", savedRuntimeDir_->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }

    // The tab at its prompt; every status it publishes is kept.
    TerminalHostController& openTabWatchingTransfers()
    {
        auto& controller = openTab();
        statusChanges_ = session_->fileTransferStatus.changes().connect(
            [this](const std::optional<TerminalFileTransferStatus>& status) {
                if (status)
                    statuses_.push_back(*status);
            });
        return controller;
    }

    // Whether the screen shows the text, wrapped or not (spaces aside).
    bool screenShows(const std::string& text)
    {
        auto* view = hostController(*session_)->view();
        std::string joined;
        for (const auto& line : view->lineTexts(0, view->dimensions().rows))
            joined += line;
        auto squeezed = [](std::string t) {
            std::erase(t, ' ');
            return t;
        };
        return squeezed(joined).find(squeezed(text)) != std::string::npos;
    }
    [[nodiscard]] std::optional<TerminalFileTransferStatus> status() const { return session_->fileTransferStatus(); }
    bool untilFinished()
    {
        return spinUntil([&] { return status() && !status()->isActive(); }, 120);
    }
    // Waits for the transfer's end, which must be a completed one of this kind.
    ::testing::AssertionResult completes(TerminalFileTransferKind kind)
    {
        if (!untilFinished())
            return ::testing::AssertionFailure() << "still running\n" << screen();
        if (status() != TerminalFileTransferStatus::completed(kind))
            return ::testing::AssertionFailure() << status()->title() << "\n" << screen();
        return ::testing::AssertionSuccess();
    }
    static std::string contents(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The remote tool ends a moment after the local one, and what is typed before that goes to
    // the ending tool: the shell is back once a prompt follows the completion notice.
    bool untilPromptAfter(const std::string& notice)
    {
        return spinUntil([&] {
            const auto text = screen();
            const auto at = text.rfind(notice);
            return at != std::string::npos && text.find_first_of("$#", at + notice.size()) != std::string::npos;
        });
    }
    bool untilPromptAfterCompletion(TerminalFileTransferKind kind)
    {
        return untilPromptAfter(L10n::string(kind == TerminalFileTransferKind::upload
                                                 ? "file_transfer.upload.completed"
                                                 : "file_transfer.download.completed"));
    }
    // The shell takes commands again once the transfer is over.
    void expectShellAnswers(const std::string& word)
    {
        hostController(*session_)->sendInput("echo " + word + "-$((40+2))\r");
        EXPECT_TRUE(spinUntil([&] { return screen().find(word + "-42") != std::string::npos; })) << screen();
    }
    [[nodiscard]] bool sawProgressOf(const std::string& name) const
    {
        // The tool names the file once; a report whose chunk ends past that line carries no name.
        const bool named = std::all_of(statuses_.begin(), statuses_.end(), [&](const TerminalFileTransferStatus& s) {
            return !s.progress || !s.progress->fileName || *s.progress->fileName == name;
        });
        return named && std::any_of(statuses_.begin(), statuses_.end(), [&](const TerminalFileTransferStatus& s) {
                   return s.phase == Phase::transferring && s.progress && s.progress->percent
                          && *s.progress->percent > 0 && *s.progress->percent < 1;
               });
    }

    std::optional<std::string> savedRuntimeDir_;
    Signal<const std::optional<TerminalFileTransferStatus>&>::Connection statusChanges_;
    std::vector<TerminalFileTransferStatus> statuses_;
};

TEST_F(HostControllerFileTransfer, aFileComesDownAndGoesBackByteForByte)
{
    auto& controller = openTabWatchingTransfers();
    const auto remote = home_.root() / "remote" / "big.bin";
    const auto payload = randomBytes(5u << 20, 47);
    writeFile(remote, payload);

    // Down: the tab's sz (its shell echoes the typed check) into the chosen folder.
    const auto destination = home_.root() / "Downloads" / "big.bin";
    controller.beginZModemDownload("  " + remote.string() + " \n", destination.string());
    EXPECT_EQ(status(), TerminalFileTransferStatus::checkingRemote(TerminalFileTransferKind::download));
    ASSERT_TRUE(completes(TerminalFileTransferKind::download));
    EXPECT_TRUE(contents(destination) == payload) << "byte for byte";
    EXPECT_TRUE(sawProgressOf("big.bin"));
    EXPECT_TRUE(fs::is_empty(home_.root() / "run" / "corvane" / "CorvaneZModem")) << "no download folder is left";
    EXPECT_TRUE(spinUntil([&] { return screenShows(L10n::string("file_transfer.download.completed")); })) << screen();
    ASSERT_TRUE(untilPromptAfterCompletion(TerminalFileTransferKind::download)) << screen();
    expectShellAnswers("down");

    // Up: another file into the shell's folder, through the tab's rz.
    statuses_.clear();
    const auto local = home_.root() / "local" / "back.bin";
    const auto second = randomBytes(5u << 20, 48);
    writeFile(local, second);
    controller.beginZModemUpload({local.string()});
    ASSERT_TRUE(completes(TerminalFileTransferKind::upload));
    EXPECT_TRUE(contents(home_.root() / "back.bin") == second) << "byte for byte";
    EXPECT_TRUE(sawProgressOf("back.bin"));
    ASSERT_TRUE(untilPromptAfterCompletion(TerminalFileTransferKind::upload)) << screen();
    expectShellAnswers("up");
    if (const char* folder = std::getenv("CORVANE_SCREENSHOT_DIR")) {
        spin(0.1); // the view paints on its own frame clock
        window_.grab().save(QString(folder) + "/zmodem-down-and-up.png");
    }
}

TEST_F(HostControllerFileTransfer, aCtrlCTypedDuringADownloadStopsBothSidesAndLeavesNothing)
{
    auto& controller = openTabWatchingTransfers();
    // Large enough that it is still running when the typed Ctrl-C arrives; sparse on disk.
    const auto remote = home_.root() / "remote" / "huge.bin";
    fs::create_directories(remote.parent_path());
    std::ofstream(remote, std::ios::binary).close();
    fs::resize_file(remote, std::uintmax_t{64} << 20);
    const auto destination = home_.root() / "Downloads" / "huge.bin";
    bool typed = false;
    auto ctrlC = session_->fileTransferStatus.changes().connect(
        [&](const std::optional<TerminalFileTransferStatus>& status) {
            if (typed || !status || status->phase != Phase::transferring || !status->progress)
                return;
            typed = true;
            QMetaObject::invokeMethod(
                &window_, [&] { controller.sendInput("\x03"); }, Qt::QueuedConnection);
        });
    controller.beginZModemDownload(remote.string(), destination.string());
    ASSERT_TRUE(untilFinished()) << screen();
    const auto cancelled = L10n::string("file_transfer.error.cancelled");
    EXPECT_EQ(status(), TerminalFileTransferStatus::failed(TerminalFileTransferKind::download, cancelled));
    EXPECT_TRUE(typed);
    EXPECT_FALSE(fs::exists(destination));
    EXPECT_TRUE(fs::is_empty(home_.root() / "run" / "corvane" / "CorvaneZModem")) << "no download folder is left";
    EXPECT_TRUE(spinUntil([&] { return screenShows(cancelled); })) << screen();
    expectShellAnswers("after");
    if (const char* folder = std::getenv("CORVANE_SCREENSHOT_DIR")) {
        spin(0.1); // the view paints on its own frame clock
        window_.grab().save(QString(folder) + "/zmodem-cancelled.png");
    }
}

TEST_F(HostControllerFileTransfer, aFileWithLinesLikeSSHEscapesGoesUpAndDownThroughSSHIntact)
{
    if (!LoopbackSSHServer::available())
        GTEST_SKIP() << "openssh-server is not installed";
    LoopbackSSHServer server(home_.root() / "sshd");
    auto& controller = openTabWatchingTransfers();
    const auto inbox = home_.root() / "over-ssh";
    fs::create_directories(inbox);
    // The OpenSSH client in the tab reads ~ after a line end as its escape: ~. would end it.
    std::string ssh = "ssh -p " + std::to_string(server.port()) + " -i " + server.userKey();
    for (const auto& option : server.clientOptions())
        ssh += " -o '" + option + "'";
    controller.sendInput(ssh + " " + LoopbackSSHServer::userName() + "@127.0.0.1\r");
    controller.sendInput("cd " + inbox.string() + " && echo far-$((40+2))\r");
    ASSERT_TRUE(spinUntil([&] { return screen().find("far-42") != std::string::npos; }, 60)) << screen();

    const auto local = home_.root() / "local" / "escapes.txt";
    const auto content = "first\n~?\n~~ twice\n~C\r~.\nlast\n" + randomBytes(64 * 1024, 49);
    writeFile(local, content);
    controller.beginZModemUpload({local.string()});
    ASSERT_TRUE(completes(TerminalFileTransferKind::upload));
    EXPECT_TRUE(contents(inbox / "escapes.txt") == content) << "byte for byte";

    // And back down, from the far end's sz.
    ASSERT_TRUE(untilPromptAfterCompletion(TerminalFileTransferKind::upload)) << screen();
    const auto back = home_.root() / "Downloads" / "escapes-back.txt";
    controller.beginZModemDownload((inbox / "escapes.txt").string(), back.string());
    ASSERT_TRUE(completes(TerminalFileTransferKind::download));
    EXPECT_TRUE(contents(back) == content) << "byte for byte";
    ASSERT_TRUE(untilPromptAfterCompletion(TerminalFileTransferKind::download)) << screen();
    controller.sendInput("echo still-$((40+2)) over ssh\r");
    EXPECT_TRUE(spinUntil([&] { return screen().find("still-42 over ssh") != std::string::npos; })) << screen();
}

TEST_F(HostControllerFileTransfer, aRemoteRzStartedByHandGetsTheChosenFiles)
{
    auto& controller = openTabWatchingTransfers();
    const auto local = home_.root() / "local" / "notes.txt";
    writeFile(local, "notes for the remote side\n");
    fs::create_directories(home_.root() / "inbox");
    int panels = 0;
    controller.chooseAutomaticUploadFiles = [&] {
        ++panels;
        return std::vector<std::string>{local.string()};
    };
    controller.sendInput("cd inbox && rz\r");
    ASSERT_TRUE(spinUntil([&] { return panels > 0; }, 120)) << screen();
    ASSERT_TRUE(completes(TerminalFileTransferKind::upload));
    EXPECT_EQ(panels, 1);
    EXPECT_EQ(contents(home_.root() / "inbox" / "notes.txt"), "notes for the remote side\n");
    ASSERT_TRUE(untilPromptAfterCompletion(TerminalFileTransferKind::upload)) << screen();
    expectShellAnswers("inbox");
}

TEST_F(HostControllerFileTransfer, aShellWithoutTheToolsAnswersTheEchoedCheckWithTheNotice)
{
    auto& controller = openTabWatchingTransfers();
    // A PATH with what the shell's own hooks use, but no lrzsz.
    const auto tools = home_.root() / "no-lrzsz";
    fs::create_directories(tools);
    for (const char* name : {"tr", "od", "id", "hostname"})
        fs::create_symlink(fs::path("/usr/bin") / name, tools / name);
    controller.sendInput("PATH=" + tools.string() + "\r");
    controller.beginZModemDownload("/etc/hostname", (home_.root() / "hostname").string());
    ASSERT_TRUE(untilFinished()) << screen();
    const auto reason = L10n::format("file_transfer.error.remote_tool_missing", {std::string("sz")});
    EXPECT_EQ(status(), TerminalFileTransferStatus::failed(TerminalFileTransferKind::download, reason));
    EXPECT_TRUE(spinUntil([&] { return screenShows(reason + L10n::string("file_transfer.remote_install")); }))
        << screen();
    expectShellAnswers("still");
}

} // namespace
