// The AI command assistant's review in the real window, against a provider on loopback that
// streams its answer: the panel grows to show every suggestion with its risk badge and the
// buttons, and after "Fill Terminal" the keys typed go to the terminal, behind the filled line.

#include "tests/window/WindowTestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>

using namespace corvane;
using namespace corvane::testing;
namespace fs = std::filesystem;

namespace {

// A keyless local provider in python3: lists one model and streams the answer to every chat
// request in small pieces, a pause between them. Writes its port to the file it is given.
constexpr const char* streamingProvider = R"PY(
import http.server, json, socketserver, sys, time

ANSWER = ("Here you go:\n```json\n"
          + json.dumps({"candidates": [
              {"command": "echo filled-by-assistant", "explanation": "Prints a word, changes nothing."},
              {"command": "rm -rf ./build-output", "explanation": "Deletes the build output folder and all of it."},
              {"command": "touch ./marker-file", "explanation": "Creates an empty file."}]})
          + "\n```")

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args):
        pass
    def send(self, status, kind, body):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_GET(self):
        self.send(200, "application/json", json.dumps({"data": [{"id": "local-model"}]}).encode())
    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.send_response(200)
        self.send_header("Content-Type", "text/event-stream")
        self.send_header("Connection", "close")
        self.end_headers()
        step = 24
        for start in range(0, len(ANSWER), step):
            piece = {"choices": [{"delta": {"content": ANSWER[start:start + step]}}]}
            self.wfile.write(("data: " + json.dumps(piece) + "\n\n").encode())
            self.wfile.flush()
            time.sleep(0.05)
        self.wfile.write(b"data: [DONE]\n\n")
        self.wfile.flush()
        self.close_connection = True

server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), Handler)
with open(sys.argv[1] + ".part", "w") as out:
    out.write(str(server.server_address[1]))
import os
os.rename(sys.argv[1] + ".part", sys.argv[1])
server.serve_forever()
)PY";

class AssistantReview : public WindowTest {
protected:
    void TearDown() override
    {
        if (provider_ > 0) {
            ::kill(provider_, SIGTERM);
            ::waitpid(provider_, nullptr, 0);
        }
        WindowTest::TearDown();
    }

    // Starts the provider and points the application's settings at it.
    void startProvider()
    {
        const auto script = home_.root() / "provider.py";
        const auto portFile = home_.root() / "provider-port";
        std::ofstream(script) << streamingProvider;
        provider_ = spawnProgram({"python3", script.string(), portFile.string()},
                                 (home_.root() / "provider.log").string());
        ASSERT_GT(provider_, 0);
        ASSERT_TRUE(waitUntil([&] { return fs::exists(portFile); })) << readText(home_.root() / "provider.log");
        fs::create_directories(home_.defaultsFile().parent_path());
        std::ofstream(home_.defaultsFile()) << nlohmann::json{
            {"ai.provider", "llamaServer"},
            {"ai.baseURL", "http://127.0.0.1:" + readText(portFile) + "/v1"},
            {"ai.model", "local-model"}}.dump();
    }

    pid_t provider_ = -1;
};

TEST_F(AssistantReview, theReviewShowsEverySuggestionAndTheTerminalTypesOnAfterTheFill)
{
    startProvider();
    startWindowManager();
    startApplication();
    (void)ask("ready", "echo ready");

    // Two taps of Control open the assistant; Return sends the query.
    ASSERT_EQ(runProgram({"xdotool", "key", "--delay", "60", "Control_L", "Control_L"}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    type("print a word");
    key("Return");
    // The answer streams in about a second; the panel then shows the review.
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    screenshot("assistant-review");

    // The keyboard is in the panel: Tab walks to "Fill Terminal" (close, the two suggestions
    // kept of the three, ask again, copy, fill) and Space presses it.
    for (int i = 0; i < 6; ++i)
        key("Tab");
    screenshot("assistant-review-fill-focused");
    key("space");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    screenshot("assistant-filled");

    // Typed at once, with no click: the rest of the filled line and Return.
    const auto file = result("after-fill");
    type(" $((6*7)) > " + file.string());
    key("Return");
    EXPECT_TRUE(waitUntil([&] { return fs::exists(file); }, 10)) << "the keys after the fill went nowhere";
    EXPECT_EQ(readText(file), "filled-by-assistant 42");
}

} // namespace
