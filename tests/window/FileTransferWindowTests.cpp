// ZModem in the real window: an rz typed into the tab opens the upload panel, and the file
// chosen there arrives in the shell's folder; the sidebar's Download button fetches a file of
// the tab's shell into the place chosen in the save panel. Byte for byte, both.

#include "common/tests/RandomBytes.h"
#include "tests/window/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace corvane;
using namespace corvane::testing;

namespace {

std::string contents(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class FileTransferWindow : public WindowTest {
protected:
    // The window at its prompt, its sidebar showing the file-transfer section alone, opened.
    void startWithTheSection()
    {
        writeDefaultsShowingSection("fileTransfer");
        startWindowManager();
        startApplication();
        (void)ask("ready", "echo ready");
    }

    // Waits for the dialog, then types into its focused field and presses Return until it closes.
    void answerDialog(const std::string& title, const std::string& text, const std::string& picture)
    {
        std::optional<std::string> dialog;
        ASSERT_TRUE(waitUntil([&] { return (dialog = windowTitled(home_.root(), title)).has_value(); }))
            << title << "\n"
            << readText(home_.root() / "app.log");
        ASSERT_TRUE(waitUntil(
            [&] {
                screenshot(picture);
                (void)runProgram({"xdotool", "windowactivate", "--sync", *dialog});
                key("ctrl+a");
                type(text);
                key("Return");
                return waitUntil([&] { return !windowTitled(home_.root(), title); }, 3);
            },
            30))
            << title;
    }

    // The sidebar's Download button, in the main window's own coordinates (as the pictures
    // of this test show it).
    static constexpr std::pair<int, int> downloadButton{153, 234};
};

} // namespace

TEST_F(FileTransferWindow, anRzTypedIntoTheTabGetsTheFileChosenInTheUploadPanel)
{
    const auto local = home_.root() / "local" / "notes.bin";
    std::filesystem::create_directories(local.parent_path());
    const auto payload = randomBytes(256 * 1024, 47);
    std::ofstream(local, std::ios::binary) << payload;
    const auto inbox = home_.root() / "inbox";
    std::filesystem::create_directories(inbox);

    startWithTheSection();
    command("cd " + inbox.string() + " && rz");
    answerDialog("Choose Files to Upload", local.string(), "file-transfer-upload-panel");
    const auto arrived = inbox / "notes.bin";
    ASSERT_TRUE(waitUntil([&] {
        return std::filesystem::exists(arrived) && std::filesystem::file_size(arrived) == payload.size();
    })) << readText(home_.root() / "app.log");
    EXPECT_TRUE(contents(arrived) == payload) << "byte for byte";
    // The shell takes commands again, in the folder the file went to.
    EXPECT_EQ(ask("after", "pwd"), inbox.string());
    screenshot("file-transfer-uploaded");
}

TEST_F(FileTransferWindow, theSidebarsDownloadButtonFetchesAFileOfTheTabsShell)
{
    const auto remote = home_.root() / "remote" / "report.bin";
    std::filesystem::create_directories(remote.parent_path());
    const auto payload = randomBytes(1u << 20, 48);
    std::ofstream(remote, std::ios::binary) << payload;
    const auto destination = home_.root() / "Downloads" / "saved.bin";
    std::filesystem::create_directories(destination.parent_path());

    startWithTheSection();
    screenshot("file-transfer-section");
    clickAt(windowID().value_or(""), downloadButton.first, downloadButton.second);
    answerDialog("Save the Downloaded File", destination.string(), "file-transfer-save-panel");
    answerDialog("Remote File", remote.string(), "file-transfer-remote-path");
    ASSERT_TRUE(waitUntil([&] {
        return std::filesystem::exists(destination) && std::filesystem::file_size(destination) == payload.size();
    })) << readText(home_.root() / "app.log");
    EXPECT_TRUE(contents(destination) == payload) << "byte for byte";
    // The terminal has the keyboard back once the dialogs have closed.
    EXPECT_EQ(ask("after", "echo $((40+2))"), "42");
    screenshot("file-transfer-downloaded");
}
