// One tab's transfers with the tab's side recorded: the typed lines, the raw bytes for the
// remote side, the notices and the published statuses. The local tools are real processes:
// shell scripts that stand in for sz and rz where a case needs a tool to behave one way.
#include "app/features/zmodem/TerminalZModemTransfer.h"

#include "app/features/zmodem/ZModemBridgeProcess.h"
#include "app/model/L10n.h"
#include "common/LoopMainQueue.h"
#include "common/Uuid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using Kind = TerminalFileTransferKind;
using Phase = TerminalFileTransferPhase;
using Status = TerminalFileTransferStatus;
// Upper bound for waiting on real child processes; a wait that exceeds it fails the test.
constexpr double patience = 30;

// Drives a real TerminalZModemTransfer whose hooks record into the members below. Tests feed it
// remote output through takeOutput, run main_ to let asynchronous results arrive, and compare the
// recordings. The hooks capture this fixture, so the transfer must not outlive it.
class TerminalZModemTransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A random name keeps test runs in parallel out of one another's folders.
        root_ = fs::temp_directory_path() / ("corvane-zmodem-tab-" + Uuid::random().toString());
        // "run" stands in for the user's runtime folder, so the download folders are created under
        // root_, where downloads() can look into them.
        fs::create_directories(root_ / "run");
        fs::create_directories(root_ / "tools");
        // Kept as an optional so that TearDown can tell a variable that was unset from one that
        // was empty.
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            savedRuntimeDir_ = old;
        ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
    }
    void TearDown() override
    {
        // The transfer goes first, while the environment, the folders and the members its hooks
        // write to still exist.
        transfer_.reset();
        if (savedRuntimeDir_)
            ::setenv("XDG_RUNTIME_DIR", savedRuntimeDir_->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        fs::remove_all(root_);
    }

    // A tool named `name` that runs `script`; later calls replace it.
    void tool(const std::string& name, const std::string& script)
    {
        const auto path = root_ / "tools" / name;
        std::ofstream(path) << "#!/bin/sh\n" << script << "\n";
        // The owner needs the execute bit, as the script is started directly through its "#!"
        // line. Inside the script $0 is this path, so a file such as "$0.in" lands beside the
        // tool.
        fs::permissions(path, fs::perms::owner_all);
        tools_[name] = path.string();
    }

    // Replaces the previous transfer, so a reference from an earlier call dangles afterwards. The
    // recordings are not cleared; a test that calls this in a loop resets what it compares.
    TerminalZModemTransfer& make(TerminalZModemTransfer::Timing timing = {})
    {
        TerminalZModemTransfer::Hooks hooks;
        hooks.publishStatus = [this](const Status& status) { statuses_.push_back(status); };
        hooks.aiLeaseHeld = [this] { return aiLease_; };
        hooks.sessionTunnelActive = [this] { return tunnel_; };
        hooks.processAvailable = [this] { return running_; };
        hooks.type = [this](std::string bytes) { typed_ += bytes; };
        // Reports delivery at once, as if the remote side had taken the bytes immediately.
        hooks.sendToBackend = [this](std::string bytes, std::function<void()> done) {
            backend_ += bytes;
            if (done)
                done();
        };
        hooks.feedNotice = [this](const std::string& text) { notices_.push_back(text); };
        // Without choose_ the panel returns no files, which the transfer treats as cancelled by
        // the user.
        hooks.chooseUploadFiles = [this] {
            ++panels_;
            return choose_ ? choose_() : std::vector<std::string>();
        };
        // The bytes add up over calls, while the offset is that of the latest call only.
        hooks.releaseOutput = [this](std::string_view bytes, std::optional<std::uint64_t> offset) {
            released_ += bytes;
            releasedAt_ = offset;
        };
        // Knows only the scripts made by tool(), so an sz or rz installed on the machine is never
        // picked up.
        hooks.findLocalTool = [this](std::string_view name) -> std::optional<std::string> {
            const auto found = tools_.find(std::string(name));
            return found == tools_.end() ? std::nullopt : std::optional(found->second);
        };
        transfer_ = std::make_unique<TerminalZModemTransfer>(main_, std::move(hooks), timing);
        return *transfer_;
    }

    [[nodiscard]] std::optional<Status> last() const
    {
        return statuses_.empty() ? std::nullopt : std::optional(statuses_.back());
    }
    bool until(const std::function<bool()>& done) { return main_.runUntil(done, patience); }
    // Looks at the latest status only. A phase left over from an earlier transfer would satisfy it
    // at once, so a newer status has to be published before this is called.
    bool untilPhase(Phase phase)
    {
        return until([&] { return last() && last()->phase == phase; });
    }
    // The same path that ZModemDownloadPlan::temporaryRoot builds from the XDG_RUNTIME_DIR set in
    // SetUp.
    [[nodiscard]] fs::path downloads() const { return root_ / "run" / "corvane" / "CorvaneZModem"; }

    LoopMainQueue main_;
    fs::path root_;
    std::optional<std::string> savedRuntimeDir_;
    std::map<std::string, std::string> tools_;
    std::unique_ptr<TerminalZModemTransfer> transfer_;
    std::vector<Status> statuses_;
    std::string typed_;
    std::string backend_;
    std::vector<std::string> notices_;
    std::string released_;
    std::optional<std::uint64_t> releasedAt_;
    int panels_ = 0;
    std::function<std::vector<std::string>()> choose_;
    // The defaults describe a tab that may start a transfer. Hooks read these flags when called,
    // so a test can change them after make().
    bool aiLease_ = false;
    bool tunnel_ = false;
    bool running_ = true;
};

