// The SSH profile editor's texts: a profile survives open-and-save unchanged (favourite mark,
// history, IPv6 jump hosts and tags with spaces included), and the texts a user types are read
// as the editor's help describes.

#include "app/features/ssh/SSHProfileEditorForm.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Jump hosts and forwards get fresh ids when read back.
SSHConnectionProfile withoutListIDs(SSHConnectionProfile p)
{
    // Giving both sides the same default id lets whole profiles be compared, so a newly added
    // field is covered too. The profile is taken by value, so the caller's copy keeps its ids.
    for (auto& j : p.jumpHosts)
        j.id = Uuid();
    for (auto& f : p.portForwards)
        f.id = Uuid();
    return p;
}

// The user comes before the host, as in user@host. SSHJumpHost itself is filled by member name to
// avoid mixing up the two.
SSHJumpHost jump(std::string name, std::string user, std::string host, std::int64_t port,
                 std::vector<std::string> identities = {})
{
    SSHJumpHost j;
    j.name = std::move(name);
    j.user = std::move(user);
    j.host = std::move(host);
    j.port = port;
    j.identityFiles = std::move(identities);
    return j;
}

// Three shapes: one with little more than an address, one with nearly every field moved off its
// default, and one with an IPv6 address and a tag containing spaces.
std::vector<SSHConnectionProfile> shapes()
{
    std::vector<SSHConnectionProfile> out;
    out.emplace_back(); // a new host
    out.back().host = "web1";

    SSHConnectionProfile full;
    full.name = "Build box";
    full.host = "build.example.org";
    full.user = "ci";
    full.port = 2222;
    full.groupName = "Lab hosts";
    full.tags = {"blue team", "db", "Prod"};
    full.identityFiles = {"~/.ssh/id_a", "~/.ssh/id b"};
    // The four cover a name and a user, each present or absent, with and without keys. The IPv6
    // addresses matter because their colons must not be mistaken for the one before the port.
    full.jumpHosts = {jump("bastion", "ops", "gw.example", 2200, {"~/.ssh/id_gw", "~/.ssh/other"}),
                      jump("", "", "10.0.0.5", 22), jump("v6", "alice", "fe80::1", 22),
                      jump("", "bob", "2001:db8::7", 2022, {"k"})};
    SSHPortForward local;
    local.kind = SSHPortForwardKind::local;
    local.bindPort = 8080;
    local.destinationHost = "db";
    local.destinationPort = 5432;
    SSHPortForward dynamic;
    dynamic.kind = SSHPortForwardKind::dynamic;
    dynamic.bindHost = "127.0.0.1";
    dynamic.bindPort = 1080;
    SSHPortForward remote;
    remote.kind = SSHPortForwardKind::remote;
    remote.bindPort = 9000;
    // The destination has colons of its own, so reading "host:port" back must not cut at the first
    // one.
    remote.destinationHost = "::1";
    remote.destinationPort = 9001;
    full.portForwards = {local, dynamic, remote};
    full.extraOptions = {"Compression yes", "ServerAliveCountMax 4"};
    full.startupCommands = {"cd /srv && ls", "echo 'hi there'"};
    // Switched-off options still carry unusual numbers, which have to survive saving so that they
    // are there when the option is turned on again.
    full.keepAliveEnabled = false;
    full.keepAliveIntervalSeconds = 45;
    full.keepAliveCountMax = 2;
    full.connectionReuseEnabled = false;
    full.connectionReusePersistMinutes = 1;
    full.automaticReconnectEnabled = false;
    full.automaticReconnectAttempts = 7;
    full.automaticReconnectDelaySeconds = 11;
    full.remoteShellIntegrationEnabled = false;
    full.environment = TerminalEnvironmentKind::production;
    full.safetyPolicy = SSHSafetyConfirmationPolicy::disableConfirmations;
    full.isFavorite = true;
    // Neither the date nor the count is something a user types; the form has to carry both from
    // from() through to makeProfile().
    full.lastConnectedAt = Date::fromUnixSeconds(1'700'000'000);
    full.connectionOpenCount = 42;
    out.push_back(full);

    SSHConnectionProfile local6;
    local6.host = "fe80::2";
    local6.environment = TerminalEnvironmentKind::local;
    local6.tags = {"a b c"};
    out.push_back(local6);
    return out;
}

TEST(SSHProfileEditorForm, openAndSaveLeavesEveryProfileShapeUnchanged)
{
    for (const auto& stored : shapes()) {
        // What the store keeps of it: its normalised form.
        const auto saved = SSHProfileEditorForm::from(stored).makeProfile().normalized();
        // The stored side is normalised too, since otherwise a mere clean-up would look like a
        // loss. Comparing the JSON text shows the differing field when it fails.
        EXPECT_EQ(withoutListIDs(saved).toJson().dump(), withoutListIDs(stored.normalized()).toJson().dump());
        // A second round changes nothing either.
        EXPECT_EQ(withoutListIDs(SSHProfileEditorForm::from(saved).makeProfile().normalized()), withoutListIDs(saved));
    }
}

TEST(SSHProfileEditorForm, jumpLinesAreReadAsTheHelpSays)
{
    // An empty expected value means that the line is rejected.
    struct Case {
        std::string line;
        std::optional<SSHJumpHost> expected;
    };
    // With one bar the line is target and keys, with two or more it is name, target and keys. So
    // "bastion|" is a host without keys, "|gw" has no target and is rejected, and in "n|d|id1|id2"
    // the third bar belongs to the key. Keys are split at commas and not trimmed: "a, b" gives "a"
    // and " b".
    const std::vector<Case> cases{
        {"gw", jump("", "", "gw", 22)},
        {"ops@gw:2222", jump("", "ops", "gw", 2222)},
        {"bastion|ops@gw:2222|a,b", jump("bastion", "ops", "gw", 2222, {"a", "b"})},
        {"ops@gw:2222|a, b", jump("", "ops", "gw", 2222, {"a", " b"})},
        {"bastion|", jump("", "", "bastion", 22)},
        {"|gw", std::nullopt},
        {"alice@", jump("", "", "alice", 22)},
        {"ops@gw:x", jump("", "ops", "gw", 22)},
        {"ops@:2222", jump("", "ops", "2222", 22)},
        {"n|d|id1|id2", jump("n", "", "d", 22, {"id1|id2"})},
        {"ops@[fe80::1]:2022", jump("", "ops", "fe80::1", 2022)},
        {"@[2001:db8::1]:22|k", jump("", "", "2001:db8::1", 22, {"k"})},
    };
    // Within the target a port that is no number falls back to 22, as in "ops@gw:x". "alice@" has
    // nothing after the sign, so alice becomes the host. In "ops@:2222" the part before the colon
    // is empty and 2222 is taken as the host. Brackets set an IPv6 address apart from its port.
    for (const auto& c : cases) {
        auto got = SSHProfileEditorForm::parseJumpHostLine(c.line);
        // A parsed jump host has a fresh id, so it takes over the expected one before the
        // comparison.
        if (got)
            got->id = c.expected ? c.expected->id : Uuid();
        EXPECT_EQ(got, c.expected) << c.line;
    }
    EXPECT_EQ(SSHProfileEditorForm::jumpLine(jump("v6", "ops", "fe80::1", 22, {"a", "b"})), "v6|ops@[fe80::1]:22|a,b");
    // The "@" and the closing bar are written even with no user and no keys, so the line reads
    // back as a target and an empty key list.
    EXPECT_EQ(SSHProfileEditorForm::jumpLine(jump("", "", "10.0.0.5", 22)), "@10.0.0.5:22|");
}

TEST(SSHProfileEditorForm, numbersTagsAndListsFallBackOrNormaliseAsDescribed)
{
    struct Number {
        std::string text;
        std::int64_t port;
    };
    // The whole text must be one integer once outer spaces are removed; "22.5", "1 2" and a number
    // too large for 64 bits all fall back to 22. -1 and 0 are integers, so makeProfile() passes
    // them on unchanged.
    for (const auto& [text, port] : std::vector<Number>{{"", 22},
                                                        {"ssh", 22},
                                                        {"22.5", 22},
                                                        {"+2222", 2222},
                                                        {"-1", -1},
                                                        {"0", 0},
                                                        {" 2200 ", 2200},
                                                        {"+", 22},
                                                        {"1 2", 22},
                                                        {"99999999999999999999", 22}}) {
        SSHProfileEditorForm form;
        form.portText = text;
        EXPECT_EQ(form.makeProfile().port, port) << text;
    }

    SSHProfileEditorForm form;
    form.keepAliveEnabled = false;
    form.keepAliveIntervalText = "abc";
    // Lines are trimmed and empty ones dropped, but order and repeats stay: id_a appears twice in
    // the result.
    form.identityText = "~/.ssh/id_a\n\n  ~/.ssh/id_b  \n~/.ssh/id_a";
    // Tabs, line breaks and the three escaped bytes separate tags just as a comma does, while a
    // space does not. A leading "#" is removed. Of tags equal but for case the first spelling
    // stays, so "Prod" wins over "prod" and "DB" over "db"; the result is sorted without regard to
    // case.
    form.tagsText = "#Prod, web\xEF\xBC\x8Cprod,DB\tdb\nblue team";
    // Three of five lines survive. Case and spaces around the bars do not matter, and the repeated
    // local forward is kept. "local|8080" lacks its destination and "tunnel" is no known kind, so
    // both are dropped; a dynamic forward needs no destination.
    form.portForwardText = "local|8080|db:5432\nLOCAL | 8080 | db:5432\ndynamic|1080\nlocal|8080\ntunnel|1|2";
    const auto p = form.makeProfile();
    EXPECT_EQ(p.keepAliveIntervalSeconds, 30);
    EXPECT_EQ(p.identityFiles, (std::vector<std::string>{"~/.ssh/id_a", "~/.ssh/id_b", "~/.ssh/id_a"}));
    EXPECT_EQ(p.tags, (std::vector<std::string>{"blue team", "DB", "Prod", "web"}));
    ASSERT_EQ(p.portForwards.size(), 3u);
    EXPECT_EQ(p.portForwards[2].kind, SSHPortForwardKind::dynamic);

    EXPECT_FALSE(form.canSave());
    form.host = "  \n";
    EXPECT_FALSE(form.canSave());
    form.host = " web1 ";
    EXPECT_TRUE(form.canSave());
    // makeProfile() leaves the spaces around the address; trimming is left to normalized().
    EXPECT_EQ(form.makeProfile().host, " web1 ");
}

// A number the profile would keep otherwise than typed is said in the editor, with the value it
// is saved as; one inside its range, one that is no number, or one of a switched-off option is not.
TEST(SSHProfileEditorForm, aNumberOutsideItsRangeIsNotedWithTheValueItIsSavedAs)
{
    using F = SSHProfileEditorForm;
    // Each row names a text field through a member pointer, and an empty savedAs means no note is
    // expected. For the interval, "2" is raised to 5 and "9000" lowered to 3600, while "5" sits on
    // the limit and passes without a note.
    const struct {
        std::string F::*member;
        std::string text;
        std::optional<std::int64_t> savedAs;
    } cases[] = {
        {&F::keepAliveIntervalText, "2", 5},
        {&F::keepAliveIntervalText, "5", std::nullopt},
        {&F::keepAliveIntervalText, "9000", 3600},
        {&F::keepAliveIntervalText, "abc", std::nullopt},
        {&F::keepAliveCountText, "0", 1},
        {&F::connectionReusePersistText, "2000", 1440},
        {&F::automaticReconnectAttemptsText, "-1", 0},
        {&F::automaticReconnectAttemptsText, "20", std::nullopt},
        {&F::automaticReconnectDelayText, "500", 120},
    };
    for (const auto& c : cases) {
        F form;
        form.host = "h";
        // Member access binds tighter than ".*", so this reads as form.*(c.member).
        form.*c.member = c.text;
        const auto note = form.limitNote(c.member);
        // Must stop the test on a mismatch, because savedAs is dereferenced below whenever there
        // is a note.
        ASSERT_EQ(note.has_value(), c.savedAs.has_value()) << c.text << ": " << note.value_or("");
        if (!note)
            continue;
        // The space in front keeps 5 from being found as the tail of a longer number such as 15.
        EXPECT_NE(note->find(" " + std::to_string(*c.savedAs)), std::string::npos) << *note;
        // What the note says is what the store keeps.
        EXPECT_EQ(F::from(form.makeProfile().normalized()).*c.member, std::to_string(*c.savedAs)) << *note;
    }
    F off;
    // The same "2" gets a note in the table above; only the switched-off option silences it.
    off.keepAliveEnabled = false;
    off.keepAliveIntervalText = "2";
    EXPECT_EQ(off.limitNote(&F::keepAliveIntervalText), std::nullopt);
    EXPECT_EQ(off.limitNote(&F::name), std::nullopt);
}

TEST(SSHProfileEditorForm, productionAsksForConfirmationOnlyWhenThePolicyIsInherited)
{
    // environmentChanged() has to be called after the environment is set, since it reads the new
    // value. Going on to staging does not take the stricter policy back.
    SSHProfileEditorForm form;
    form.environment = TerminalEnvironmentKind::production;
    form.environmentChanged();
    EXPECT_EQ(form.safetyPolicy, SSHSafetyConfirmationPolicy::forceConfirm);
    form.environment = TerminalEnvironmentKind::staging;
    form.environmentChanged();
    EXPECT_EQ(form.safetyPolicy, SSHSafetyConfirmationPolicy::forceConfirm);

    // Once the user has picked a policy, choosing production leaves it alone.
    form.safetyPolicy = SSHSafetyConfirmationPolicy::disableConfirmations;
    form.environment = TerminalEnvironmentKind::production;
    form.environmentChanged();
    EXPECT_EQ(form.safetyPolicy, SSHSafetyConfirmationPolicy::disableConfirmations);
}

} // namespace
