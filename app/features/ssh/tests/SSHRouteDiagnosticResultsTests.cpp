#include "app/features/ssh/SSHRouteDiagnosticResults.h"

#include "app/model/L10n.h"
#include "runtime-core/text/RunbookSensitiveRedactor.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <sys/wait.h>

using namespace corvane;
using Status = SSHRouteDiagnosticResultStatus;
using Probe = SSHRouteDiagnosticProbeKind;
using Rec = SSHRouteDiagnosticRecommendationKind;

namespace {

SSHRouteDiagnosticPlanStep step(Probe kind, std::string title = "t", std::string command = "c")
{
    SSHRouteDiagnosticPlanStep s;
    s.kind = kind;
    s.title = std::move(title);
    s.command = std::move(command);
    return s;
}

SSHRouteDiagnosticStepResult result(Status status, std::optional<std::string> evidence = std::nullopt)
{
    return {status, "summary", std::move(evidence)};
}

} // namespace

// The Linux name probe's own output: getent answers a resolving name with its address and exits 0;
// for a name nobody knows it prints nothing and exits 2.
TEST(SSHRouteDiagnosticResults, realGetentOutputPassesANameThatResolvesAndFailsOneThatDoesNot)
{
    const auto run = [](const std::string& name, int& status) {
        std::string output;
        FILE* pipe = ::popen(("getent hosts " + name + " 2>&1").c_str(), "r");
        if (!pipe)
            return output;
        char buffer[512];
        while (const auto n = std::fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, n);
        const int raw = ::pclose(pipe);
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return output;
    };
    int status = -1;
    const auto found = run("localhost", status);
    ASSERT_EQ(status, 0) << found;
    auto r = SSHRouteDiagnosticStepResultInterpreter::interpret(step(Probe::dnsLookup), status, found);
    EXPECT_EQ(r.status, Status::passed) << found;
    EXPECT_EQ(r.summary, L10n::string("ssh.route_result.dns.passed"));
    ASSERT_TRUE(r.evidence.has_value());
    EXPECT_NE(r.evidence->find("localhost"), std::string::npos);

    const auto missing = run("no-such-host.invalid", status);
    EXPECT_NE(status, 0);
    r = SSHRouteDiagnosticStepResultInterpreter::interpret(step(Probe::dnsLookup), status, missing);
    EXPECT_EQ(r.status, Status::failed) << missing;
}