// Runs a table of refused requests and checks that a refusal publishes at most one status, types
// nothing at the remote shell and leaves no check pending.
TEST_F(TerminalZModemTransferTest, requestsThatCannotStartSayWhyAndTypeNothing)
{
    tool("sz", "exit 0");
    tool("rz", "exit 0");
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<void(TerminalZModemTransfer&)> request;
        // None means that the request must publish no status whatever, as when an agent holds the
        // tab.
        std::optional<Status> status;
        // Set for the missing local tools, whose failure also prints an installation hint in the
        // terminal.
        bool notice = false;
    };
    const std::string destination = (root_ / "out.bin").string();
    const std::vector<Case> cases = {
        {"an agent holds the tab", [this] { aiLease_ = true; }, [](auto& t) { t.beginZModemUpload({"/etc/hostname"}); },
         std::nullopt},
        {"a tunnel occupies the tab", [this] { tunnel_ = true; },
         [&](auto& t) { t.beginZModemDownload("/etc/hostname", destination); },
         Status::failed(Kind::download, L10n::string("session_tunnel.error.file_transfer_during_tunnel"))},
        {"the shell is not running", [this] { running_ = false; },
         [](auto& t) { t.beginZModemUpload({"/etc/hostname"}); },
         Status::failed(Kind::upload, L10n::string("file_transfer.error.process_unavailable"))},
        {"an upload of no files", [] {}, [](auto& t) { t.beginZModemUpload({}); },
         Status::failed(Kind::upload, L10n::string("file_transfer.error.no_file"))},
        {"a download path of white space", [] {}, [&](auto& t) { t.beginZModemDownload(" \n\t ", destination); },
         Status::failed(Kind::download, L10n::string("file_transfer.error.no_remote_path"))},
        {"a download path without a name", [] {}, [&](auto& t) { t.beginZModemDownload("///", destination); },
         Status::failed(Kind::download, L10n::string("file_transfer.error.remote_basename"))},
        {"no local sz", [this] { tools_.erase("sz"); }, [](auto& t) { t.beginZModemUpload({"/etc/hostname"}); },
         Status::failed(Kind::upload, L10n::format("file_transfer.error.local_tool_missing", {std::string("sz")})),
         true},
        {"no local rz", [this] { tools_.erase("rz"); },
         [&](auto& t) { t.beginZModemDownload("/etc/hostname", destination); },
         Status::failed(Kind::download, L10n::format("file_transfer.error.local_tool_missing", {std::string("rz")})),
         true},
    };
    // Tools, flags and recordings are reset for each case, because arranging the one before may
    // have erased a tool or set a flag.
    for (const auto& c : cases) {
        tool("sz", "exit 0");
        tool("rz", "exit 0");
        aiLease_ = tunnel_ = false;
        running_ = true;
        statuses_.clear();
        notices_.clear();
        auto& transfer = make();
        c.arrange();
        c.request(transfer);
        EXPECT_EQ(last(), c.status) << c.name;
        // The count shows that the failure is the only status: no remote check was announced
        // before it.
        EXPECT_EQ(statuses_.size(), c.status ? 1u : 0u) << c.name;
        // typed_ is not reset in the loop, so this covers the earlier cases as well.
        EXPECT_TRUE(typed_.empty()) << c.name;
        // An assertion that stops the test, since the next lines read the first notice.
        ASSERT_EQ(notices_.size(), c.notice ? 1u : 0u) << c.name;
        if (c.notice) {
            EXPECT_EQ(notices_[0], c.status->reason.value() + "\n" + L10n::string("file_transfer.local_install"));
        }
        EXPECT_FALSE(transfer.isRemoteProbePending()) << c.name;
    }
    // The existence test comes first because is_empty throws for a path that does not exist.
    EXPECT_FALSE(fs::exists(downloads()) && !fs::is_empty(downloads())) << "no download folder is left";
}

