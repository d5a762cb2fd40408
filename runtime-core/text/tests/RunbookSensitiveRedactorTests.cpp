#include "runtime-core/text/RunbookSensitiveRedactor.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace corvane;

namespace {

struct Case {
    std::string in;
    std::string out;
};

void expectRedactions(const std::vector<Case>& table)
{
    for (const auto& [in, out] : table) {
        EXPECT_EQ(RunbookSensitiveRedactor::redact(in), out) << in;
        EXPECT_EQ(RunbookSensitiveRedactor::containsSensitiveData(in), in != out) << in;
        // Idempotent: what comes out holds nothing more to redact.
        EXPECT_EQ(RunbookSensitiveRedactor::redact(out), out) << out;
    }
}

std::string repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

} // namespace

TEST(RunbookSensitiveRedactor, emptyBlankAndPlainTextsStayAsTheyAre)
{
    expectRedactions({
        {"", ""},
        {" \n\t ", " \n\t "},
        {"git status --short", "git status --short"},
        {"tokens: 42 used", "tokens: 42 used"}, // "tokens" has no boundary after "token"
        {"[REDACTED]", "[REDACTED]"},
    });
    EXPECT_FALSE(RunbookSensitiveRedactor::containsSensitiveData(""));
}

TEST(RunbookSensitiveRedactor, privateKeyBlocksBecomeOneMarkerEach)
{
    const std::string key =
        "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXk\nAAAA\n-----END OPENSSH PRIVATE KEY-----";
    const std::string rsa = "-----BEGIN RSA PRIVATE KEY-----\nMIIE\n-----END RSA PRIVATE KEY-----";
    const std::string cert = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----";
    const std::string pub = "-----BEGIN PUBLIC KEY-----\nMIIB\n-----END PUBLIC KEY-----";
    expectRedactions({
        {"cat id\n" + key + "\n$ ", "cat id\n[REDACTED]\n$ "},
        {key + "\nbetween\n" + rsa, "[REDACTED]\nbetween\n[REDACTED]"},
        {cert, cert},
        {pub, pub},
        {"-----begin private key-----\nx\n-----end private key-----",
         "-----begin private key-----\nx\n-----end private key-----"},
    });
}

TEST(RunbookSensitiveRedactor, headersKeyValuesOptionsAndUrlPasswordsKeepTheirFrame)
{
    expectRedactions({
        {"curl -H 'Authorization: Bearer abc.DEF-123'", "curl -H 'Authorization: Bearer [REDACTED]'"},
        {"authorization:BEARER   abc", "authorization:BEARER   [REDACTED]"},
        {"export PASSWORD=hunter2", "export PASSWORD=[REDACTED]"},
        {"password: 'hunter2'", "password: [REDACTED]"},
        {"secret=\"two words\" rest", "secret=[REDACTED] words\" rest"},
        {"api_key=abc api-key: abc apikey=abc", "api_key=[REDACTED] api-key: [REDACTED] apikey=[REDACTED]"},
        {"MY_token=abc", "MY_token=abc"}, // no word boundary before the key word
        {"--password hunter2", "--password [REDACTED]"},
        {"login --token=abc --user me", "login --token=[REDACTED] --user me"},
        {"git clone https://al:s3cr3t@example.com/r.git", "git clone https://al:[REDACTED]@example.com/r.git"},
        {"git clone https://al@example.com/r.git", "git clone https://al@example.com/r.git"},
    });
}

TEST(RunbookSensitiveRedactor, serviceKeyFormatsAreCaseSensitiveExceptSlack)
{
    const std::string a16 = "ABCDEFGHIJKLMNOP";
    expectRedactions({
        {"AKIA" + a16, "[REDACTED]"},
        {"ASIA" + a16, "[REDACTED]"},
        {"AKIA" + a16.substr(0, 15), "AKIA" + a16.substr(0, 15)},
        {"AKIA" + a16 + "Q", "AKIA" + a16 + "Q"},
        {"akia" + a16, "akia" + a16},
        {"ghp_" + repeat('a', 36), "[REDACTED]"},
        {"GHP_" + repeat('a', 36), "GHP_" + repeat('a', 36)},
        {"github_pat_" + repeat('b', 40), "[REDACTED]"},
        {"sk-proj-" + repeat('c', 30), "[REDACTED]"},
        {"sk_live_" + repeat('d', 24) + " rk_test_" + repeat('e', 16), "[REDACTED] [REDACTED]"},
        {"AIza" + repeat('f', 35), "[REDACTED]"},
        {"npm_" + repeat('g', 36), "[REDACTED]"},
        {"xoxb-1234-" + repeat('h', 20), "[REDACTED]"},
        {"XOXP-1234-" + repeat('h', 20), "[REDACTED]"},
        {"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.c2lnbmF0dXJlMTIz", "[REDACTED]"},
    });
}

