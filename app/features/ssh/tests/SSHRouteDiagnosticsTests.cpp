/*
 * Checks how a route's probe plan is built, how a failing hop is read back from ssh output, and
 * how the config preview offers the same kind of probes. The tests start from a profile, pass it
 * to the plan builder, analyzer or materializer, and compare the result with aliases taken from
 * the normalized profile. Most checks look only at text and touch no network. The last test runs
 * the planned commands in a shell against a local server, after the launch descriptor has been
 * made. The fixture gives each test its own home and runtime folder.
 */
#include "app/features/ssh/SSHConfigMaterializer.h"
#include "app/features/ssh/SSHConfigPreview.h"
#include "app/features/ssh/SSHRouteDiagnostics.h"
#include "app/features/ssh/tests/LoopbackSSHServer.h"
#include "app/features/ssh/tests/SSHTestSupport.h"
#include "app/model/L10n.h"

using namespace corvane;
using Probe = SSHRouteDiagnosticProbeKind;
using Step = SSHRouteDiagnosticStepKind;

namespace {

SSHConnectionProfile routed()
{
    SSHConnectionProfile p;
    p.name = "App";
    p.host = "app.internal";
    p.port = 2200;
    p.jumpHosts = {SSHJumpHost{Uuid::random(), "bastion", "bastion.example", "", 22, {}},
                   SSHJumpHost{Uuid::random(), "", "10.0.0.5", "ops", 2222, {}}};
    return p;
}

} // namespace

class SSHRouteDiagnosticsTest : public corvane::testing::SSHTestHome {};

TEST_F(SSHRouteDiagnosticsTest, thePlanProbesTheFirstHopThenEveryHopVerbosely)
{
    const auto p = routed();
    // The plan gets the raw profile, while the expected aliases come from the normalized one. Both
    // must agree, or a probe would name a Host block that the generated config lacks.
    const auto aliases = SSHConfigMaterializer::hostAliases(p.normalized());
    const auto plan = SSHRouteProbeGuideBuilder::plan(p, SSHConnectionIssueKind::connectionTimedOut);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->routeSummary, p.routeSummary());
    // Six steps for two jumps: name lookup, port, resolved config, one verbose run for each jump,
    // and one for the target. Name and port are probed for the first hop only, since the later
    // hosts are reached through it.
    ASSERT_EQ(plan->steps.size(), 6u);
    const auto& dns = plan->steps[0];
    EXPECT_EQ(dns.kind, Probe::dnsLookup);
    EXPECT_EQ(dns.routeStepKind, Step::jump(1));
    // nslookup runs only when getent fails, so one working lookup tool is enough.
    EXPECT_EQ(dns.command, "getent hosts 'bastion.example' || nslookup 'bastion.example'");
    EXPECT_EQ(dns.alias, aliases.jumps[0]);
    EXPECT_EQ(dns.port, std::nullopt);
    EXPECT_EQ(plan->steps[1].command, "nc -vz -w 5 'bastion.example' 22");
    EXPECT_EQ(plan->steps[1].title, L10n::format("ssh.route_probe.port", {"bastion.example", std::int64_t{22}}));
    // With -G, ssh prints the options it resolved for the alias and exits without connecting.
    EXPECT_EQ(plan->steps[2].command, "ssh -G -F '" + p.configURL() + "' '" + aliases.target + "'");
    EXPECT_EQ(plan->steps[2].routeStepKind, Step::target());
    EXPECT_EQ(plan->steps[3].title, L10n::format("ssh.route_probe.verbose_jump", {std::int64_t{1}, "bastion"}));
    EXPECT_EQ(plan->steps[4].title, L10n::format("ssh.route_probe.verbose_jump", {std::int64_t{2}, "ops@10.0.0.5"}));
    // The remote command true ends the session right after login, so a working route returns
    // instead of leaving a shell open.
    EXPECT_EQ(plan->steps[5].command, "ssh -vvv -F '" + p.configURL() + "' '" + aliases.target + "' true");
    // The issue kind selects the steps: the same route gives three here and six for a timeout. A
    // profile without a host gives no plan at all.
    EXPECT_EQ(SSHRouteProbeGuideBuilder::plan(p, SSHConnectionIssueKind::hostKeyVerificationFailed)->steps.size(), 3u);
    EXPECT_EQ(SSHRouteProbeGuideBuilder::plan(SSHConnectionProfile{}, SSHConnectionIssueKind::connectionRefused),
              std::nullopt);

    // Without jumps the target is itself the first hop, so the plan shrinks to four steps: lookup,
    // port, config and one verbose run.
    SSHConnectionProfile quote;
    quote.host = "o'brien";
    const auto direct = SSHRouteProbeGuideBuilder::plan(quote, SSHConnectionIssueKind::connectionRefused);
    ASSERT_EQ(direct->steps.size(), 4u);
    // A single quote can't be escaped inside single quotes. The word is closed, an escaped quote
    // is added and the word is reopened, so o'brien becomes 'o'\''brien'.
    EXPECT_EQ(direct->steps[1].command, "nc -vz -w 5 'o'\\''brien' 22");

    const auto guide = direct->failureGuide();
    ASSERT_EQ(guide.commands.size(), 4u);
    const auto text = guide.text();
    EXPECT_EQ(text.substr(0, text.find('\n')), L10n::string("ssh.route_probe.title"));
    // Four newlines fit a title followed by four one-line commands, with no newline at the end. An
    // empty guide gives empty text, without even the title.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    EXPECT_EQ(SSHRouteProbeGuide{}.text(), "");
}