// Follows a remote check from the typed command through the shell's echo to the marker that says
// the tool is missing.
TEST_F(TerminalZModemTransferTest, aMissingRemoteToolEndsTheCheckWithANotice)
{
    tool("rz", "exit 0");
    auto& transfer = make();
    // The blanks around the path must be trimmed before the command is built, while the blank and
    // the apostrophe inside it stay. The expected command comes from the class's own builder, so
    // the quoting itself is not tested here.
    transfer.beginZModemDownload("  /srv/it's here  ", (root_ / "x").string());
    EXPECT_EQ(last(), Status::checkingRemote(Kind::download));
    EXPECT_EQ(typed_, TerminalZModemTransfer::downloadProbeCommand("/srv/it's here"));
    ASSERT_TRUE(transfer.isRemoteProbePending());
    // The folder exists while the check is still running, so a check that fails has to remove it
    // again, as verified below.
    EXPECT_EQ(std::distance(fs::directory_iterator(downloads()), {}), 1) << "the download's folder";

    // The shell's echo of the typed line is taken from the screen but answers nothing.
    EXPECT_TRUE(transfer.takeOutput(typed_.substr(0, 20)));
    // The echo comes in two pieces; both are withheld from the screen and the check goes on.
    EXPECT_TRUE(transfer.takeOutput(typed_.substr(20) + "\r\n"));
    EXPECT_TRUE(transfer.isRemoteProbePending());
    // The prompt after the marker is in the same chunk and is withheld along with it.
    EXPECT_TRUE(transfer.takeOutput("\r\n" + std::string(TerminalZModemTransfer::downloadMissingMarker) + "\r\n$ "));
    EXPECT_FALSE(transfer.isRemoteProbePending());
    const auto reason = L10n::format("file_transfer.error.remote_tool_missing", {std::string("sz")});
    EXPECT_EQ(last(), Status::failed(Kind::download, reason));
    EXPECT_EQ(notices_, (std::vector<std::string>{reason + "\n" + L10n::string("file_transfer.remote_install")}));
    EXPECT_TRUE(fs::is_empty(downloads()));
    EXPECT_FALSE(transfer.takeOutput("$ ls\r\n")) << "output reaches the screen again";
}

// Ends a check in three ways, by its deadline, by the user and by the end of the shell, and reuses
// one transfer throughout to show that each leaves it ready for another request.
TEST_F(TerminalZModemTransferTest, aCheckWithoutAnswerTimesOutAndOneTheUserStopsIsCancelled)
{
    tool("sz", "exit 0");
    // A short deadline keeps the test quick; it also applies to the two checks dropped further
    // down.
    auto& transfer = make({.remoteProbeTimeout = 0.2});
    transfer.beginZModemUpload({"/etc/hostname"});
    ASSERT_TRUE(untilPhase(Phase::failed));
    EXPECT_EQ(last(), Status::failed(Kind::upload, L10n::string("file_transfer.error.remote_probe_timeout")));
    EXPECT_TRUE(notices_.empty());
    // Output that comes after the time-out belongs to the screen again.
    EXPECT_FALSE(transfer.takeOutput("later output"));

    transfer.beginZModemUpload({"/etc/hostname"});
    transfer.cancelRemoteProbe();
    EXPECT_EQ(last(), Status::failed(Kind::upload, L10n::string("file_transfer.error.cancelled")));
    transfer.beginZModemUpload({"/etc/hostname"});
    transfer.processEnded();
    EXPECT_EQ(last(), Status::failed(Kind::upload, L10n::string("file_transfer.error.process_unavailable")));
    const auto count = statuses_.size();
    bool deadlinesPassed = false;
    // Both dropped checks began earlier with a deadline of 0.2, so theirs have passed once 0.25 is
    // over. A deadline still in force would add a status by then.
    main_.postAfter(0.25, [&] { deadlinesPassed = true; });
    ASSERT_TRUE(until([&] { return deadlinesPassed; }));
    EXPECT_EQ(statuses_.size(), count) << "the dropped checks' deadlines change nothing";
    // Three requests type three commands and nothing else, so stopping a check sends no abort
    // sequence.
    EXPECT_EQ(typed_, TerminalZModemTransfer::uploadProbeCommand() + TerminalZModemTransfer::uploadProbeCommand()
                          + TerminalZModemTransfer::uploadProbeCommand());
}

