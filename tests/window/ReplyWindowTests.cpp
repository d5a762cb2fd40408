// The terminal's own answers in the real window: a program's query reaches the daemon as a
// reply and its answer comes back to the program, also while an agent holds the tab; answers
// of every kind keep the order they were made in, and long ones arrive whole.

#include "tests/runtime/RuntimeTestClient.h"
#include "tests/window/WindowTestSupport.h"

#include "common/Crypto.h"

#include <filesystem>
#include <regex>

using namespace corvane::testing;

namespace {

// The daemon's root below the test's home: the folder that holds its socket.
std::optional<std::filesystem::path> daemonRoot(const std::filesystem::path& home)
{
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(
             home, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        if (it->path().filename() == "runtime.sock")
            return it->path().parent_path();
    return std::nullopt;
}

// The tab's lease taken and let go at the daemon, as an agent's tool does: each request on a
// connection of its own, as the application's requests go.
class AgentLease {
public:
    explicit AgentLease(const std::filesystem::path& root) : root_(root) {}

    nlohmann::json request(const std::string& action, const nlohmann::json& fields) const
    {
        corvane::e2e::Connection agent((root_ / "runtime.sock").string(),
                                       corvane::e2e::readFile((root_ / "ui-capability").string()));
        return agent.request(action, fields);
    }

    // The only session's state answered to `action`, or null.
    nlohmann::json change(const std::string& action, const nlohmann::json& session) const
    {
        const auto answer = request(action, {{"sessionID", session["id"]},
                                             {"generation", session["generation"]},
                                             {"controlEpoch", session["controlEpoch"]},
                                             {"owner", "window-test-agent"}});
        EXPECT_EQ(answer["ok"], true) << answer.dump();
        return answer.value("session", nlohmann::json());
    }

    nlohmann::json onlySession() const
    {
        const auto list = request("list", nlohmann::json::object());
        EXPECT_TRUE(list.is_object() && list.contains("sessions") && list["sessions"].size() == 1) << list.dump();
        return list.is_object() && list.contains("sessions") && !list["sessions"].empty() ? list["sessions"][0]
                                                                                          : nlohmann::json();
    }

private:
    std::filesystem::path root_;
};

// The program in the tab. In raw mode it sends each query of the cases followed at once by a
// primary device attributes request, round after round, and writes what came back between two
// such answers; then it reads long clipboards, and runs the rounds again once an agent holds
// the tab. Each line of a verdicts file: "ok" or "bad", the case, the round, what arrived.
const std::string orderProbe = std::string(ttyProbePrelude) + R"PY(
import base64, hashlib, json, re, select

cases = json.load(open(os.path.join(folder, 'cases.json')))
DA1 = b'\x1b[c'
DA1_ANSWER = rb'\x1b\[\?[0-9;]*c'
pending = b''

def write(data):
    os.write(fd, data)

def read_until(done, seconds=10):
    global pending
    deadline = time.time() + seconds
    while time.time() < deadline:
        cut = done(pending)
        if cut is not None:
            got, pending = pending[:cut], pending[cut:]
            return got
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            pending += os.read(fd, 65536)
    got, pending = pending, b''
    return got

def through(pattern):
    expression = re.compile(pattern, re.S)
    def done(got):
        m = expression.search(got)
        return m.end() if m else None
    return done

def shown(data):
    return ''.join(chr(c) if 32 <= c < 127 else '\\x%02x' % c for c in data)

def starting(pattern):
    expression = re.compile(pattern, re.S)
    def done(got):
        m = expression.match(got)
        return m.end() if m else None
    return done

def rounds(name, leased):
    # What arrives for a case is read until it is all that was wanted; anything else (an
    # answer late or missing) shows as what arrived when the wait ends.
    da1 = DA1_ANSWER.decode()
    with open(os.path.join(folder, name + '.part'), 'w') as out:
        for n in range(20):
            for case in cases:
                query = case['query'].replace('ROUND', str(n)).encode()
                answer = '(?:' + case['answer'] + ')'
                if not (case['allowed'] or not leased):
                    wanted = da1
                elif case['async']:
                    # made once the read is done, after the attributes answer
                    wanted = '(?:' + da1 + answer + '|' + answer + da1 + ')'
                else:
                    wanted = answer + da1
                write(query + DA1)
                got = read_until(starting(wanted.encode()))
                verdict = 'ok' if re.fullmatch(wanted.encode(), got, re.S) else 'bad'
                out.write('%s %s %d %s\n' % (verdict, case['name'], n, shown(got)))
                out.flush()
        # Nothing late: one more request finds nothing before its answer.
        write(DA1)
        got = read_until(starting(DA1_ANSWER))
        out.write('%s %s %d %s\n' % ('ok' if re.fullmatch(DA1_ANSWER, got) else 'bad', 'last', 0, shown(got)))
    os.rename(os.path.join(folder, name + '.part'), os.path.join(folder, name))

def clipboard_reads(name):
    # OSC 52, then OSC 5522 (its data in pieces, each in base64 of its own)
    write(b'\x1b]52;c;?\x1b\\')
    got = read_until(through(rb'\x1b\]52;c;[A-Za-z0-9+/=]*\x1b\\'), 120)
    m = re.fullmatch(rb'\x1b\]52;c;([A-Za-z0-9+/=]*)\x1b\\', got)
    data52 = base64.b64decode(m.group(1)) if m else b''
    write(b'\x1b]5522;type=read:id=long;' + base64.b64encode(b'text/plain') + b'\x1b\\')
    got = read_until(through(rb'\x1b\]5522;type=read:status=(?:DONE|E[A-Z]+):id=long\x1b\\'), 120)
    pieces = re.findall(rb'\x1b\]5522;type=read:status=DATA[^;\x1b]*;([A-Za-z0-9+/=]*)\x1b\\', got)
    data5522 = b''.join(base64.b64decode(p) for p in pieces)
    mark(name, ('%d %s %d %s' % (len(data52), hashlib.sha256(data52).hexdigest(),
                                  len(data5522), hashlib.sha256(data5522).hexdigest())).encode())

try:
    # The window asks about the first reads; once allowed for the tab, later ones go unasked.
    write(b'\x1b]52;c;?\x1b\\')
    read_until(through(rb'\x1b\]52;c;[^\x1b]*\x1b\\'), 120)
    write(b'\x1b]5522;type=read:id=first;' + base64.b64encode(b'text/plain') + b'\x1b\\')
    read_until(through(rb'status=DONE:id=first\x1b\\'), 120)
    mark('granted')
    rounds('free', False)
    for size in ('100k', '1m'):
        wait_for('clipboard-' + size)
        clipboard_reads('read-' + size)
    wait_for('leased')
    rounds('leased-rounds', True)
finally:
    termios.tcsetattr(fd, termios.TCSANOW, saved)
    mark('done')
)PY";

struct AnswerCase {
    const char* name;
    std::string query;  // "ROUND" stands for the round's number
    const char* answer; // a Python regular expression over the bytes
    bool allowed;       // the reply policy lets it through an agent's lease
    bool async;         // answered from the clipboard protocol's own queue, after the next one
};

const std::vector<AnswerCase>& answerCases()
{
    static const std::vector<AnswerCase> cases = {
        {"DA1", "\x1b[c", R"(\x1b\[\?[0-9;]*c)", true, false},
        {"DA2", "\x1b[>c", R"(\x1b\[>[0-9;]*c)", true, false},
        {"DSR", "\x1b[5n", R"(\x1b\[0n)", true, false},
        {"CPR", "\x1b[6n", R"(\x1b\[[0-9]+;[0-9]+R)", true, false},
        {"DECXCPR", "\x1b[?6n", R"(\x1b\[\?[0-9]+;[0-9]+(?:;[0-9]+)?R)", true, false},
        {"DECRQM", "\x1b[?2004$p", R"(\x1b\[\?2004;[0-4]\$y)", false, false},
        {"DECRQM-5522", "\x1b[?5522$p", R"(\x1b\[\?5522;[0-4]\$y)", false, false},
        {"DECRQSS", "\x1bP$qm\x1b\\", R"(\x1bP[01]\$r[0-9;]*m\x1b\\)", false, false},
        {"XTGETTCAP", "\x1bP+q544e\x1b\\", R"(\x1bP[01]\+r[0-9A-Fa-f=]*\x1b\\)", false, false},
        {"XTVERSION", "\x1b[>q", R"(\x1bP>\|[^\x1b]*\x1b\\)", false, false},
        {"OSC4", "\x1b]4;1;?\x1b\\", R"(\x1b\]4;1;rgb:[0-9a-fA-F/]+(?:\x07|\x1b\\))", false, false},
        {"OSC10", "\x1b]10;?\x1b\\", R"(\x1b\]10;rgb:[0-9a-f]{1,4}/[0-9a-f]{1,4}/[0-9a-f]{1,4}(?:\x07|\x1b\\))", true,
         false},
        {"OSC11", "\x1b]11;?\x1b\\", R"(\x1b\]11;rgb:[0-9a-f]{1,4}/[0-9a-f]{1,4}/[0-9a-f]{1,4}(?:\x07|\x1b\\))", true,
         false},
        {"OSC12", "\x1b]12;?\x1b\\", R"(\x1b\]12;rgb:[0-9a-f]{1,4}/[0-9a-f]{1,4}/[0-9a-f]{1,4}(?:\x07|\x1b\\))", true,
         false},
        {"kitty-keyboard", "\x1b[?u", R"(\x1b\[\?[0-9]+u)", false, false},
        {"kitty-graphics-ok", "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\", R"(\x1b_Gi=31;OK\x1b\\)", true, false},
        {"kitty-graphics-error", "\x1b_Ga=p,i=99\x1b\\", R"(\x1b_Gi=99;ENOENT[^\x1b]*\x1b\\)", false, false},
        {"OSC52-read", "\x1b]52;c;?\x1b\\", R"(\x1b\]52;c;[A-Za-z0-9+/=]+\x1b\\)", false, false},
        {"OSC5522-read", "\x1b]5522;type=read:id=rROUND;dGV4dC9wbGFpbg==\x1b\\",
         R"((?:\x1b\]5522;type=read:status=(?:OK|DATA)[^\x1b]*\x1b\\)+\x1b\]5522;type=read:status=DONE:id=r[0-9]+\x1b\\)",
         false, true},
        {"window-size-chars", "\x1b[18t", R"(\x1b\[8;[0-9]+;[0-9]+t)", true, false},
        {"window-size-pixels", "\x1b[14t", R"(\x1b\[4;[0-9]+;[0-9]+t)", true, false},
        {"cell-size", "\x1b[16t", R"(\x1b\[6;[0-9]+;[0-9]+t)", true, false},
    };
    return cases;
}

// The lines of a verdicts file that are not "ok".
std::string badVerdicts(const std::string& verdicts)
{
    std::istringstream in(verdicts);
    std::string bad;
    for (std::string line; std::getline(in, line);)
        if (!line.starts_with("ok "))
            bad += line + "\n";
    return bad;
}

} // namespace

TEST_F(WindowTest, aProgramThatAsksWhereTheCursorIsGetsItsAnswer)
{
    startApplication();
    // Row and column of the cursor, as the terminal answers the query the line writes.
    const auto position = ask("cursor", "IFS= read -r -d R -n 32 -t 10 -p $'\\e[6n' pos; echo \"${pos#*[}\"");
    screenshot("cursor-answer");
    EXPECT_TRUE(std::regex_match(position, std::regex("[0-9]+;1"))) << position;
    // Typing goes on as before: the answer left nothing in the line typed next.
    EXPECT_EQ(ask("after", "echo typed-after"), "typed-after");
}

TEST_F(WindowTest, aProgramAsksWhereTheCursorIsWhileAnAgentHoldsItsTabAndGetsItsAnswer)
{
    startApplication();
    EXPECT_EQ(ask("ready", "echo ready"), "ready");

    // The program waits for a sign, then asks; the daemon refuses the user's typing meanwhile.
    const auto go = result("go");
    const auto answer = result("held");
    {
        std::ofstream script(result("held.sh"));
        script << "while [ ! -e " << go.string() << " ]; do sleep 0.05; done\n"
               << "IFS= read -r -d R -n 32 -t 10 -p $'\\e[6n' pos\n"
               << "echo \"${pos#*[}\" > " << answer.string() << ".part && mv " << answer.string() << ".part "
               << answer.string() << "\n";
    }
    command(". " + result("held.sh").string());

    // An agent takes the tab's lease at the daemon, as a tool would.
    const auto root = daemonRoot(home_.root());
    ASSERT_TRUE(root) << "no daemon socket below " << home_.root();
    // Each request on a connection of its own, as the application's requests go.
    const auto request = [&](const std::string& action, const nlohmann::json& fields) {
        corvane::e2e::Connection agent((*root / "runtime.sock").string(),
                                       corvane::e2e::readFile((*root / "ui-capability").string()));
        return agent.request(action, fields);
    };
    const auto list = request("list", nlohmann::json::object());
    ASSERT_TRUE(list.is_object() && list.contains("sessions")) << list.dump();
    ASSERT_EQ(list["sessions"].size(), 1u) << list.dump();
    const auto& session = list["sessions"][0];
    const auto acquired = request("acquireControl", {{"sessionID", session["id"]},
                                                     {"generation", session["generation"]},
                                                     {"controlEpoch", session["controlEpoch"]},
                                                     {"owner", "window-test-agent"}});
    ASSERT_EQ(acquired["ok"], true) << acquired.dump();

    std::ofstream(go.string()) << "go\n";
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(answer); })) << readText(home_.root() / "app.log");
    screenshot("cursor-answer-under-lease");
    const auto position = readText(answer);
    EXPECT_TRUE(std::regex_match(position, std::regex("[0-9]+;1"))) << position;

    const auto& held = acquired["session"];
    const auto released = request("releaseControl", {{"sessionID", held["id"]},
                                                     {"generation", held["generation"]},
                                                     {"controlEpoch", held["controlEpoch"]},
                                                     {"owner", "window-test-agent"}});
    EXPECT_EQ(released["ok"], true) << released.dump();
    // The user's typing reaches the shell again once the agent let go.
    EXPECT_EQ(ask("after", "echo typed-after"), "typed-after");
}

