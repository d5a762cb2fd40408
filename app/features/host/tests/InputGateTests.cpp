#include "app/features/host/HeadlessHostScreen.h"
#include "app/features/host/TerminalInputGate.h"
#include "app/features/host/tests/HostTestSupport.h"
#include "app/model/L10n.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

class InputGate : public ::testing::Test {
protected:
    InputGate() { session = makeHostSession(main); }

    TerminalInputGate makeGate(const std::shared_ptr<TerminalSession>& s)
    {
        TerminalInputGate::Hooks hooks;
        hooks.settings = [this] { return settings; };
        hooks.confirm = [this](const SafetyConfirmation& c) {
            asked.push_back(c);
            return answer;
        };
        hooks.sessionTunnelActive = [this] { return tunnel; };
        hooks.fileTransferActive = [this] { return transfer; };
        hooks.fileTransferProbePending = [this] { return probe; };
        hooks.cancelFileTransfer = [this] { ++transferCancels; };
        hooks.cancelFileTransferProbe = [this] { ++probeCancels; };
        hooks.hasRuntimeHandle = [] { return true; };
        hooks.acquireAIControl = [this](TerminalSession& s, const std::optional<std::string>& owner) {
            if (!grantLease)
                return false;
            s.aiLease.set(TerminalAILease{owner.value_or(""), Date::now()});
            return true;
        };
        return TerminalInputGate(s, std::move(hooks));
    }

    std::shared_ptr<TerminalSession> sshSession(SSHSafetyConfirmationPolicy policy, TerminalEnvironmentKind environment)
    {
        SSHConnectionProfile p;
        p.host = "db.example";
        p.safetyPolicy = policy;
        p.environment = environment;
        return makeHostSession(main, TerminalLaunchConfiguration::ssh(p));
    }

    LoopMainQueue main;
    std::shared_ptr<TerminalSession> session;
    std::optional<TerminalInputGate::SafetySettings> settings = TerminalInputGate::SafetySettings{true, true, ""};
    std::vector<SafetyConfirmation> asked;
    bool answer = false;
    bool tunnel = false, transfer = false, probe = false, grantLease = true;
    int transferCancels = 0, probeCancels = 0;
};

} // namespace

TEST_F(InputGate, leasesTunnelsAndTransfersDecideFirst)
{
    auto gate = makeGate(session);
    EXPECT_TRUE(gate.approveProcessInput("ls", true));

    // An agent holds the tab: the user's keys are dropped, the owner's input passes.
    session->aiLease.set(TerminalAILease{"agent-1", Date::now()});
    EXPECT_FALSE(gate.approveProcessInput("x", true));
    gate.isSendingToolInput = true;
    gate.toolInputOwner = "agent-1";
    EXPECT_TRUE(gate.approveProcessInput("x", true));
    EXPECT_FALSE(gate.isSendingToolInput) << "the per-call fields are reset by the call";
    EXPECT_EQ(gate.toolInputOwner, std::nullopt);
    grantLease = false;
    gate.isSendingToolInput = true;
    EXPECT_FALSE(gate.approveProcessInput("x", true)) << "a refused lease drops AI input";
    session->aiLease.set(std::nullopt);

    tunnel = true;
    EXPECT_FALSE(gate.approveProcessInput("ls", true));
    tunnel = false;

    transfer = true;
    EXPECT_FALSE(gate.approveProcessInput("abc", true));
    EXPECT_FALSE(gate.approveProcessInput("a\x03", true));
    EXPECT_EQ(transferCancels, 1);
    transfer = false;

    probe = true;
    EXPECT_TRUE(gate.approveProcessInput("\x03", true)) << "Ctrl-C still reaches the remote shell";
    EXPECT_EQ(probeCancels, 1);
    EXPECT_TRUE(asked.empty());
}

