// What the tunnel types into the remote shell, run by a real /bin/sh: the probe, the python3
// bootstrap (with and without python3), the helper loader on a real terminal, and the lookup of
// the helper builds among the resources.

#include "app/features/tunnel/SessionTunnelBundledHelper.h"
#include "app/features/tunnel/SessionTunnelFrameCodec.h"
#include "app/features/tunnel/SessionTunnelRemoteHelper.h"
#include "app/features/tunnel/SessionTunnelScripts.h"
#include "app/features/tunnel/tests/TunnelTestSupport.h"
#include "common/Base64.h"
#include "common/Crypto.h"
#include "common/tests/TemporaryHome.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace corvane;
using namespace corvane::testing;
namespace fs = std::filesystem;

namespace {

const std::string token = "0123456789abcdef0123456789abcdef";

struct Run {
    int status = -1;
    std::string output;
};

// Runs a typed command the way a shell would run its line: /bin/sh reads it from standard input.
Run runTyped(const std::string& bytes, const std::string& path = "/usr/bin:/bin")
{
    TemporaryHome home;
    const auto script = home.root() / "typed";
    std::ofstream(script) << bytes.substr(0, bytes.size() - 1) << "\n"; // the Return key ends the line
    const auto output = home.root() / "out";
    const std::string command = "env -i PATH=" + path + " /bin/sh < '" + script.string() + "' > '" + output.string()
                                + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(output);
    std::stringstream text;
    text << in.rdbuf();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
}

std::vector<SessionTunnelProtocolMessage> framesIn(const std::string& output)
{
    SessionTunnelFrameCodec::Decoder decoder;
    return decoder.feed(output);
}

TEST(TunnelRemoteBootstrap, commandsAreOneSpacedLineEndingInReturn)
{
    EXPECT_EQ(SessionTunnelRemoteHelper::commandBytes("echo hi\n"), "echo hi\r");
    EXPECT_EQ(SessionTunnelRemoteHelper::commandBytes("echo hi"), "echo hi");
    for (const auto& bytes :
         {SessionTunnelRemoteHelper::platformProbeBytes(token),
          SessionTunnelRemoteHelper::pythonBootstrapBytes("db", 5432, token),
          SessionTunnelBundledHelper::loaderBytes("db", 5432, token, 100, true, std::string(64, 'a'))}) {
        // The leading space keeps the line, which holds the token, out of the shell's history.
        EXPECT_TRUE(bytes.starts_with(" /bin/sh -c '")) << bytes;
        EXPECT_EQ(bytes.back(), '\r');
        EXPECT_EQ(bytes.find('\n'), std::string::npos) << bytes;
        // The echo of a typed command never reads as a frame or as the missing-python line.
        EXPECT_TRUE(framesIn(bytes + "\n").empty());
        EXPECT_EQ(bytes.find(std::string(SessionTunnelRemoteHelper::missingPythonMarker) + token), std::string::npos);
    }
    EXPECT_NE(SessionTunnelBundledHelper::loaderCommand("db", 1, token, 9, true, "d").find("|gzip -dc"),
              std::string::npos);
    EXPECT_EQ(SessionTunnelBundledHelper::loaderCommand("db", 1, token, 9, false, "d").find("gzip"), std::string::npos);
}

TEST(TunnelRemoteBootstrap, theProbeReportsThePlatformAndUnknownWithoutUname)
{
    const auto withUname = framesIn(runTyped(SessionTunnelRemoteHelper::platformProbeBytes(token)).output);
    ASSERT_EQ(withUname.size(), 1u);
    EXPECT_EQ(withUname[0].type, "platform");
    EXPECT_EQ(withUname[0].token, token);
    std::string system, machine;
    {
        std::ifstream("/proc/sys/kernel/ostype") >> system;
    }
    EXPECT_TRUE(withUname[0].data->starts_with(system + "|")) << *withUname[0].data;

    const auto without = framesIn(runTyped(SessionTunnelRemoteHelper::platformProbeBytes(token), "/nowhere").output);
    ASSERT_EQ(without.size(), 1u);
    EXPECT_EQ(without[0].data, "unknown|unknown");
}

TEST(TunnelRemoteBootstrap, theBootstrapHandsQuotedValuesToPythonUnchangedOrPrintsTheMarker)
{
    TemporaryHome home;
    // A stand-in python3 that only records its arguments.
    const auto bin = home.root() / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "python3") << "#!/bin/sh\nfor a in \"$@\"; do printf '<%s>' \"$a\"; done\n";
    fs::permissions(bin / "python3", fs::perms(0755));
    const std::string host = "it's a \"host\"; $(rm -rf /)";
    const auto run = runTyped(SessionTunnelRemoteHelper::pythonBootstrapBytes(host, 5432, token),
                              bin.string() + ":/usr/bin:/bin");
    EXPECT_NE(run.output.find("><" + host + "><5432><" + token + ">"), std::string::npos) << run.output;

