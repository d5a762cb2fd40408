// The remote check's probe, the automatic-upload detector and the typed check lines, the
// lines run by a real bash.
#include "app/features/zmodem/AutomaticZModemUploadDetector.h"
#include "app/features/zmodem/PendingZModemProbe.h"
#include "app/features/zmodem/TerminalZModemTransfer.h"
#include "common/Uuid.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <string>
#include <vector>

namespace corvane {
namespace {

using Probe = PendingZModemProbe;
using Transfer = TerminalZModemTransfer;

Probe uploadProbe()
{
    return Probe(TerminalFileTransferKind::upload, Transfer::uploadReadyMarker, Transfer::uploadMissingMarker, {});
}

TEST(PendingZModemProbe, answersFromTheLastBytesItHolds)
{
    // Copied into strings so that the cases can cut the markers apart and join them to other text.
    const std::string ready(Transfer::uploadReadyMarker);
    const std::string missing(Transfer::uploadMissingMarker);
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::optional<Probe::Result> answer; // after the last chunk
    };
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // \x18 would swallow "B0100000023be50" as well.
    const std::string zrinit = "**\x18"
                               "B0100000023be50\r\x8a";
    // Ready carries whatever followed the marker, so the start of the transfer is not lost with
    // the probe. In the lost marker case 16381 filler bytes leave room for just the last 3 bytes
    // of the marker in 16384. In the case after it the marker comes last and is held whole.
    const std::vector<Case> cases = {
        {"ready split over two chunks",
         {"\r\n" + ready.substr(0, 10), ready.substr(10) + "\r\n" + zrinit},
         Probe::Ready{"\r\n" + zrinit}},
        {"ready followed by nothing", {"x\n" + ready}, Probe::Ready{""}},
        {"missing wins after ready", {ready + "\r\n", "noise " + missing + "\r\n"}, Probe::Missing{}},
        {"undecided", {"$ if command -v rz", " ...\r\n"}, std::nullopt},
        {"marker partly before the last 16384 bytes is lost",
         {"\n" + missing.substr(0, 5), missing.substr(5) + std::string(Probe::maxProbeBufferSize - 3, 'x')},
         std::nullopt},
        {"marker that ends within the last 16384 bytes",
         {std::string(Probe::maxProbeBufferSize, 'x') + missing},
         Probe::Missing{}},
    };
    for (const auto& c : cases) {
        // A new probe for each case, because consume adds to what it already holds. Feeding goes
        // on after an answer, which is how a later missing marker can replace ready.
        auto probe = uploadProbe();
        std::optional<Probe::Result> answer;
        for (const auto& chunk : c.chunks)
            answer = probe.consume(chunk);
        EXPECT_EQ(answer, c.answer) << c.name;
    }
    // Two probes made from the same arguments still get different ids.
    EXPECT_NE(uploadProbe().id(), uploadProbe().id());
}

TEST(AutomaticZModemUploadDetector, findsTheReceiveRequestOfARemoteRz)
{
    // Two asterisks, ZDLE, the B and 14 hex digits make 18 bytes. The first two digits are the
    // frame type, here 01.
    const std::string header = "**\x18"
                               "B0100000023be50"; // 18 bytes with ZDLE
    // Would catch the literal being joined up, when the escape would absorb the digits after it.
    ASSERT_EQ(header.size(), 18u);
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::optional<std::string> found;
    };
    // What is found is the header alone, without the text before it. Where the header comes
    // without ZDLE, it is returned without it too.
    const std::vector<Case> cases = {
        {"after 300 bytes of text in one chunk", {std::string(300, 'a') + header}, header},
        {"split across chunks", {"ls\r\n**\x18", "B0100000023be50"}, header},
        {"without ZDLE", {"prompt **B0100000023be50"}, "**B0100000023be50"},
        {"a sender's frame type 00 is not a request", {"**B0000000000000"}, std::nullopt},
        {"the ZDLE form wins over an earlier bare one", {"**B01000000 then " + header}, header},
        {"plain output", {"total 12\r\ndrwx------ 2 u u 4096 .\r\n"}, std::nullopt},
    };
    for (const auto& c : cases) {
        AutomaticZModemUploadDetector detector;
        std::optional<std::string> found;
        for (const auto& chunk : c.chunks)
            found = detector.consume(chunk);
        EXPECT_EQ(found, c.found) << c.name;
    }

