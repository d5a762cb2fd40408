// What the plan sheet types into a local shell: every value from the host's fields reaches the
// probe as one literal word, whatever quotes, dollars or semicolons it holds. A real bash runs
// the staged text with the probe tools replaced by shell functions that print their words.

#include "app/features/ssh/SSHRouteDiagnosticSheetModels.h"
#include "app/features/ssh/tests/LoopbackSSHServer.h"
#include "app/features/ssh/tests/SSHTestSupport.h"

using namespace corvane;
using namespace corvane::testing;

class SSHRouteDiagnosticSheetModelsTest : public SSHTestHome {};

TEST_F(SSHRouteDiagnosticSheetModelsTest, stagedProbesCarryHostileHostFieldsAsSingleWords)
{
    const auto marker = home.root() / "injected";
    const std::string hostile = "x'; touch " + marker.string() + "; echo '$(touch " + marker.string() + ")`id`";
    SSHConnectionProfile direct;
    direct.name = "evil";
    direct.host = hostile;
    SSHConnectionProfile jumped = direct;
    jumped.host = "target";
    jumped.jumpHosts = {SSHJumpHost{.host = hostile, .user = "o'brien"}};
    // The probe tools print each word they get between angle brackets.
    const std::string tools = "for t in getent nslookup nc ssh; do eval \"$t() { printf '<%s>' \\\"\\$@\\\"; echo; }\";"
                              " done\n";
    for (const auto& profile : {direct, jumped}) {
        const auto plan = SSHRouteDiagnosticPlanSheetModel(profile, {}, {}).plan();
        ASSERT_TRUE(plan);
        ASSERT_GE(plan->steps.size(), 4u);
        for (const auto& step : plan->steps) {
            ASSERT_EQ(step.command.find_first_of("\r\n"), std::string::npos)
                << "no line end is typed: " << step.command;
            const auto run = runProgram({"/bin/bash", "--norc", "-c", tools + step.command});
            EXPECT_EQ(run.status, 0) << step.command << "\n" << run.output;
            const bool probesHost = step.kind == SSHRouteDiagnosticProbeKind::dnsLookup
                                    || step.kind == SSHRouteDiagnosticProbeKind::tcpPort;
            const auto word = probesHost ? step.host : step.alias;
            ASSERT_TRUE(word) << step.command;
            EXPECT_NE(run.output.find("<" + *word + ">"), std::string::npos) << step.command << "\n" << run.output;
            if (probesHost) {
                EXPECT_EQ(*step.host, hostile);
            }
        }
    }
    EXPECT_FALSE(std::filesystem::exists(marker)) << "a host field ran as a command";
}
