#pragma once

// The real application under a private X display with the bridge script it installs, paired in
// the private Secret Service this program runs in, writes allowed: each run of the script gives
// its status and both of its outputs.

#include "app/features/cli/CorvaneCLIInstaller.h"
#include "app/features/tools/TerminalToolAccess.h"
#include "tests/window/WindowTestSupport.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace corvane::testing {

class BridgeScriptWindow : public WindowTest {
protected:
    struct Run {
        int status = -1;
        std::string out;
        std::string err;
    };

    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped())
            return;
        (void)TerminalToolAccess::pair(std::string(TerminalToolAccess::cliClientID));
        std::filesystem::create_directories(home_.defaultsFile().parent_path());
        std::ofstream(home_.defaultsFile()) << nlohmann::json{{"tools.writeEnabled", true}}.dump();
        std::ofstream(script_) << CorvaneCLIInstaller::script();
        std::filesystem::permissions(script_, std::filesystem::perms(0755), std::filesystem::perm_options::replace);
    }

    // One run of the script with its arguments (as shell words) and `input` on standard input.
    Run script(const std::string& arguments, const std::string& input = {})
    {
        const auto in = home_.root() / "script-in";
        const auto out = home_.root() / "script-out";
        const auto err = home_.root() / "script-err";
        std::ofstream(in) << input;
        const std::string line = script_.string() + " " + arguments + " < '" + in.string() + "' > '" + out.string()
                                 + "' 2> '" + err.string() + "'";
        const int raw = std::system(line.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readText(out), readText(err)};
    }

    // Its standard output parsed as JSON (discarded when it is not).
    nlohmann::json json(const std::string& arguments)
    {
        return nlohmann::json::parse(script(arguments).out, nullptr, false);
    }

    static nlohmann::json call(int id, const std::string& tool, const nlohmann::json& arguments)
    {
        return {{"jsonrpc", "2.0"},
                {"id", id},
                {"method", "tools/call"},
                {"params", {{"name", tool}, {"arguments", arguments}}}};
    }

    // The answers of one MCP connection, one a line.
    std::vector<nlohmann::json> mcp(const std::vector<nlohmann::json>& calls)
    {
        std::string input;
        for (const auto& request : calls)
            input += request.dump() + "\n";
        std::vector<nlohmann::json> answers;
        std::istringstream lines(script("mcp", input).out);
        for (std::string line; std::getline(lines, line);)
            answers.push_back(nlohmann::json::parse(line, nullptr, false));
        return answers;
    }

    // The id of the window's first tab once the application publishes it.
    std::string firstTabID()
    {
        std::string tab;
        EXPECT_TRUE(waitUntil([&] {
            const auto tabs = json("tabs");
            if (tabs.is_discarded() || !tabs.contains("tabs") || tabs["tabs"].empty())
                return false;
            tab = tabs["tabs"][0]["id"];
            return true;
        })) << script("tabs").err;
        return tab;
    }

    // One `gdbus call` of the application's scripting service as the paired client `client`;
    // `arguments` are shell words after the client's id and token.
    Run dbus(const std::string& client, const std::string& token, const std::string& path, const std::string& method,
             const std::string& arguments)
    {
        const auto out = home_.root() / "dbus-out";
        const auto err = home_.root() / "dbus-err";
        const std::string line = "gdbus call --session --dest com.corvane.terminal --object-path '" + path
                                 + "' --method " + method + " --timeout 60 '" + client + "' '" + token + "' "
                                 + arguments + " > '" + out.string() + "' 2> '" + err.string() + "'";
        const int raw = std::system(line.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readText(out), readText(err)};
    }

    std::filesystem::path toolsFolder() const { return home_.root() / "data" / "Corvane" / "Tools"; }

    std::filesystem::path script_ = home_.root() / "corvane";
};

} // namespace corvane::testing