// Takes one transfer through a failing tool, a tool that leaves no file and a complete download,
// and compares the bytes passed in both directions.
TEST_F(TerminalZModemTransferTest, theLocalToolsEndDecidesTheResult)
{
    auto& transfer = make();
    const std::string ready = "\r\n" + std::string(TerminalZModemTransfer::uploadReadyMarker) + "\r\n";

    // The bytes after the marker reach the tool first; its output goes to the remote side.
    tool("sz", "head -c 8 >\"$0.in\"; printf 'to remote'; exit 2");
    transfer.beginZModemUpload({"/etc/hostname"});
    // The line break after the marker is two bytes, this chunk adds four and the next one two: the
    // 8 that the script's head waits for. The script therefore cannot end before both chunks have
    // arrived. "B" is a separate literal because it would otherwise be read as part of the hex
    // escape.
    EXPECT_TRUE(transfer.takeOutput(ready + "**\x18" + "B"));
    // The change of phase happens within takeOutput; no turn of the loop is needed.
    EXPECT_EQ(last(), Status::transferring(Kind::upload));
    EXPECT_TRUE(transfer.isTransferActive());
    EXPECT_TRUE(transfer.takeOutput("01"));
    ASSERT_TRUE(untilPhase(Phase::failed));
    EXPECT_EQ(last(), Status::failed(Kind::upload, L10n::format("file_transfer.error.local_exit", {std::int64_t{2}})));
    EXPECT_TRUE(notices_.empty());
    // Complete as soon as the failure is published, because the bridge reports the exit after the
    // output that came before it.
    EXPECT_EQ(backend_, "to remote");
    std::ifstream in(tools_["sz"] + ".in");
    // The marker itself is cut off, and the bytes from both chunks arrive in order.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "\r\n**\x18"
                                                                   "B01");

    // A download whose tool ends well but leaves no file fails with the plan's reason.
    tool("rz", "exit 0");
    // Here the marker stands between bare line feeds, where the upload above used CR LF.
    const std::string downloadReady = "\n" + std::string(TerminalZModemTransfer::downloadReadyMarker) + "\n";
    transfer.beginZModemDownload("/srv/data.bin", (root_ / "data.bin").string());
    EXPECT_TRUE(transfer.takeOutput(downloadReady));
    ASSERT_TRUE(untilPhase(Phase::failed));
    EXPECT_EQ(last(), Status::failed(Kind::download, L10n::string("file_transfer.error.download_missing")));
    EXPECT_TRUE(fs::is_empty(downloads()));

    // One that receives the file (here, written by the stand-in) completes with a notice.
    tool("rz", "printf 'Receiving: data.bin\\n' >&2; head -c 1 >/dev/null; printf received >data.bin; exit 0");
    // The script waits for one byte after naming the file, which holds it in the transferring
    // phase until the test has seen the progress. It writes data.bin to its working folder, the
    // plan's own, from where the file is moved to the destination.
    transfer.beginZModemDownload("/srv/data.bin", (root_ / "data.bin").string());
    EXPECT_TRUE(transfer.takeOutput(std::string(TerminalZModemTransfer::downloadReadyMarker)));
    // The report comes from the thread that reads standard error, so it has to be waited for. The
    // optionals are tested before they are read.
    ASSERT_TRUE(until([&] {
        return last() && last()->phase == Phase::transferring && last()->progress
               && last()->progress->fileName == "data.bin";
    }));
    // This byte releases the script's head and lets the tool finish.
    EXPECT_TRUE(transfer.takeOutput("x"));
    ASSERT_TRUE(untilPhase(Phase::completed));
    EXPECT_EQ(last(), Status::completed(Kind::download));
    EXPECT_EQ(last()->progress->percent, 1.0);
    // The only notice so far: neither of the two failures above added one.
    EXPECT_EQ(notices_, (std::vector<std::string>{L10n::string("file_transfer.download.completed")}));
    std::ifstream received(root_ / "data.bin");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(received), {}), "received");
    EXPECT_TRUE(fs::is_empty(downloads()));
}