    const auto missing = runTyped(SessionTunnelRemoteHelper::pythonBootstrapBytes(host, 5432, token), "/nowhere");
    EXPECT_NE(missing.output.find("\n" + std::string(SessionTunnelRemoteHelper::missingPythonMarker) + token + "\n"),
              std::string::npos)
        << missing.output;
}

TEST(TunnelRemoteBootstrap, payloadsAreCountedBase64Lines)
{
    const std::string script(3706, 'x');
    const auto payload = SessionTunnelRemoteHelper::payload(script);
    std::vector<std::string> lines;
    std::stringstream in(payload);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "3");
    EXPECT_EQ(lines[1].size(), 2048u);
    EXPECT_EQ(lines[2].size(), 2048u);
    EXPECT_EQ(lines[3].size(), 848u);
    EXPECT_EQ(base64Decode(lines[1] + lines[2] + lines[3]), script);
    EXPECT_EQ(payload.back(), '\n');
    EXPECT_EQ(SessionTunnelRemoteHelper::payload(""), "0\n");
    // The relay's digest is the one the bootstrap checks.
    const auto hash = sha256(SessionTunnelScripts::relay());
    EXPECT_EQ(SessionTunnelRemoteHelper::relayDigest(), toHex(hash.data(), hash.size()));
    EXPECT_NE(
        SessionTunnelRemoteHelper::pythonBootstrapCommand("db", 1, token).find(SessionTunnelRemoteHelper::relayDigest()),
        std::string::npos);
}

TEST(TunnelRemoteBootstrap, templatesAreFilledInOnePass)
{
    EXPECT_EQ(SessionTunnelScripts::fill("a @X@ b @Y@ @Z@ c@", {{"X", "@Y@"}, {"Y", "y"}}), "a @Y@ b y @Z@ c@");
    EXPECT_EQ(SessionTunnelScripts::joinedLines("a\nb\nc\n"), "a;b;c");
}