TEST_F(InputGate, multilinePastesAskOnceAndADeclineDropsTheChunk)
{
    auto gate = makeGate(session);
    EXPECT_FALSE(gate.approveProcessInput("echo a\necho b\n", true));
    ASSERT_EQ(asked.size(), 1U);
    EXPECT_EQ(asked[0].kind, SafetyConfirmation::Kind::multilinePaste);
    EXPECT_EQ(asked[0].secondButton, "Cancel");
    EXPECT_EQ(asked[0].preview, "echo a\necho b\n");

    answer = true;
    EXPECT_TRUE(gate.approveProcessInput("echo a\necho b\n", true));
    // Echo off (a password prompt): never asked.
    EXPECT_TRUE(gate.approveProcessInput("secret\nsecret\n", false));
    // Not UTF-8: no paste question.
    EXPECT_TRUE(gate.approveProcessInput("\xff\n\xfe\n", true));
    EXPECT_EQ(asked.size(), 2U);
    // Preferences gone: nothing asked.
    settings.reset();
    EXPECT_TRUE(gate.approveProcessInput("a\nb\n", true));
    EXPECT_EQ(asked.size(), 2U);
}

TEST_F(InputGate, thePasteQuestionIsAboutTheTextAsPastedAndSaysWhetherTheShellHoldsIt)
{
    auto gate = makeGate(session);
    // Bracketed for a shell that asked for it; unbracketed with its line feeds sent as CR.
    EXPECT_FALSE(gate.approveProcessInput("\x1b[200~echo line-one\necho line-two\n\x1b[201~", true));
    EXPECT_FALSE(gate.approveProcessInput("echo line-one\recho line-two\r", true));
    ASSERT_EQ(asked.size(), 2U);
    const auto count = L10n::format("safety.multiline.message", {std::int64_t{2}});
    EXPECT_EQ(asked[0].informativeText, count + "\n\n" + L10n::string("safety.multiline.reason_held"));
    EXPECT_EQ(asked[0].preview, "echo line-one\necho line-two\n");
    EXPECT_EQ(asked[1].informativeText, count + "\n\n" + L10n::string("safety.multiline.reason"));
    EXPECT_EQ(asked[1].preview, "echo line-one\necho line-two\n");

    // One line with its line end, bracketed or not, is no multi-line paste.
    EXPECT_TRUE(gate.approveProcessInput("\x1b[200~ls\n\x1b[201~", true));
    EXPECT_TRUE(gate.approveProcessInput("ls\r", true));
    EXPECT_EQ(asked.size(), 2U);
}

TEST_F(InputGate, aDangerousCommandIsAskedAboutAtItsReturn)
{
    auto gate = makeGate(session);
    for (const char* key : {"g", "it reset", " --hard"}) {
        ASSERT_TRUE(gate.approveProcessInput(key, true));
        gate.inputCommitted(key, true);
    }
    EXPECT_TRUE(asked.empty()) << "nothing is asked before the line is submitted";
    EXPECT_FALSE(gate.approveProcessInput("\r", true));
    ASSERT_EQ(asked.size(), 1U);
    EXPECT_EQ(asked[0].kind, SafetyConfirmation::Kind::dangerousCommand);
    EXPECT_EQ(asked[0].style, SafetyConfirmation::Style::warning);
    EXPECT_EQ(asked[0].preview, "git reset --hard");
    EXPECT_EQ(asked[0].informativeText, "This command matches the rule “Git hard reset” in the Local environment.");
    EXPECT_EQ(asked[0].firstButton, "Run Anyway");

    // The application's own SSH tracking hooks are never asked about.
    gate.isSendingBuiltInSSHTrackingHook = true;
    EXPECT_TRUE(gate.approveProcessInput("\r", true));
    EXPECT_EQ(asked.size(), 1U);

    answer = true;
    EXPECT_TRUE(gate.approveProcessInput("\r", true));
    settings->customDangerousCommandRules = "deploy --prod";
    gate.pendingSafetyInputBytes.clear();
    EXPECT_TRUE(gate.approveProcessInput("make deploy --prod\r", true));
    EXPECT_EQ(asked.back().informativeText,
              "This command matches the rule “Custom rule: deploy --prod” in the Local environment.");
}