// Starts an upload over a running download, then cancels the upload, and checks what each end
// leaves behind.
TEST_F(TerminalZModemTransferTest, aNewRequestEndsTheRunningTransfer)
{
    // exec puts sleep in the shell's place, so terminating the tool ends sleep itself and leaves
    // no child holding the pipes open.
    tool("rz", "exec sleep 60");
    tool("sz", "exit 0");
    auto& transfer = make();
    transfer.beginZModemDownload("/srv/big.iso", (root_ / "big.iso").string());
    EXPECT_TRUE(transfer.takeOutput(std::string(TerminalZModemTransfer::downloadReadyMarker)));
    ASSERT_EQ(last(), Status::transferring(Kind::download));

    transfer.beginZModemUpload({"/etc/hostname"});
    // The new check begins at once, without waiting for the old tool to end.
    EXPECT_EQ(last(), Status::checkingRemote(Kind::upload));
    EXPECT_TRUE(fs::is_empty(downloads())) << "the ended download's folder is gone";
    // The abort sequence comes back through the loop, hence the wait. Equality also shows that it
    // is sent just once.
    ASSERT_TRUE(until([&] { return backend_ == ZModemBridgeProcess::cancelSequence(); }))
        << "the remote sz is told to give up";

    // Cancelling a running transfer ends it with a notice.
    tool("sz", "exec sleep 60");
    // The script was overwritten after the request but before this marker, and the tool starts
    // only now, so the sleeping version is the one that runs.
    EXPECT_TRUE(transfer.takeOutput(std::string(TerminalZModemTransfer::uploadReadyMarker)));
    EXPECT_EQ(last(), Status::transferring(Kind::upload));
    transfer.cancelFileTransfer();
    ASSERT_TRUE(untilPhase(Phase::failed));
    const auto cancelled = L10n::string("file_transfer.error.cancelled");
    EXPECT_EQ(last(), Status::failed(Kind::upload, cancelled));
    // A single notice, so the download that was replaced ended without one.
    EXPECT_EQ(notices_, (std::vector<std::string>{cancelled}));
    EXPECT_FALSE(transfer.isTransferActive());
}

// Lets a remote rz open the file panel by itself, first with the panel cancelled and then with a
// file chosen.
TEST_F(TerminalZModemTransferTest, aRemoteRzAsksForFilesOnce)
{
    // Split before "B", which would otherwise extend the hex escape.
    const std::string request = "**\x18"
                                "B0100000023be50\r\x8a\x11";
    // The extra 5 bytes are the length of "later", so the script ends only after it has read the
    // request and what followed it.
    tool("sz", "head -c " + std::to_string(request.size() + 5) + " >\"$0.in\"; exit 0");
    auto& transfer = make();

    // Cancelled: the abort sequence is typed, the tab says so.
    EXPECT_FALSE(transfer.takeOutput("$ rz\r\n"));
    // The text in front of the request is in the same chunk and is withheld with it.
    EXPECT_TRUE(transfer.takeOutput("rz waiting to receive." + request));
    // Had the panel opened within takeOutput, its empty answer would already have published a
    // failure; it opens in a later turn of the loop.
    EXPECT_EQ(last(), Status::checkingRemote(Kind::upload));
    EXPECT_TRUE(transfer.isAwaitingAutomaticUploadSelection());
    EXPECT_TRUE(transfer.takeOutput(request)) << "held while the panel is up";
    ASSERT_TRUE(untilPhase(Phase::failed));
    // The second request, held while the panel was pending, opened no panel of its own.
    EXPECT_EQ(panels_, 1);
    const auto cancelled = L10n::string("file_transfer.error.cancelled");
    EXPECT_EQ(last(), Status::failed(Kind::upload, cancelled));
    // The sequence goes through the type hook, as no bridge was started, and no remote check
    // command was typed before it.
    EXPECT_EQ(typed_, ZModemBridgeProcess::cancelSequence());
    EXPECT_EQ(notices_, (std::vector<std::string>{cancelled}));

    // Chosen: what the remote side sent meanwhile reaches sz before anything else.
    choose_ = [this] {
        // Runs inside the panel hook and so imitates remote output that arrives while the user is
        // still choosing.
        EXPECT_TRUE(transfer_->takeOutput("later"));
        return std::vector<std::string>{"/etc/hostname"};
    };
    EXPECT_TRUE(transfer.takeOutput(request));
    ASSERT_TRUE(untilPhase(Phase::completed));
    EXPECT_EQ(panels_, 2);
    std::ifstream in(tools_["sz"] + ".in", std::ios::binary);
    // The held request is replayed first and "later" follows. Nothing held during the cancelled
    // round turns up here.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), request + "later");
    EXPECT_FALSE(transfer.takeOutput("$ ")) << "the detector starts afresh";
}