std::string gzipped(const std::string& data)
{
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

TEST(TunnelHelperBuilds, lookupPrefersCompressedBuildsAndSkipsEmptyOnes)
{
    using SessionTunnelBundledHelper::artifact;
    const auto platform = SessionTunnelHelperPlatform::linuxAMD64;
    TemporaryHome home;
    const auto root = home.root() / "resources";
    const auto helpers = root / "SessionTunnelHelpers";
    fs::create_directories(helpers);
    const SessionTunnelResources resources{root.string()};
    const auto put = [](const fs::path& path, const std::string& data) { std::ofstream(path) << data; };
    EXPECT_EQ(SessionTunnelBundledHelper::helperFileName(platform), "corvane-tunnel-linux-amd64");

    EXPECT_FALSE(artifact(platform, resources));
    put(helpers / "corvane-tunnel-linux-amd64", "plain");
    EXPECT_EQ(artifact(platform, resources), (SessionTunnelBundledHelper::Artifact{"plain", false}));
    // A compressed build at the top of the resources comes before a plain one in the folder.
    put(root / "corvane-tunnel-linux-amd64.gz", "top-gz");
    EXPECT_EQ(artifact(platform, resources), (SessionTunnelBundledHelper::Artifact{"top-gz", true}));
    put(helpers / "corvane-tunnel-linux-amd64.gz", "gz");
    EXPECT_EQ(artifact(platform, resources), (SessionTunnelBundledHelper::Artifact{"gz", true}));
    // Empty compressed builds count as missing.
    put(helpers / "corvane-tunnel-linux-amd64.gz", "");
    put(root / "corvane-tunnel-linux-amd64.gz", "");
    EXPECT_EQ(artifact(platform, resources), (SessionTunnelBundledHelper::Artifact{"plain", false}));
    EXPECT_FALSE(artifact(SessionTunnelHelperPlatform::darwinARM64, resources));
    EXPECT_FALSE(artifact(platform, SessionTunnelResources{}));
}

TEST(TunnelHelperBuilds, theDigestIsTheProgramsAlsoWhenCompressed)
{
    const std::string program = randomBytes(100000, 7);
    const auto hash = sha256(program);
    const auto expected = toHex(hash.data(), hash.size());
    EXPECT_EQ(SessionTunnelBundledHelper::programDigest({program, false}), expected);
    EXPECT_EQ(SessionTunnelBundledHelper::programDigest({gzipped(program), true}), expected);
    EXPECT_FALSE(SessionTunnelBundledHelper::programDigest({"not gzip", true}));
}

// The loader on a real terminal, with a stand-in helper that writes its arguments.
class TunnelLoader : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(home_.root() / "tmp");
        shell_ = std::make_unique<PtyShell>(
            std::vector<std::string>{"/bin/sh"},
            std::vector<std::string>{"PATH=/usr/bin:/bin", "PS1=$ ", "TMPDIR=" + (home_.root() / "tmp").string()},
            [this](std::string bytes) {
                std::lock_guard guard(lock_);
                output_ += bytes;
            });
        ASSERT_TRUE(waitFor([](const std::string& out) { return out.find("$ ") != std::string::npos; }));
    }
    bool waitFor(const std::function<bool(const std::string&)>& condition, double seconds = 30)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            {
                std::lock_guard guard(lock_);
                if (condition(output_))
                    return true;
            }
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    std::string output()
    {
        std::lock_guard guard(lock_);
        return output_;
    }
    // Types the loader for `program`, uploads it when asked and waits for the shell's prompt: the
    // "shell_ready" frame the loader printed, or a frame of type "none" when it printed none.
    std::optional<SessionTunnelProtocolMessage> load(const std::string& program, bool compressed,
                                                     const std::string& digest)
    {
        {
            std::lock_guard guard(lock_);
            output_.clear();
        }
        const auto upload = SessionTunnelBundledHelper::uploadBytes(compressed ? gzipped(program) : program);
        shell_->write(
            SessionTunnelBundledHelper::loaderBytes("it's here", 8080, token, upload.size(), compressed, digest));
        // Printed on the raw terminal: a bare line feed on each side.
        const auto ready = "\n" + std::string(R"({"v":1,"token":")") + token + R"(","type":"loader_ready"})" + "\n";
        std::size_t at = 0;
        if (!waitFor([&](const std::string& out) { return (at = out.find(ready)) != std::string::npos; }))
            return std::nullopt;
        shell_->write(upload);
        if (!waitFor([&](const std::string& out) { return out.find("$ ", at) != std::string::npos; }))
            return std::nullopt;
        for (const auto& frame : framesIn(output()))
            if (frame.type == "shell_ready")
                return frame;
        return SessionTunnelProtocolMessage{.type = "none"};
    }

    TemporaryHome home_;
    std::mutex lock_;
    std::string output_;
    std::unique_ptr<PtyShell> shell_;
};

TEST_F(TunnelLoader, runsTheUploadedProgramWithItsArgumentsAndRemovesIt)
{
    const auto marker = home_.root() / "ran";
    const std::string program = "#!/bin/sh\nprintf '%s|' \"$@\" > '" + marker.string() + "'\nexit 3\n";
    const auto hash = sha256(program);
    for (const bool compressed : {false, true}) {
        fs::remove(marker);
        const auto answer = load(program, compressed, toHex(hash.data(), hash.size()));
        ASSERT_TRUE(answer) << output();
        EXPECT_EQ(answer->type, "shell_ready");
        EXPECT_EQ(answer->data, "3");
        std::ifstream in(marker);
        std::string arguments;
        std::getline(in, arguments);
        EXPECT_EQ(arguments, "it's here|8080|" + token + "|");
        EXPECT_TRUE(fs::is_empty(home_.root() / "tmp")) << "the program stays behind";
    }
}

TEST_F(TunnelLoader, aProgramWhoseDigestDiffersNeverRuns)
{
    const auto marker = home_.root() / "ran";
    const std::string program = "#!/bin/sh\ntouch '" + marker.string() + "'\n";
    const auto answer = load(program, false, std::string(64, '0'));
    ASSERT_TRUE(answer) << output();
    EXPECT_EQ(answer->type, "none") << "no shell_ready after a refused upload";
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_TRUE(fs::is_empty(home_.root() / "tmp"));
    // The terminal was given back in its normal mode: the shell echoes again.
    shell_->write("echo after-$((2+3))\r");
    EXPECT_TRUE(waitFor([](const std::string& out) { return out.find("echo after-$((2+3))") != std::string::npos; }))
        << output();
}

} // namespace