TEST(SSHRouteDiagnosticResults, pastedOutputIsInterpretedPerProbe)
{
    struct Case {
        Probe kind;
        std::optional<std::int32_t> exit;
        const char* output;
        Status status;
        std::optional<std::string> evidence;
    } cases[] = {
        {Probe::dnsLookup, std::nullopt, "Server: 1.1.1.1\nName: example.com\nAddress: 192.0.2.10", Status::passed,
         "Name: example.com"},
        {Probe::dnsLookup, 0, "** server can't find nosuch.example: NXDOMAIN", Status::failed,
         "** server can't find nosuch.example: NXDOMAIN"},
        {Probe::dnsLookup, 0, "", Status::needsAttention, std::nullopt},
        {Probe::dnsLookup, 2, "", Status::failed, std::nullopt},
        {Probe::dnsLookup, 0, "::1             localhost ip6-localhost", Status::passed,
         "::1             localhost ip6-localhost"},
        {Probe::dnsLookup, 1, "10.0.0.5 db", Status::failed, "10.0.0.5 db"},
        {Probe::dnsLookup, 0, "localhost", Status::needsAttention, "localhost"},
        {Probe::tcpPort, std::nullopt, "Connection to example.com port 22 [tcp/ssh] succeeded!", Status::passed,
         "Connection to example.com port 22 [tcp/ssh] succeeded!"},
        {Probe::tcpPort, std::nullopt, "port 22 open", Status::unknown, "port 22 open"},
        {Probe::tcpPort, 0, "port 22 open", Status::passed, "port 22 open"},
        {Probe::tcpPort, std::nullopt, "nc: timed out\nConnection to h port 22 succeeded!", Status::passed,
         "Connection to h port 22 succeeded!"},
        {Probe::tcpPort, 1, "nc: connectx to h port 22 (tcp) failed: Connection refused", Status::failed,
         "nc: connectx to h port 22 (tcp) failed: Connection refused"},
        {Probe::tcpPort, 1, "nc: connect to h port 22 (tcp) timed out: Operation now in progress", Status::failed,
         "nc: connect to h port 22 (tcp) timed out: Operation now in progress"},
        {Probe::tcpPort, 0, "", Status::needsAttention, std::nullopt},
        {Probe::generatedConfig, std::nullopt, "user alice\nhostname 10.0.0.5\nport 22", Status::passed, "user alice"},
        {Probe::generatedConfig, 0, "user alice\n/x.conf line 3: Bad configuration option: foo", Status::failed,
         "/x.conf line 3: Bad configuration option: foo"},
        {Probe::verboseRoute, std::nullopt, "debug1: Authenticated to h\ndebug1: Exit status 0", Status::passed,
         "debug1: Exit status 0"},
        {Probe::verboseRoute, 0, "", Status::passed, std::nullopt},
        {Probe::verboseRoute, 255, "debug1: Offering public key\nalice@h: Permission denied (publickey).",
         Status::failed, "alice@h: Permission denied (publickey)."},
        {Probe::verboseRoute, std::nullopt, "hello", Status::unknown, "hello"},
    };
    for (const auto& c : cases) {
        const auto r = SSHRouteDiagnosticStepResultInterpreter::interpret(step(c.kind), c.exit, c.output);
        EXPECT_EQ(r.status, c.status) << c.output;
        EXPECT_EQ(r.evidence, c.evidence) << c.output;
    }
    EXPECT_EQ(
        SSHRouteDiagnosticStepResultInterpreter::interpret(step(Probe::verboseRoute), 255, "Permission denied").summary,
        L10n::format("ssh.route_result.verbose.failed_issue", {title(SSHConnectionIssueKind::permissionDenied)}));
    EXPECT_EQ(SSHRouteDiagnosticStepResultInterpreter::interpret(step(Probe::dnsLookup), 0, "x").summary,
              L10n::string("ssh.route_result.passed_without_signal"));
}

TEST(SSHRouteDiagnosticResults, countsAndRecommendations)
{
    const std::vector<SSHRouteDiagnosticPlanStep> plan{
        step(Probe::dnsLookup, "dns"), step(Probe::tcpPort, "tcp"), step(Probe::generatedConfig, "config"),
        step(Probe::verboseRoute, "jump"), step(Probe::verboseRoute, "target")};
    SSHRouteDiagnosticResults results{
        {0, result(Status::passed)}, {1, result(Status::passed)}, {7, result(Status::failed)}};
    const auto summary = SSHRouteDiagnosticResultSummary::make(5, results);
    EXPECT_EQ(summary.parsedSteps, 2);
    EXPECT_EQ(summary.remainingSteps(), 3);
    EXPECT_EQ(summary.overallStatus(), Status::passed);
    EXPECT_EQ(SSHRouteDiagnosticResultSummary::make(0, results).parsedSteps, 0);
    EXPECT_EQ(SSHRouteDiagnosticResultSummary::make(5, {}).overallStatus(), std::nullopt);

    auto advice = SSHRouteDiagnosticAdvisor::recommendation(plan, results);
    ASSERT_TRUE(advice);
    EXPECT_EQ(advice->kind, Rec::continueChecks);
    EXPECT_EQ(advice->relatedStepIndex, 3);
    EXPECT_EQ(advice->summary, L10n::format("ssh.diagnostic_recommendation.continueChecks.summary", {"config"}));

    results[3] = result(Status::failed, "denied");
    results[1] = result(Status::failed, "refused");
    advice = SSHRouteDiagnosticAdvisor::recommendation(plan, results);
    EXPECT_EQ(advice->kind, Rec::tcpFailure);
    EXPECT_EQ(advice->relatedStepIndex, 2);
    const auto detail = SSHRouteDiagnosticRecommendationDetail::make(*advice, plan, results);
    EXPECT_EQ(detail.zeroBasedStepIndex, 1);
    EXPECT_EQ(detail.stepTitle, "tcp");
    EXPECT_EQ(detail.evidence, "refused");

    SSHRouteDiagnosticResults all;
    for (std::int64_t i = 0; i < 5; ++i)
        all[i] = result(Status::passed);
    advice = SSHRouteDiagnosticAdvisor::recommendation(plan, all);
    EXPECT_EQ(advice->kind, Rec::allPassed);
    EXPECT_EQ(advice->relatedStepIndex, std::nullopt);
    EXPECT_EQ(advice->summary, L10n::format("ssh.diagnostic_recommendation.allPassed.summary",
                                            {L10n::string("ssh.diagnostic_recommendation.step.none")}));
    EXPECT_EQ(SSHRouteDiagnosticRecommendationDetail::make(*advice, plan, all),
              SSHRouteDiagnosticRecommendationDetail{});
    EXPECT_FALSE(SSHRouteDiagnosticAdvisor::recommendation(plan, {}));
}