TEST_F(WindowTest, answersOfEveryKindKeepTheirOrderAndLongClipboardAnswersArriveWhole)
{
    if (::access("/usr/bin/xclip", X_OK) != 0)
        GTEST_SKIP() << "xclip is needed (scripts/setup.sh installs it)";
    const auto setClipboard = [&](const std::filesystem::path& file) {
        ASSERT_EQ(std::system(("xclip -i -selection clipboard < '" + file.string() + "'").c_str()), 0);
    };
    std::ofstream(result("clip-small")) << "probe clipboard";
    startApplication();
    setClipboard(result("clip-small"));
    {
        nlohmann::json cases = nlohmann::json::array();
        for (const auto& c : answerCases())
            cases.push_back({{"name", c.name},
                             {"query", c.query},
                             {"answer", c.answer},
                             {"allowed", c.allowed},
                             {"async", c.async}});
        std::ofstream(result("cases.json")) << cases.dump();
        std::ofstream(result("probe.py")) << orderProbe;
    }
    command("python3 " + result("probe.py").string() + " " + results_.string());

    // The first reads ask; allowed for the tab, the rounds' reads ask nothing.
    ASSERT_TRUE(waitUntil(
        [&] {
            if (const auto prompt = windowTitled(results_, "Clipboard Access.*")) {
                (void)runProgram({"xdotool", "windowactivate", "--sync", *prompt});
                key("alt+t");
            }
            return std::filesystem::exists(result("granted"));
        },
        60))
        << readText(home_.root() / "app.log");

    const bool freeDone = waitUntil([&] { return std::filesystem::exists(result("free")); }, 180);
    screenshot("answers-in-order");
    ASSERT_TRUE(freeDone) << readText(result("free.part")) << readText(home_.root() / "app.log");
    screenshot("answers-in-order");
    EXPECT_EQ(badVerdicts(readText(result("free"))), "");

    // Long clipboards, read by both protocols.
    for (const auto& [name, size] : {std::pair<std::string, std::size_t>{"100k", 100000}, {"1m", 1000000}}) {
        std::string text;
        for (std::size_t i = 0; text.size() < size; ++i)
            text += static_cast<char>('!' + (i * 7919) % 94);
        const auto file = result("clip-" + name);
        std::ofstream(file, std::ios::binary) << text;
        setClipboard(file);
        std::ofstream(result("clipboard-" + name)) << "go";
        ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(result("read-" + name)); }, 180))
            << readText(home_.root() / "app.log");
        const auto digest = corvane::sha256(text);
        const std::string one = std::to_string(size) + " " + corvane::toHex(digest.data(), digest.size());
        EXPECT_EQ(readText(result("read-" + name)), one + " " + one) << name;
    }

    // The same rounds while an agent holds the tab: what the reply policy leaves out is
    // refused in its place, the rest arrives in order.
    const auto root = daemonRoot(home_.root());
    ASSERT_TRUE(root) << "no daemon socket below " << home_.root();
    const AgentLease lease(*root);
    const auto held = lease.change("acquireControl", lease.onlySession());
    ASSERT_TRUE(held.is_object());
    std::ofstream(result("leased")) << "go";
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(result("leased-rounds")); }, 180))
        << readText(result("leased-rounds.part")) << readText(home_.root() / "app.log");
    screenshot("answers-in-order-under-lease");
    EXPECT_EQ(badVerdicts(readText(result("leased-rounds"))), "");
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(result("done")); }));
    lease.change("releaseControl", held);
    EXPECT_EQ(ask("after", "echo typed-after"), "typed-after");
}