TEST_F(SSHRouteDiagnosticsTest, theFailingHopIsReadFromTheClientsOutput)
{
    const auto p = routed();
    struct Case {
        const char* output;
        Step kind;
        std::optional<std::string> evidence;
    } cases[] = {
        {"debug1: Connecting...\nssh: connect to host 10.0.0.5 port 2222: Operation timed out\n", Step::jump(2),
         "ssh: connect to host 10.0.0.5 port 2222: Operation timed out"},
        {"ssh: connect to host 10.0.0.5 port 22: Operation timed out", Step::unknown(),
         "ssh: connect to host 10.0.0.5 port 22: Operation timed out"},
        {"ssh: Could not resolve hostname Bastion.Example.: Name or service not known\r\n", Step::jump(1),
         "ssh: Could not resolve hostname Bastion.Example.: Name or service not known"},
        {"ssh: connect to host app.internal port 2200: Connection refused\nkex_exchange_identification: closed\n",
         Step::target(), "ssh: connect to host app.internal port 2200: Connection refused"},
        {"ssh: connect to host elsewhere port 1: refused\nlast words\n", Step::unknown(), "last words"},
        {"", Step::unknown(), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto context = SSHRouteDiagnosticAnalyzer::analyze(p, c.output);
        // A context comes back even for empty output; not knowing the hop is a kind of its own and
        // not a missing result.
        ASSERT_TRUE(context) << c.output;
        EXPECT_EQ(context->kind, c.kind) << c.output;
        EXPECT_EQ(context->evidence, c.evidence) << c.output;
        EXPECT_EQ(context->routeSummary, p.routeSummary());
    }
    // With jumps in the route, unmatched output can't be pinned on one hop, so the display name
    // stays empty and the message opens with the unknown text.
    const auto unknown = SSHRouteDiagnosticAnalyzer::analyze(p, "nothing");
    EXPECT_EQ(unknown->displayName, "");
    EXPECT_EQ(unknown->message().substr(0, unknown->message().find('\n')),
              L10n::string("ssh.route_diagnostic.unknown"));

    // ssh prints the IPv6 host in brackets, [::1], while the profile holds it bare. The two must
    // still compare equal.
    SSHConnectionProfile v6;
    v6.host = "::1";
    const auto direct = SSHRouteDiagnosticAnalyzer::analyze(v6, "ssh: connect to host [::1] port 22: refused");
    EXPECT_EQ(direct->kind, Step::target());
    EXPECT_EQ(direct->port, 22);
    // A direct route falls back on its target.
    const auto fallback = SSHRouteDiagnosticAnalyzer::analyze(v6, "something else");
    EXPECT_EQ(fallback->kind, Step::target());
    EXPECT_EQ(fallback->evidence, "something else");
    // With its optional fields empty, the message uses the display name in place of the host and
    // 22 as the port, and has no line for evidence.
    SSHRouteDiagnosticContext bare{Step::target(), "web", std::nullopt, std::nullopt, std::nullopt, "r"};
    EXPECT_EQ(bare.message(), L10n::format("ssh.route_diagnostic.target", {"web", "web", std::int64_t{22}}) + "\n"
                                  + L10n::format("ssh.route_diagnostic.route", {"r"}));
}

TEST_F(SSHRouteDiagnosticsTest, thePreviewCountsAndOffersFourProbes)
{
    SSHConnectionProfile p;
    p.host = "web1";
    const auto preview = SSHConfigMaterializer::preview(p);
    EXPECT_EQ(preview.hostBlockCount, 1u);
    EXPECT_EQ(preview.lineCount, 9u);
    EXPECT_EQ(preview.targetAlias, SSHConfigMaterializer::hostAliases(p.normalized()).target);
    // The config names the control socket under the fixture's runtime folder, although that
    // folder's cvssh directory does not exist yet.
    EXPECT_NE(
        preview.config.find((runtimeDir / "cvssh" / SSHConfigMaterializer::controlSocketName(p.normalized())).string()),
        std::string::npos);
    ASSERT_EQ(preview.commands.size(), 4u);
    EXPECT_EQ(preview.commands[3].diagnosticStep.kind, Probe::verboseRoute);
    EXPECT_EQ(preview.commands[0].id(), preview.commands[0].title + "-" + preview.commands[0].command);
    // Making a preview must leave the disk untouched. These checks have to come before
    // writePreview, which creates the config file.
    EXPECT_FALSE(std::filesystem::exists(SSHConfigMaterializer::configDirectory()));
    EXPECT_FALSE(std::filesystem::exists(runtimeDir / "cvssh"));

    const auto routedPreview = SSHConfigMaterializer::preview(routed());
    // Two jumps and the target make three Host blocks. The lookup probe then points at the first
    // jump, while the config probe still uses the target's alias.
    EXPECT_EQ(routedPreview.hostBlockCount, 3u);
    EXPECT_EQ(routedPreview.commands[0].diagnosticStep.routeStepKind, Step::jump(1));
    EXPECT_EQ(routedPreview.commands[2].diagnosticStep.alias, routedPreview.targetAlias);
    EXPECT_TRUE(SSHConfigMaterializer::preview(SSHConnectionProfile{}).commands.empty());

    const auto written = SSHConfigMaterializer::writePreview(p);
    // The written preview equals the one made in memory, so what the user was shown is what lands
    // in the file.
    EXPECT_EQ(written, preview);
    EXPECT_EQ(readFile(written.configURL), written.config);
}

// The probes are the user's to run; run here against a real server they do what they say.
TEST_F(SSHRouteDiagnosticsTest, thePlansProbesRunAgainstALoopbackServer)
{
    using corvane::testing::LoopbackSSHServer;
    if (!LoopbackSSHServer::available())
        GTEST_SKIP() << "openssh-server is not installed";
    LoopbackSSHServer server(home.root() / "sshd");
    SSHConnectionProfile p;
    p.host = "127.0.0.1";
    p.port = server.port();
    p.user = LoopbackSSHServer::userName();
    p.identityFiles = {server.userKey()};
    p.extraOptions = server.clientOptions();
    // Each ssh run has to log in by itself. A client that joins a shared OpenSSH connection skips
    // authentication, and the line looked for below would not appear.
    p.connectionReuseEnabled = false;
    (void)SSHConfigMaterializer::launchDescriptor(p);
    const auto plan = SSHRouteProbeGuideBuilder::plan(p, SSHConnectionIssueKind::connectionRefused);
    ASSERT_TRUE(plan);
    for (const auto& step : plan->steps) {
        // Only the port probe depends on nc, so it alone is left out where /bin/nc can't be
        // executed.
        if (step.kind == Probe::tcpPort && ::access("/bin/nc", X_OK) != 0)
            continue;
        // The commands hold quotes and ||, so they need a shell and can't be split into arguments
        // directly.
        const auto result = corvane::testing::runProgram({"/bin/sh", "-c", step.command});
        EXPECT_EQ(result.status, 0) << step.command << "\n" << result.output;
        // ssh -G prints option names in lower case, one per line, which is why "port" is searched
        // for in that form.
        if (step.kind == Probe::generatedConfig) {
            EXPECT_NE(result.output.find("port " + std::to_string(server.port())), std::string::npos) << result.output;
        }
        if (step.kind == Probe::verboseRoute) {
            EXPECT_NE(result.output.find("Authenticated to 127.0.0.1"), std::string::npos) << result.output;
        }
    }
}