TEST(SSHRouteDiagnosticResults, theReportIsMarkdownWithRedactionAndSafeFences)
{
    const std::string secret = "password=hunter2-very-secret";
    ASSERT_TRUE(RunbookSensitiveRedactor::containsSensitiveData(secret));
    const std::vector<SSHRouteDiagnosticPlanStep> plan{
        step(Probe::dnsLookup, "Look up db", "getent hosts 'db'"), step(Probe::tcpPort, "Port", "nc -vz 'db' 22"),
        step(Probe::verboseRoute, "Login", "echo ```` && curl -u x --" + secret)};
    const SSHRouteDiagnosticResults results{{0, result(Status::passed, "db has address 10.0.0.1")},
                                            {2, result(Status::failed, "login with " + secret)}};

    auto report = SSHRouteDiagnosticReport::make("db " + secret, "route", plan, results, "2025-03-04T09:05:07.123Z",
                                                 true);
    ASSERT_TRUE(report.hasSteps());
    ASSERT_EQ(report.steps.size(), 2u);
    EXPECT_EQ(report.steps[1].index, 3);
    const auto md = report.markdown();
    EXPECT_TRUE(md.starts_with("# " + L10n::string("ssh.diagnostic_report.title") + "\n\n"));
    EXPECT_EQ(md.find("hunter2"), std::string::npos) << md;
    EXPECT_NE(md.find("- **" + L10n::string("ssh.diagnostic_report.sensitive_content") + ":** "
                      + L10n::string("ssh.diagnostic_report.sensitive_content_redacted")),
              std::string::npos);
    EXPECT_NE(md.find("\n### 1. Look up db\n"), std::string::npos);
    EXPECT_NE(md.find("\n### 3. Login\n"), std::string::npos);
    EXPECT_EQ(md.find("### 2."), std::string::npos);
    EXPECT_NE(md.find("2025-03-04T09:05:07.123Z"), std::string::npos);
    // A run of four backticks inside needs a fence of five, or the block would end early.
    EXPECT_NE(md.find("\n`````shell\necho ```` && "), std::string::npos) << md;
    EXPECT_NE(md.find("\n```shell\ngetent hosts 'db'\n```"), std::string::npos) << md;
    EXPECT_EQ(md.find("nc -vz"), std::string::npos) << "a step without a result is not reported";
    EXPECT_FALSE(md.ends_with("\n"));

    report.redactsSensitiveData = false;
    const auto plain = report.markdown();
    EXPECT_NE(plain.find("hunter2"), std::string::npos);
    EXPECT_NE(plain.find(L10n::string("ssh.diagnostic_report.sensitive_content_detected_unredacted")),
              std::string::npos);

    const auto empty = SSHRouteDiagnosticReport::make("db", "route", plan, {}, "t", true);
    EXPECT_FALSE(empty.hasSteps());
    EXPECT_NE(empty.markdown().find("- " + L10n::string("ssh.diagnostic_report.recommendation.none")),
              std::string::npos);
    const auto stamp = SSHRouteDiagnosticReport::timestampText();
    EXPECT_EQ(stamp.size(), 24u);
    EXPECT_EQ(stamp.back(), 'Z');
}