TEST_F(InputGate, sshPoliciesOverrideThePreferences)
{
    const struct {
        SSHSafetyConfirmationPolicy policy;
        bool preferences;
        std::size_t questions;
    } cases[] = {
        {SSHSafetyConfirmationPolicy::disableConfirmations, true, 0},
        {SSHSafetyConfirmationPolicy::forceConfirm, false, 2},
        {SSHSafetyConfirmationPolicy::inherit, false, 0},
        {SSHSafetyConfirmationPolicy::inherit, true, 2},
    };
    for (const auto& c : cases) {
        asked.clear();
        settings = TerminalInputGate::SafetySettings{c.preferences, c.preferences, ""};
        auto s = sshSession(c.policy, TerminalEnvironmentKind::production);
        auto gate = makeGate(s);
        (void)gate.approveProcessInput("a\nb\n", true);
        (void)gate.approveProcessInput("kubectl delete pod x\r", true);
        EXPECT_EQ(asked.size(), c.questions) << static_cast<int>(c.policy);
        if (c.questions == 2) {
            EXPECT_EQ(asked[1].style, SafetyConfirmation::Style::critical);
            EXPECT_NE(asked[1].informativeText.find("Production"), std::string::npos);
        }
    }
}

// The keys stop telling the line after a line-editing key: the question is then about the line
// the screen shows in the shell's marked input region, and where nothing marks it the line is
// not judged. A Cancel leaves the gate where the shell is.
TEST_F(InputGate, afterALineEditingKeyTheLineIsReadFromTheScreenOrNotJudged)
{
    HeadlessHostScreen screen(80, 10);
    bool marked = false;
    TerminalInputGate::Hooks hooks;
    hooks.settings = [this] { return settings; };
    hooks.confirm = [this](const SafetyConfirmation& c) {
        asked.push_back(c);
        return answer;
    };
    hooks.hasRuntimeHandle = [] { return true; };
    hooks.typedInputOnScreen = [&] { return marked ? screen.typedInput() : std::nullopt; };
    TerminalInputGate gate(session, std::move(hooks));
    const auto typed = [&](std::string_view bytes) {
        const bool sent = gate.approveProcessInput(bytes, true);
        if (sent)
            gate.inputCommitted(bytes, true);
        return sent;
    };
    const std::string prompt = "\x1b]133;A\x07$ \x1b]133;B\x07";

    // Unmarked: Ctrl+U then a harmless line runs without a question, and so does the next one.
    for (const char* key : {"git reset --hard", "\x15", "echo simple-ctrl-u"})
        ASSERT_TRUE(typed(key));
    EXPECT_TRUE(typed("\r"));
    EXPECT_TRUE(asked.empty()) << asked.front().preview;
    EXPECT_TRUE(gate.pendingSafetyInputKnown) << "the line end makes it known again";

    // Marked: the screen's input region is read, the prompt left out.
    marked = true;
    screen.commit("\r\n" + prompt + "echo simple-ctrl-u");
    for (const char* key : {"git reset --hard", "\x15", "echo simple-ctrl-u"})
        ASSERT_TRUE(typed(key));
    EXPECT_TRUE(typed("\r"));
    EXPECT_TRUE(asked.empty()) << asked.front().preview;

    // Recalled with Up: the keys show nothing, the screen shows the dangerous line.
    screen.commit("\r\n" + prompt);
    ASSERT_TRUE(typed("\x1b[A"));
    screen.commit("git reset --hard");
    EXPECT_FALSE(typed("\r"));
    ASSERT_EQ(asked.size(), 1U);
    EXPECT_EQ(asked[0].preview, "git reset --hard");
    // Cancelled: the shell still holds that line, and so does the question at the next Return.
    EXPECT_FALSE(typed("\r"));
    ASSERT_EQ(asked.size(), 2U);
    EXPECT_EQ(asked[1].preview, "git reset --hard");
    // Edited into a harmless line: no question, no line held.
    ASSERT_TRUE(typed("\x15"));
    screen.commit("\r" + prompt + "\x1b[K" + "ls");
    EXPECT_TRUE(typed("\r"));
    EXPECT_EQ(asked.size(), 2U);

    // Once output follows the input, the screen no longer shows the line being typed.
    screen.commit("\r\n\x1b]133;C\x07output");
    ASSERT_TRUE(typed("\x1b[A"));
    EXPECT_TRUE(typed("\r"));
    EXPECT_EQ(asked.size(), 2U);
}