    AutomaticZModemUploadDetector detector;
    ASSERT_EQ(detector.consume(header), header);
    // An empty chunk adds nothing, so the answer comes from the bytes still held. After reset the
    // same call finds none.
    EXPECT_EQ(detector.consume(""), header) << "reported again until reset";
    detector.reset();
    EXPECT_EQ(detector.consume(""), std::nullopt);
}

// Output of `bash -c` with the given PATH.
std::string runBash(const std::string& script, const std::string& path)
{
    // The script travels in a variable, so its quotes need no escaping for the shell that popen
    // starts. The path stands in single quotes and must not contain one. bash is named in full
    // because the given PATH may lead nowhere.
    const std::string command = "env PATH='" + path + "' /bin/bash -c \"$CORVANE_PROBE_LINE\" 2>&1";
    ::setenv("CORVANE_PROBE_LINE", script.c_str(), 1);
    // Stays empty if the pipe cannot be opened, which then fails the searches for a marker.
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer{};
        while (auto n = std::fread(buffer.data(), 1, buffer.size(), pipe))
            out.append(buffer.data(), n);
        ::pclose(pipe);
    }
    ::unsetenv("CORVANE_PROBE_LINE");
    return out;
}

TEST(ZModemProbeCommand, theTypedLineHoldsNoMarkerButItsAnswerDoes)
{
    const auto upload = Transfer::uploadProbeCommand();
    const auto download = Transfer::downloadProbeCommand("it's here");
    // Inside single quotes an apostrophe is written by closing them, adding an escaped one and
    // opening them again. The -- keeps a path that starts with a dash from being read as an
    // option.
    EXPECT_NE(download.find("sz -e -- 'it'\\''s here'; else"), std::string::npos) << download;
    // A marker inside the typed line would come back with the echo and be taken for the answer
    // before the shell had run anything. The single newline at the end is what makes the shell run
    // it.
    for (const auto& line : {upload, download}) {
        EXPECT_EQ(line.back(), '\n');
        EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";
        // What an echoing shell sends back before the answer.
        for (auto marker : {Transfer::uploadReadyMarker, Transfer::uploadMissingMarker, Transfer::downloadReadyMarker,
                            Transfer::downloadMissingMarker})
            EXPECT_EQ(line.find(marker), std::string::npos) << marker;
    }

    // A shell without the tools prints the missing marker on a line of its own.
    const auto missing = runBash(upload, "/nonexistent");
    // The PATH holds no programs, so the answer has to come from what bash has built in. The
    // newline before the marker sets it apart from other output.
    EXPECT_NE(missing.find("\n" + std::string(Transfer::uploadMissingMarker) + "\n"), std::string::npos) << missing;
    EXPECT_EQ(missing.find(Transfer::uploadReadyMarker), std::string::npos);
    const auto missingDownload = runBash(download, "/nonexistent");
    EXPECT_NE(missingDownload.find(Transfer::downloadMissingMarker), std::string::npos) << missingDownload;

    // With a tool that stands in for sz, the ready marker comes and the tool gets the path.
    const auto folder = std::filesystem::temp_directory_path() / ("corvane-probe-" + Uuid::random().toString());
    std::filesystem::create_directories(folder);
    {
        std::FILE* tool = std::fopen((folder / "sz").c_str(), "w");
        // printf repeats its format for each argument, so every argument appears between "args:"
        // and a bar, and a path split in two would show.
        std::fputs("#!/bin/sh\nprintf 'args:%s|' \"$@\"\n", tool);
        // Closed before the script is run, since Linux refuses to execute a file that is open for
        // writing.
        std::fclose(tool);
        // Adds the execute permission, without which the shell would not find it as a command.
        std::filesystem::permissions(folder / "sz", std::filesystem::perms::owner_all);
    }
    // The folder comes first, so the script here is chosen over an installed sz.
    const auto ready = runBash(download, folder.string() + ":/usr/bin:/bin");
    std::filesystem::remove_all(folder);
    // Three arguments are expected, the last with its apostrophe and space intact, which shows
    // that the quoting survives a real shell.
    EXPECT_NE(ready.find("\n" + std::string(Transfer::downloadReadyMarker) + "\nargs:-e|args:--|args:it's here|"),
              std::string::npos)
        << ready;
}

} // namespace
} // namespace corvane