TEST(RunbookSensitiveRedactor, lookAlikesOfSecretsSurvive)
{
    const std::vector<std::string> survivors{
        "commit 3f2a9c1e8b7d6a5f4e3d2c1b0a9f8e7d6c5b4a39",
        "id 123e4567-e89b-12d3-a456-426614174000",
        "psql --password-file /etc/pg.pass",
        "passwords=3 tokens=12",
        "echo password; echo token",
        "curl http://localhost:8080/health",
        "ssh deploy@example.com",
        "XAKIAABCDEFGHIJKLMNOP",
        "sk-short ghp_short npm_" + repeat('a', 35),
        "eyJhbGc.eyJzdWI.c2ln",
        "Authorization: Basic",
        "-----BEGIN PGP PUBLIC KEY BLOCK-----\nmQIN\n-----END PGP PUBLIC KEY BLOCK-----",
    };
    for (const auto& text : survivors) {
        EXPECT_EQ(RunbookSensitiveRedactor::redact(text), text);
        EXPECT_FALSE(RunbookSensitiveRedactor::containsSensitiveData(text)) << text;
    }
}

TEST(RunbookSensitiveRedactor, earlierRulesWinOverLaterOnes)
{
    // The key-value rule takes the token first; the GitHub rule then finds nothing.
    EXPECT_EQ(RunbookSensitiveRedactor::redact("token=ghp_" + repeat('a', 36)), "token=[REDACTED]");
}

TEST(RunbookSensitiveRedactor, keepsNonAsciiTextAroundMatches)
{
    EXPECT_EQ(RunbookSensitiveRedactor::redact("ключ password=тайна ✓"), "ключ password=[REDACTED] ✓");
}

TEST(RunbookSensitiveRedactor, longAndCraftedTextsFinish)
{
    // Scheme-like runs with a boundary at every second character would make the URL rule quadratic.
    std::string crafted;
    for (int i = 0; i < 200000; ++i)
        crafted += "a.";
    crafted += "://x password=x";
    const auto out = RunbookSensitiveRedactor::redact(crafted);
    EXPECT_TRUE(out.starts_with("a.a.") && out.ends_with("[REDACTED]")) << out.substr(0, 80);
    EXPECT_EQ(out.find("password=x"), std::string::npos);

    // Ordinary output of a MiB is searched to its end by every rule.
    std::string output;
    for (int i = 0; i < 20000; ++i)
        output += "line " + std::to_string(i) + " of https://example.com/ordinary build output\n";
    output += "export AWS=AKIAABCDEFGHIJKLMNOP\n";
    const auto redacted = RunbookSensitiveRedactor::redact(output);
    EXPECT_TRUE(redacted.ends_with("build output\nexport AWS=[REDACTED]\n"));
    const std::string blanks(300000, ' ');
    std::string url = blanks;
    url += "https://al:secret@host/";
    std::string expected = blanks;
    expected += "https://al:[REDACTED]@host/";
    EXPECT_EQ(RunbookSensitiveRedactor::redact(url), expected);
}

TEST(RunbookSensitiveRedactor, aSearchThatRunsOutOfTimeWithholdsTheRestOfTheText)
{
    // Key headers without an end marker: each one sends the key rule's search to the end of the
    // text, which it cannot finish in its time. A whole key block comes first.
    std::string run;
    for (int i = 0; i < 5000; ++i)
        run += "-----BEGIN PRIVATE KEY-----\n";
    const std::string secrets = "password=hunter2 AKIAABCDEFGHIJKLMNOP\n";
    const std::string block = "-----BEGIN PRIVATE KEY-----\nMIIE\n-----END PRIVATE KEY-----";
    // What comes before the run, and how it reads redacted: the text the search got through stays.
    const std::vector<std::pair<std::string, std::string>> heads{{block + "\nkept\n", "[REDACTED]\nkept\n"},
                                                                 {"echo start\n", "echo start\n"}};
    for (const auto& [head, kept] : heads) {
        const auto out = RunbookSensitiveRedactor::redact(head + run + secrets);
        EXPECT_TRUE(out.starts_with(kept)) << out.substr(0, 80);
        EXPECT_TRUE(out.ends_with("\n[REDACTED]")) << out.substr(out.size() - 80);
        EXPECT_LT(out.size(), head.size() + run.size()) << "part of the run was withheld with the secrets";
        EXPECT_EQ(out.find("hunter2"), std::string::npos);
        EXPECT_EQ(out.find("AKIA"), std::string::npos);
        EXPECT_TRUE(RunbookSensitiveRedactor::containsSensitiveData(head + run));
    }
}

TEST(RunbookSensitiveRedactor, firstUseFromSeveralThreadsIsSafe)
{
    std::vector<std::thread> threads;
    std::vector<std::string> results(8);
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&results, i] { results[i] = RunbookSensitiveRedactor::redact("pwd=abc"); });
    for (auto& t : threads)
        t.join();
    for (const auto& r : results)
        EXPECT_EQ(r, "pwd=[REDACTED]");
}
