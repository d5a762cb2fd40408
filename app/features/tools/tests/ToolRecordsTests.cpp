/*
 * Pins down the JSON that the tool bridge exchanges, along with the key input and write timing
 * around it. Builder functions produce fixed model objects, make turns them into snapshots, and
 * encoded text is compared with golden files or decoded again to prove that nothing is lost. Other
 * tests damage the JSON one key at a time to separate required from optional members. The final
 * tests cover named keys, the precedence between input forms, and the throttle, whose calls share
 * state and must stay in order.
 */
#include "app/features/tools/TerminalToolCommandBlockSnapshot.h"
#include "app/features/tools/TerminalToolDiagnosticsSnapshots.h"
#include "app/features/tools/TerminalToolInput.h"
#include "app/features/tools/TerminalToolJson.h"
#include "app/features/tools/TerminalToolRequest.h"
#include "app/features/tools/TerminalToolResponse.h"
#include "app/features/tools/TerminalToolSnapshots.h"
#include "app/features/tools/TerminalToolState.h"
#include "app/features/tools/TerminalToolStateWriteThrottle.h"
#include "app/model/session/TerminalCommandRisk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace corvane {
namespace {

// Drops trailing line breaks because expectGolden adds one when it writes a file. A missing file
// is reported but does not stop the test; the result is then an empty text, so the comparison
// normally fails too.
std::string golden(const std::string& name)
{
    std::ifstream in(std::string(CORVANE_TOOLS_GOLDEN_DIR) + "/" + name);
    EXPECT_TRUE(in) << name;
    std::stringstream text;
    text << in.rdbuf();
    std::string out = text.str();
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// Compares with the golden file; CORVANE_WRITE_GOLDEN=1 writes the file instead (review it).
void expectGolden(const std::string& actual, const std::string& name)
{
    // Just the presence of the variable counts, not its value. In this mode nothing is compared,
    // so the calling test passes whatever the output is.
    if (std::getenv("CORVANE_WRITE_GOLDEN")) {
        std::ofstream(std::string(CORVANE_TOOLS_GOLDEN_DIR) + "/" + name) << actual << "\n";
        return;
    }
    EXPECT_EQ(actual, golden(name)) << name;
}

// Uses the same coding options as decoded, so a record passed through both must come back equal.
template <class T>
std::string encoded(const T& record)
{
    return encodeToolJson(record.toJson(toolJsonCoding));
}

// Text that is not JSON and JSON of the wrong shape fail with different exception types: the first
// in Json::parse, the second in fromJson.
template <class T>
T decoded(const std::string& text)
{
    return T::fromJson(Json::parse(text), toolJsonCoding);
}

// Dereferences the parse result unchecked, as does the helper below, so both are fit for valid
// literals only.
Uuid uuid(const char* text) { return *Uuid::parse(text); }
Date at(const char* iso) { return *Date::fromIso8601(iso); }

// A failed command that ran 2.25 seconds, from 46.750 to 49. The character count of 5000 is far
// above the length of the tail, as the tail is just the end of the output. Tests copy this block
// and change single fields.
TerminalCommandBlock finishedBlock()
{
    TerminalCommandBlock block;
    block.id = uuid("0a1b2c3d-4e5f-4a6b-8c7d-8e9f0a1b2c3d");
    block.command = "make test";
    block.workingDirectory = "/home/me/src";
    block.startedAt = at("2026-12-17T07:06:46.750Z");
    block.endedAt = at("2026-12-17T07:06:49Z");
    block.exitCode = -1;
    block.outputTail = "error: boom\n";
    block.outputCharacterCount = 5000;
    block.outputSummary = TerminalOutputSummary{.insightKinds = {TerminalOutputInsightKind::error},
                                                .errorLine = "error: boom",
                                                .warningLine = std::nullopt,
                                                .url = std::nullopt,
                                                .filePath = std::nullopt,
                                                .commitHash = std::nullopt,
                                                .stackTraceLine = std::nullopt};
    block.commandStartSource = TerminalCommandStartSource::shellIntegration;
    block.completionSource = TerminalCommandCompletionSource::shellIntegration;
    return block;
}

TEST(ToolRecords, CommandBlockSnapshotsMatchTheirGoldenFiles)
{
    expectGolden(encoded(TerminalToolCommandBlockSnapshot::make(finishedBlock())), "command_block_failed.json");

    // A block with no end time, exit code or output set, so the golden file shows what is written
    // while a command still runs.
    TerminalCommandBlock running;
    running.id = uuid("ffffffff-0000-4000-8000-000000000001");
    running.command = "sleep 100";
    running.startedAt = at("2026-12-17T07:00:00Z");
    running.isInteractive = true;
    expectGolden(encoded(TerminalToolCommandBlockSnapshot::make(running)), "command_block_running.json");
}

TEST(ToolRecords, CommandBlockSnapshotDerivesLifecycleAndBoundary)
{
    auto block = finishedBlock();
    block.exitCode = 0;
    EXPECT_EQ(TerminalToolCommandBlockSnapshot::make(block).commandLifecycleState, "succeeded");
    // A user interrupt outranks the exit code: with the same 0 that gave "succeeded" above, the
    // state becomes "interrupted".
    block.completionSource = TerminalCommandCompletionSource::userInterrupt;
    block.exitCode = 0;
    EXPECT_EQ(TerminalToolCommandBlockSnapshot::make(block).commandLifecycleState, "interrupted");
    // The end now lies more than six minutes before the start, as after a clock change. The
    // duration is clamped to 0 instead of turning negative.
    block.endedAt = at("2026-12-17T07:00:00Z"); // before the start
    EXPECT_EQ(TerminalToolCommandBlockSnapshot::make(block).durationMilliseconds, 0);
    // Without a start source the boundary is rated low, and the missing source is listed first
    // among the two reasons.
    block.commandStartSource.reset();
    const auto snapshot = TerminalToolCommandBlockSnapshot::make(block);
    EXPECT_EQ(snapshot.commandBoundaryConfidence, "low");
    ASSERT_EQ(snapshot.commandBoundaryReasons.size(), 2U);
    EXPECT_EQ(snapshot.commandBoundaryReasons[0], "missing_start_source");
    // An unset optional leaves no key at all in the JSON, not even a null.
    EXPECT_EQ(encoded(snapshot).find("commandStartSource"), std::string::npos);
}

TEST(ToolRecords, CommandBlockSnapshotCarriesTheBlocksRiskAnalysis)
{
    auto block = finishedBlock();
    block.command = "sudo rm -rf build";
    const auto risk = TerminalCommandRiskAnalyzer::analyze(block.command);
    const auto snapshot = TerminalToolCommandBlockSnapshot::make(block);
    EXPECT_EQ(snapshot.commandRiskLevel, "dangerous");
    // Compared with the analyzer's own result, so rewording a reason does not break this test. The
    // check for an empty list below keeps two empty results from passing as a match.
    EXPECT_EQ(snapshot.commandRiskReasons, risk.reasonTexts());
    EXPECT_FALSE(snapshot.commandRiskReasons.empty());
}

// The blanks around name and host are deliberate, to show where the snapshot trims. The client
// bytes add up to the totals, 600 + 400 = 1000 and 34 + 200 = 234, and the second id is the
// largest value that fits in 32 unsigned bits.
SessionTunnelStatus tunnelStatus()
{
    SessionTunnelStatus status;
    status.phase = SessionTunnelPhase::running;
    status.configuration = {.name = "  db  ", .targetHost = " fe80::1 ", .targetPort = 22, .localPort = 8080};
    status.startedAt = at("2026-12-17T07:06:46Z");
    status.uploadedBytes = 1000;
    status.downloadedBytes = 234;
    status.clients = {{.id = 1,
                       .endpoint = "127.0.0.1:50001",
                       .connectedAt = at("2026-12-17T07:06:47Z"),
                       .uploadedBytes = 600,
                       .downloadedBytes = 34},
                      {.id = 4294967295U,
                       .endpoint = "127.0.0.1:50002",
                       .connectedAt = at("2026-12-17T07:06:48Z"),
                       .uploadedBytes = 400,
                       .downloadedBytes = 200}};
    return status;
}

TEST(ToolRecords, TunnelSnapshotMatchesItsGoldenFileAndDecodesBack)
{
    const auto snapshot = TerminalToolSessionTunnelSnapshot::make(tunnelStatus());
    expectGolden(encoded(snapshot), "tunnel_running.json");
    EXPECT_EQ(decoded<TerminalToolSessionTunnelSnapshot>(encoded(snapshot)), snapshot);
}

TEST(ToolRecords, TunnelSnapshotEndpointsNamesAndPhases)
{
    struct Case {
        std::string host;
        std::int64_t port;
        std::string remote;
    };
    // An IPv6 address gets brackets so that its colons cannot be confused with the one before the
    // port; brackets already present are not doubled. Surrounding white space is trimmed as well.
    for (const auto& c : {Case{"10.0.0.5", 5432, "10.0.0.5:5432"}, Case{"fe80::1", 22, "[fe80::1]:22"},
                          Case{"[fe80::1]", 22, "[fe80::1]:22"}, Case{" db.local\n", 5432, "db.local:5432"}}) {
        auto status = tunnelStatus();
        status.configuration.targetHost = c.host;
        status.configuration.targetPort = c.port;
        const auto snapshot = TerminalToolSessionTunnelSnapshot::make(status);
        EXPECT_EQ(snapshot.remoteEndpoint, c.remote) << c.host;
        // The host itself is passed on unchanged, white space included; trimming applies to the
        // combined endpoint.
        EXPECT_EQ(snapshot.targetHost, c.host);
    }
    auto status = tunnelStatus();
    // A name of nothing but white space counts as missing and is replaced by the default title.
    status.configuration.name = " \t ";
    EXPECT_EQ(TerminalToolSessionTunnelSnapshot::make(status).name, "Session Tunnel");
    // A stopping tunnel still holds the terminal; of these phases, failed alone releases it. The
    // loop also leaves the status in the failed phase for the checks below.
    for (const auto phase : {SessionTunnelPhase::starting, SessionTunnelPhase::running, SessionTunnelPhase::stopping,
                             SessionTunnelPhase::failed}) {
        status.phase = phase;
        EXPECT_EQ(TerminalToolSessionTunnelSnapshot::make(status).occupiesTerminal,
                  phase != SessionTunnelPhase::failed);
    }
    status.clients.clear();
    status.startedAt.reset();
    const auto text = encoded(TerminalToolSessionTunnelSnapshot::make(status));
    // An empty client list is written as an empty array, while the unset start time and error
    // message leave no key. The searched text includes the blank after the colon, so it depends on
    // the encoder's layout.
    EXPECT_NE(text.find("\"clients\": []"), std::string::npos);
    EXPECT_NE(text.find("\"clientCount\": 0"), std::string::npos);
    EXPECT_EQ(text.find("startedAt"), std::string::npos);
    EXPECT_EQ(text.find("errorMessage"), std::string::npos);
}

TEST(ToolRecords, SnapshotDecodingRefusesMissingOrMistypedRequiredKeys)
{
    const auto tunnel = TerminalToolSessionTunnelSnapshot::make(tunnelStatus()).toJson(toolJsonCoding);
    // Each variant starts from a fresh copy of the valid object with one change, so the exception
    // can be traced to that change.
    auto withoutOccupies = tunnel;
    withoutOccupies.erase("occupiesTerminal");
    EXPECT_THROW((void)TerminalToolSessionTunnelSnapshot::fromJson(withoutOccupies, toolJsonCoding), JsonDecodeError);
    auto nullClients = tunnel;
    // A null is not taken as an empty list, although the key is present.
    nullClients["clients"] = nullptr;
    EXPECT_THROW((void)TerminalToolSessionTunnelSnapshot::fromJson(nullClients, toolJsonCoding), JsonDecodeError);
    auto clientIdTooWide = tunnel;
    // 4294967296 is one more than the largest unsigned 32-bit number. Decoding must refuse it,
    // since a silent cut would turn it into 0.
    clientIdTooWide["clients"][0]["id"] = 4294967296LL;
    EXPECT_THROW((void)TerminalToolSessionTunnelSnapshot::fromJson(clientIdTooWide, toolJsonCoding), JsonDecodeError);

    auto block = TerminalToolCommandBlockSnapshot::make(finishedBlock()).toJson(toolJsonCoding);
    // Unknown keys are ignored, so a reader accepts output that has gained a member. The key stays
    // in place for the next check, where the missing isInteractive is what fails.
    block["somethingNew"] = 1;
    EXPECT_NO_THROW((void)TerminalToolCommandBlockSnapshot::fromJson(block, toolJsonCoding));
    block.erase("isInteractive");
    EXPECT_THROW((void)TerminalToolCommandBlockSnapshot::fromJson(block, toolJsonCoding), JsonDecodeError);
    // Built anew to bring back the erased key; otherwise the null below would not be the sole
    // cause of the exception.
    block = TerminalToolCommandBlockSnapshot::make(finishedBlock()).toJson(toolJsonCoding);
    block["commandRiskReasons"] = nullptr;
    EXPECT_THROW((void)TerminalToolCommandBlockSnapshot::fromJson(block, toolJsonCoding), JsonDecodeError);
}

TEST(ToolRecords, RuntimeSnapshotWritesOnlyWhatIsSet)
{
    TerminalToolRuntimeSnapshot runtime{.pid = 4242,
                                        .generation = uuid("11111111-2222-4333-8444-555555555555"),
                                        .connected = false,
                                        .errorCode = std::nullopt,
                                        .errorStage = std::nullopt,
                                        .attachOnly = false,
                                        .eventCursor = std::nullopt,
                                        .outputRevision = std::nullopt,
                                        .commands = std::nullopt};
    expectGolden(encoded(runtime), "runtime_minimal.json");
    // A set but empty list differs from the unset one above: it has to be written, and it must
    // come back as an empty list, not as absent, for the comparison at the end to hold.
    runtime.commands = std::vector<TerminalRuntimeCommandInfo>{};
    runtime.attachOnly = true;
    runtime.errorCode = "timed_out";
    runtime.errorStage = "subscription";
    runtime.eventCursor = TerminalEventCursor{.appEpoch = uuid("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"), .sequence = 7};
    runtime.outputRevision = 99;
    expectGolden(encoded(runtime), "runtime_full.json");
    EXPECT_EQ(decoded<TerminalToolRuntimeSnapshot>(encoded(runtime)), runtime);
}

TEST(ToolRecords, DiagnosticsWithoutFailuresWriteTheirNineKeys)
{
    const auto none = TerminalToolCommandDiagnosticsSnapshot::none();
    const auto json = none.toJson(toolJsonCoding);
    // With no failures the record still writes a fixed set of keys. A member added later changes
    // this number unless it is left out when unset.
    EXPECT_EQ(json.size(), 9U);
    expectGolden(encoded(none), "diagnostics_none.json");
    EXPECT_EQ(decoded<TerminalToolCommandDiagnosticsSnapshot>(encoded(none)), none);
}

TEST(ToolRecords, DiagnosticsWithRepeatedFailureAndActionRoundTrip)
{
    TerminalToolRepeatedFailureSnapshot repeated;
    repeated.diagnostic = "error: boom";
    repeated.fingerprint = "error: boom";
    repeated.matchKind = "exact";
    // The same id appears twice on purpose, matching the count of 2. The round trip must keep both
    // entries and not merge them.
    repeated.commandIDs = {"0A1B2C3D-4E5F-4A6B-8C7D-8E9F0A1B2C3D", "0A1B2C3D-4E5F-4A6B-8C7D-8E9F0A1B2C3D"};
    repeated.firstOccurredAt = at("2026-12-17T07:00:00Z");
    repeated.latestOccurredAt = at("2026-12-17T07:00:05Z");
    repeated.count = 2;
    TerminalToolDiagnosticActionSnapshot action;
    action.id = "inspect_local_context";
    action.safety = "read_only";
    action.executionMode = "stage_only";
    action.executionTarget = "current_terminal_session";
    action.resultValidityScope = "current_working_directory";
    auto diagnostics = TerminalToolCommandDiagnosticsSnapshot::none();
    diagnostics.failedCommandCount = 2;
    diagnostics.latestFailedExitCode = 255;
    diagnostics.repeatedFailureDiagnostic = repeated;
    diagnostics.suggestedNextAction = action;
    const auto json = diagnostics.toJson(toolJsonCoding);
    // Five members are set here, yet all forty keys are written, because the remaining ones are
    // encoded with their default values.
    EXPECT_EQ(json["suggestedNextAction"].size(), 40U);
    // The two unset optionals are left out, whereas the list of reasons is written even when
    // empty.
    EXPECT_FALSE(json["repeatedFailureDiagnostic"].contains("retryPauseUntil"));
    EXPECT_FALSE(json["repeatedFailureDiagnostic"].contains("retryPauseDecisionAnchorCommandID"));
    EXPECT_EQ(json["repeatedFailureDiagnostic"]["retryPauseReasons"], Json::array());
    EXPECT_EQ(decoded<TerminalToolCommandDiagnosticsSnapshot>(encoded(diagnostics)), diagnostics);
    auto broken = json;
    // A key missing deep inside a nested record makes the decoding of the whole outer record fail.
    broken["suggestedNextAction"].erase("requiresConfirmation");
    EXPECT_THROW((void)TerminalToolCommandDiagnosticsSnapshot::fromJson(broken, toolJsonCoding), JsonDecodeError);
}

// One selected tab whose shell has exited. The two rows agree with the two lines of screen text,
// and the fraction in updatedAt puts a time with milliseconds into the golden file.
TerminalToolTabSnapshot tabSnapshot()
{
    TerminalToolTabSnapshot tab;
    tab.aiControlled = false;
    tab.aiRequiresTakeover = false;
    tab.id = uuid("12345678-9abc-4def-8123-456789abcdef");
    tab.index = 1;
    tab.title = "bash";
    tab.currentDirectory = "/home/me";
    tab.shellName = "bash";
    tab.isSelected = true;
    tab.state = "exited(0)";
    tab.columns = 80;
    tab.rows = 2;
    tab.screen = "$ make test\n$ ";
    tab.history = "$ make test\n$ ";
    tab.commandBlocks = {TerminalToolCommandBlockSnapshot::make(finishedBlock())};
    tab.updatedAt = at("2026-12-17T07:07:00.999Z");
    return tab;
}

TEST(ToolRecords, StateFileMatchesItsGoldenFile)
{
    TerminalToolState state;
    state.snapshotSequence = 1;
    state.updatedAt = at("2026-12-17T07:07:00Z");
    // Copied from the type's own constant, so the test does not keep a second list of names.
    state.capabilities = std::vector<std::string>(TerminalToolState::capabilityNames.begin(),
                                                  TerminalToolState::capabilityNames.end());
    state.eventCursor = TerminalEventCursor{.appEpoch = uuid("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"), .sequence = 3};
    state.sessions = std::vector<TerminalRegisteredSessionSnapshot>{};
    state.attentionItems = std::vector<TerminalAttentionItem>{};
    state.selectedTabID = uuid("12345678-9abc-4def-8123-456789abcdef");
    state.tabs = {tabSnapshot()};
    expectGolden(encoded(state), "state_one_tab.json");
    const auto back = decoded<TerminalToolState>(encoded(state));
    // Compares the encoded texts, not the objects: a member that was written but lost in decoding
    // shows up as a difference here.
    EXPECT_EQ(encoded(back), encoded(state));
}

TEST(ToolRecords, StateWithoutTabsLeavesOutTheSelection)
{
    TerminalToolState state;
    state.snapshotSequence = 1;
    state.updatedAt = at("2026-12-17T07:07:00Z");
    const auto json = state.toJson(toolJsonCoding);
    // Tabs and tunnel presets are written even when empty, so a reader can rely on finding the
    // arrays. The selection is left out, as there is no tab it could name.
    EXPECT_EQ(json["tabs"], Json::array());
    EXPECT_EQ(json["sessionTunnelPresets"], Json::array());
    EXPECT_FALSE(json.contains("selectedTabID"));
    EXPECT_EQ(json.size(), 7U);
}

TEST(ToolRecords, ResponseHeadAndOptionalMembers)
{
    TerminalToolResponse response;
    response.id = "abc";
    response.ok = true;
    response.snapshotSequence = 3;
    expectGolden(encoded(response), "response_minimal.json");

    response.ok = false;
    response.error = "invalid_request";
    // A set but empty list appears in the JSON as an empty array, while the message, which was not
    // set, has no key.
    response.shortcuts = std::vector<TerminalToolShortcutSummary>{};
    const auto json = response.toJson(toolJsonCoding);
    EXPECT_EQ(json["shortcuts"], Json::array());
    EXPECT_FALSE(json.contains("message"));
    const auto back = decoded<TerminalToolResponse>(encoded(response));
    EXPECT_EQ(back.error, "invalid_request");
    EXPECT_FALSE(back.ok);

    TerminalToolShortcutSummary summary{.id = uuid("abcdefab-cdef-4abc-8def-abcdefabcdef"),
                                        .title = "deploy",
                                        .eventCount = 0,
                                        .durationMilliseconds = 1500,
                                        .hasProtectedInput = false,
                                        .requiresUserAuthentication = true,
                                        .allowsAutomationPlayback = true,
                                        .canPlay = false,
                                        .createdAt = at("2026-12-01T00:00:00Z"),
                                        .updatedAt = at("2026-12-02T00:00:00Z")};
    const auto summaryJson = summary.toJson(toolJsonCoding);
    // Identifiers are written in upper case whatever the case of the text they were parsed from,
    // so readers must not compare them with their input letter by letter.
    EXPECT_EQ(summaryJson["id"], "ABCDEFAB-CDEF-4ABC-8DEF-ABCDEFABCDEF");
    EXPECT_EQ(decoded<TerminalToolShortcutSummary>(encoded(summary)), summary);
    auto missing = summaryJson;
    missing.erase("canPlay");
    EXPECT_THROW((void)TerminalToolShortcutSummary::fromJson(missing, toolJsonCoding), JsonDecodeError);
}

TEST(ToolRecords, RequestDecodingTable)
{
    struct Case {
        const char* json;
        bool decodes;
    };
    // Only id and action are required, and both may be empty text. A null stands for absence in an
    // optional member but is refused in id. Bytes must lie between 0 and 255, numbers are not
    // accepted as text or the other way round, and an agent kind outside the known set is an
    // error. Unknown keys are skipped however deeply they nest.
    const Case cases[] = {
        {R"({"id":"a","action":"list_tabs"})", true},
        {R"({"id":"","action":""})", true},
        {R"({"id":"a"})", false},
        {R"({"id":null,"action":"x"})", false},
        {R"([1,2])", false},
        {R"({"id":"a","action":"x","noResponse":null})", true},
        {R"({"id":"a","action":"x","noResponse":1})", false},
        {R"({"id":"a","action":"x","bytes":[]})", true},
        {R"({"id":"a","action":"x","bytes":[0,255]})", true},
        {R"({"id":"a","action":"x","bytes":[256]})", false},
        {R"({"id":"a","action":"x","bytes":[-1]})", false},
        {R"({"id":"a","action":"x","bytes":"abc"})", false},
        {R"({"id":"a","action":"x","eventLimit":"10"})", false},
        {R"({"id":"a","action":"x","targetPort":22})", true},
        {R"({"id":"a","action":"x","attentionID":"not-a-uuid"})", false},
        {R"({"id":"a","action":"x","agentKind":"claude"})", true},
        {R"({"id":"a","action":"x","agentKind":"gpt"})", false},
        {R"({"id":"a","action":"x","previewRequest":[]})", false},
        {R"({"id":"a","action":"x","unknownKey":{"deep":[1]}})", true},
        {R"({"id":"a","action":"x","deadline":"2026-12-17T07:00:00Z"})", true},
        {R"({"id":"a","action":"x","deadline":12})", false},
    };
    for (const auto& c : cases) {
        bool decodes = true;
        // A refusal may come from the record's own checks or from the JSON library, and both
        // count. An exception of another type escapes and fails the test.
        try {
            (void)decoded<TerminalToolRequest>(c.json);
        } catch (const JsonDecodeError&) {
            decodes = false;
        } catch (const Json::exception&) {
            decodes = false;
        }
        EXPECT_EQ(decodes, c.decodes) << c.json;
    }
}

TEST(ToolRecords, RequestEncodingKeepsOnlyPresentMembers)
{
    const auto minimal = decoded<TerminalToolRequest>(R"({"id":"a","action":"list_tabs","junk":1})");
    // The unknown key "junk" was ignored on reading and is not carried along, so encoding a
    // decoded request may drop keys the sender wrote.
    EXPECT_EQ(minimal.toJson(toolJsonCoding), Json::parse(R"({"id":"a","action":"list_tabs"})"));
    const auto request = decoded<TerminalToolRequest>(
        R"({"id":"a","action":"x","attentionID":"abcdefab-cdef-4abc-8def-abcdefabcdef","bytes":[]})");
    const auto json = request.toJson(toolJsonCoding);
    EXPECT_EQ(json["attentionID"], "ABCDEFAB-CDEF-4ABC-8DEF-ABCDEFABCDEF");
    // An empty byte list that was present is kept as an empty array and not treated as absent.
    EXPECT_EQ(json["bytes"], Json::array());
    try {
        (void)decoded<TerminalToolRequest>(R"({"id":"a","action":"x","bytes":[1,2,300]})");
        // Reached just when decoding accepts the value 300, which is the case that must not
        // happen.
        FAIL();
    } catch (const JsonDecodeError& e) {
        // The index names the offending element, counted from zero: 1 and 2 are valid, and 300 is
        // the third.
        EXPECT_EQ(e.key(), "bytes[2]");
    }
}

TEST(ToolInput, NamedKeys)
{
    using B = TerminalToolInput::Bytes;
    struct Case {
        const char* name;
        std::optional<B> bytes;
    };
    // Names are trimmed and compared without regard to case. Underscore and hyphen are
    // interchangeable, but a blank inside a name is not accepted. A control key keeps the low five
    // bits of its letter, so C, 0x43, becomes 0x03 and L, 0x4C, becomes 0x0C. Arrows are the
    // escape character followed by "[" and a letter. Unknown names, the empty one and a byte that
    // is not valid UTF-8 give no value.
    const Case cases[] = {
        {" enter \n", B{0x0D}},
        {"EnTeR", B{0x0D}},
        {"ctrl_c", B{0x03}},
        {"CTRL-C", B{0x03}},
        {"Control_C", B{0x03}},
        {"ctrl c", std::nullopt},
        {"delete", B{0x7F}},
        {"up", B{0x1B, 0x5B, 0x41}},
        {"left", B{0x1B, 0x5B, 0x44}},
        {"lf", B{0x0A}},
        {"c-l", B{0x0C}},
        {"home", std::nullopt},
        {"", std::nullopt},
        {"\xff", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TerminalToolInput::namedKeyBytes(c.name), c.bytes) << c.name;
}

TEST(ToolInput, InputPrecedence)
{
    using B = TerminalToolInput::Bytes;
    using S = std::optional<std::string>;
    // The arguments are text, key name and raw bytes, and the last one present wins. An empty byte
    // list does not count as present, so the next line falls through to the key, where tab is
    // 0x09.
    EXPECT_EQ(TerminalToolInput::inputBytes(S{"x"}, S{"tab"}, B{0x41}), B{0x41});
    EXPECT_EQ(TerminalToolInput::inputBytes(S{"x"}, S{"tab"}, B{}), B{0x09});
    // An unknown key name gives no value and does not fall back to the text; otherwise a mistyped
    // key would send "x" to the terminal.
    EXPECT_EQ(TerminalToolInput::inputBytes(S{"x"}, S{"home"}, std::nullopt), std::nullopt);
    // A blank key name still counts as given and fails as unknown, whereas the empty name in the
    // next check is ignored and the text is used, with é as two UTF-8 bytes.
    EXPECT_EQ(TerminalToolInput::inputBytes(S{"x"}, S{" "}, std::nullopt), std::nullopt);
    EXPECT_EQ(TerminalToolInput::inputBytes(S{"hé"}, S{""}, std::nullopt), (B{'h', 0xC3, 0xA9}));
    // Empty text is valid input of zero bytes, distinct from the missing value returned when
    // nothing was given at all.
    EXPECT_EQ(TerminalToolInput::inputBytes(S{""}, std::nullopt, std::nullopt), B{});
    EXPECT_EQ(TerminalToolInput::inputBytes(std::nullopt, std::nullopt, std::nullopt), std::nullopt);
}

TEST(ToolInput, MouseButtonsMatchExactly)
{
    EXPECT_EQ(TerminalToolInput::mouseButton("middle"), TerminalToolMouseButton::middle);
    EXPECT_EQ(TerminalToolInput::mouseButton("right"), TerminalToolMouseButton::right);
    // Unlike key names, button names are neither trimmed nor folded to lower case.
    EXPECT_EQ(TerminalToolInput::mouseButton("Middle"), std::nullopt);
    EXPECT_EQ(TerminalToolInput::mouseButton(" left"), std::nullopt);
}

} // namespace
} // namespace corvane

namespace corvane {
namespace {

TEST(ToolStateWriteThrottle, HoldsBackRepeatsAndEarlyWritesUnlessForced)
{
    TerminalToolStateWriteThrottle throttle;
    const Date start = Date::fromUnixSeconds(1000);
    // The first write passes because nothing has been recorded yet. The arguments are the
    // signature of the content, the force flag and the current time.
    EXPECT_TRUE(throttle.shouldWrite(1, false, start));
    EXPECT_FALSE(throttle.shouldWrite(1, false, start.addingSeconds(10))) << "same signature";
    EXPECT_FALSE(throttle.shouldWrite(2, false, start.addingSeconds(0.5))) << "too soon";
    // One second is still too early, while two seconds pass further down, so the default interval
    // lies between them.
    EXPECT_FALSE(throttle.shouldWrite(3, false, start.addingSeconds(1.0)));
    // Signatures 2 and 3 were refused and must not be stored. If they were, the later write with
    // signature 3 would be taken for a repeat and that change would be lost.
    EXPECT_EQ(throttle.lastWrittenSignature, 1) << "a refusal records nothing";
    EXPECT_EQ(throttle.lastWriteDate, start);
    EXPECT_TRUE(throttle.shouldWrite(3, false, start.addingSeconds(2.0)));
    // Force overrides both rules at once: the signature is unchanged and just 0.1 seconds have
    // passed.
    EXPECT_TRUE(throttle.shouldWrite(3, true, start.addingSeconds(2.1))) << "forced";
    // The signature differs from the last one written, so time is what holds it back: the forced
    // write at 2.1 restarted the interval, and 0.9 seconds is too short.
    EXPECT_FALSE(throttle.shouldWrite(1, false, start.addingSeconds(3.0)));
    EXPECT_EQ(TerminalToolStateWriteThrottle(5.0).minimumInterval, 5.0);

    // A command that starts or ends is written at once, however soon; the stream stays held back.
    TerminalToolStateWriteThrottle commands;
    // The longer form adds a second number that changes when a command starts or ends. If it
    // differs from the last one written, the interval is skipped.
    EXPECT_TRUE(commands.shouldWrite(1, 10, false, start));
    EXPECT_FALSE(commands.shouldWrite(2, 10, false, start.addingSeconds(0.3))) << "output only";
    EXPECT_TRUE(commands.shouldWrite(2, 11, false, start.addingSeconds(0.4))) << "a command started";
    EXPECT_EQ(commands.lastWrittenBoundaries, 11);
    // The write at 0.4 stored boundary 11, so new output with the same number must wait again.
    EXPECT_FALSE(commands.shouldWrite(3, 11, false, start.addingSeconds(0.7)));
    EXPECT_TRUE(commands.shouldWrite(3, 12, false, start.addingSeconds(0.8))) << "it ended";
    // More than four seconds have passed, but signature and boundary are both unchanged, so there
    // is nothing to write.
    EXPECT_FALSE(commands.shouldWrite(3, 12, false, start.addingSeconds(5))) << "nothing new";
}

} // namespace
} // namespace corvane