// Covers the close of a download, where the local rz sends its closing frame a second time. The
// remote sz may have ended by then, so those bytes would land at the shell's prompt.
TEST_F(TerminalZModemTransferTest, theEndOfADownloadNeverRepeatsIntoTheShell)
{
    // Like rz at the end: answers the session end, waits for the over-and-out, answers again.
    tool("rz", "printf received >data.bin; printf '**\\030B0800000000022d\\r\\212'; head -c 2 >\"$0.oo\"; "
               "printf '**\\030B0800000000022d\\r\\212'; exit 0");
    // The same bytes as the script prints: its octal \\030 is 0x18 and its \\212 is 0x8a.
    const std::string end = "**\x18"
                            "B0800000000022d\r\x8a";
    struct Case {
        const char* name;
        std::vector<std::string> remote; // after rz's answer, within one turn of the loop
        std::string released;
        // The stream offset of the first byte handed back to the screen, counted from 1000 for the
        // first chunk.
        std::uint64_t releasedAt;
    };
    const std::vector<Case> cases = {
        {"the over-and-out was lost as the remote sz flushed its terminal",
         {"\x1b]777;Corvane;end=0\x07", "\r\n$ "},
         "\x1b]777;Corvane;end=0\x07\r\n$ ",
         1000},
        {"it came with the prompt", {"O", "O\r\n$ "}, "\r\n$ ", 1002},
    };
    // One transfer serves both cases, so the second download also replaces the file left at the
    // destination by the first.
    auto& transfer = make();
    for (const auto& c : cases) {
        backend_.clear();
        released_.clear();
        transfer.beginZModemDownload("/srv/data.bin", (root_ / "data.bin").string());
        EXPECT_TRUE(transfer.takeOutput(std::string(TerminalZModemTransfer::downloadReadyMarker)));
        // Waits for rz's first answer, so the remote chunks below arrive while the script is
        // waiting for its two bytes.
        ASSERT_TRUE(until([&] { return backend_ == end; })) << c.name;
        std::uint64_t offset = 1000;
        // In the second case the two "O" bytes stand at 1000 and 1001 and are consumed, so the
        // released rest starts at 1002. In the first case nothing is consumed and everything is
        // released from 1000.
        for (const auto& chunk : c.remote) {
            // Even the prompt is withheld at this point; it comes back through releaseOutput.
            EXPECT_TRUE(transfer.takeOutput(chunk, offset)) << c.name;
            offset += chunk.size();
        }
        ASSERT_TRUE(untilPhase(Phase::completed)) << c.name;
        // Equality with a single frame proves that the second one, which the script does print,
        // was dropped.
        EXPECT_EQ(backend_, end) << c.name << ": rz's repeat never reaches the shell";
        std::ifstream oo(tools_["rz"] + ".oo");
        // The tool reads "OO" even in the first case, where the remote side sent none, so the
        // transfer supplies it there.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(oo), {}), "OO") << c.name;
        EXPECT_EQ(released_, c.released) << c.name;
        EXPECT_EQ(releasedAt_, c.releasedAt) << c.name;
        // With the transfer over, shell output passes to the screen directly again.
        EXPECT_FALSE(transfer.takeOutput("$ ls\r\n")) << c.name;
    }
}

} // namespace
} // namespace corvane
