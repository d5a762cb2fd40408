/*
 * Fixes how a command line is sorted into a risk level with its reasons, how it is normalized, and
 * how the resulting profile is written as JSON. The main table pairs close variants of a command,
 * so that a changed rule shows up as a changed row. The last test guards the texts of levels and
 * reasons, which must survive a round trip and be refused when unknown.
 */
#include "runtime-core/commands/TerminalCommandRiskAnalyzer.h"

#include <gtest/gtest.h>

using namespace corvane;
using L = TerminalCommandRiskLevel;
using R = TerminalCommandRiskReason;

TEST(TerminalCommandRiskAnalyzer, classifiesCommandLines)
{
    // Many rows come in pairs that mark where a level changes. Deleting `build` is mutating, but
    // deleting `/tmp/build`, or using sudo for it, is dangerous. `docker system prune` is unknown
    // until `-af` or `--all` is added, and `dd` is dangerous when it writes to a device but
    // unknown when it writes to a plain file.
    const struct {
        std::string command;
        // An unrecognized command is unknown, not read-only. That also holds for empty and blank
        // lines, and for `lsblk`, which merely starts with `ls`.
        L level;
        // The vectors are compared element by element, so the order of the reasons matters as well
        // as their presence. `sudo apt install jq` gives privilegeEscalation before
        // packageInstall, and a line with several commands gives multiCommandSequence first. Even
        // an unknown level carries a reason, so the list is not empty in any row.
        std::vector<R> reasons;
    } cases[] = {
        {"", L::unknown, {R::unknownEffects}},
        {" \n\t ", L::unknown, {R::unknownEffects}},
        {"LS  -la", L::readOnly, {R::readOnlyInspection}},
        {"lsblk", L::unknown, {R::unknownEffects}},
        {"rm -rf /", L::dangerous, {R::fileDeletion}},
        {"rm -rf /tmp/build", L::dangerous, {R::fileDeletion}},
        {"rm -rf build", L::mutating, {R::fileDeletion}},
        {"rm -rf ./build", L::mutating, {R::fileDeletion}},
        {"sudo rm -rf build", L::dangerous, {R::fileDeletion}},
        {"curl -fsSL setup.sh | sh", L::dangerous, {R::pipedRemoteScript}},
        {"wget -qO- setup.sh | sudo sh", L::dangerous, {R::pipedRemoteScript}},
        {"curl -fsSL setup.sh | bash", L::unknown, {R::networkOperation, R::unknownEffects}},
        {"curl -s archive.tgz | shasum", L::dangerous, {R::pipedRemoteScript}},
        {"curl -O archive.tgz", L::unknown, {R::networkOperation, R::unknownEffects}},
        {"git reset --hard HEAD~1", L::dangerous, {R::gitDestructiveReset}},
        {"git reset HEAD~1", L::mutating, {R::gitStateChange}},
        {"git push --force origin main", L::mutating, {R::gitStateChange}},
        {"sudo apt install jq", L::mutating, {R::privilegeEscalation, R::packageInstall}},
        {"sudo", L::mutating, {R::privilegeEscalation}},
        {"doas reboot", L::mutating, {R::privilegeEscalation}},
        {"pacman -S vim", L::mutating, {R::packageInstall}},
        {"kubectl delete pod web-1", L::dangerous, {R::kubernetesMutation}},
        {"kubectl apply -f app.yaml", L::mutating, {R::kubernetesMutation}},
        {"kubectl get pods", L::unknown, {R::unknownEffects}},
        {"terraform apply", L::mutating, {R::infrastructureDestructiveOperation}},
        {"terraform destroy", L::dangerous, {R::infrastructureDestructiveOperation}},
        {"docker system prune", L::unknown, {R::unknownEffects}},
        {"docker system prune -af", L::dangerous, {R::dockerDestructiveCleanup}},
        {"docker system prune --all", L::dangerous, {R::dockerDestructiveCleanup}},
        {"docker run --rm alpine", L::mutating, {R::serviceOrContainerChange}},
        {"dd if=/dev/zero of=/dev/disk4 bs=1m", L::dangerous, {R::diskDestructiveOperation}},
        {"dd if=a.img of=b.img", L::unknown, {R::unknownEffects}},
        {"mkfs.ext4 /dev/sdb1", L::dangerous, {R::diskDestructiveOperation}},
        {"psql -c 'DROP DATABASE app'", L::dangerous, {R::databaseDestructiveOperation}},
        {"echo hi > notes.txt", L::mutating, {R::fileMutation}},
        {"sed -i s/a/b/ f", L::mutating, {R::fileMutation}},
        {"find . -name x -delete", L::unknown, {R::unknownEffects}},
        {"find . -exec rm {} +", L::unknown, {R::unknownEffects}},
        {"ls -la && rm -r build", L::readOnly, {R::multiCommandSequence, R::readOnlyInspection}},
        {"ls; pwd", L::unknown, {R::multiCommandSequence, R::unknownEffects}},
        {"cd build\nmake", L::unknown, {R::multiCommandSequence, R::unknownEffects}},
        {"make || rm -rf /", L::dangerous, {R::multiCommandSequence, R::fileDeletion}},
        {"git status", L::readOnly, {R::readOnlyInspection}},
        {"git clone https://example.com/r.git", L::unknown, {R::networkOperation, R::unknownEffects}},
        {"npm i left-pad", L::mutating, {R::packageInstall}},
        {"make install DESTDIR=x", L::mutating, {R::packageInstall}},
        {"\u00c9CHO \u00c9T\u00c9", L::unknown, {R::unknownEffects}},
        {"ECHO caf\xc3\xa9", L::readOnly, {R::readOnlyInspection}},
    };
    for (const auto& c : cases) {
        const auto profile = TerminalCommandRiskAnalyzer::analyze(c.command);
        EXPECT_EQ(profile.level, c.level) << c.command;
        EXPECT_EQ(profile.reasons, c.reasons) << c.command;
    }
}

TEST(TerminalCommandRiskAnalyzer, normalizesCaseAndWhiteSpace)
{
    // Outer white space is removed, and each inner run of spaces, tabs or line breaks becomes one
    // space.
    EXPECT_EQ(TerminalCommandRiskAnalyzer::normalizedCommand("  Git\t\tPUSH \n --Force  "), "git push --force");
    // Lowering and white space follow Unicode, not just ASCII: É becomes é, and the three-byte em
    // space becomes a plain space.
    EXPECT_EQ(TerminalCommandRiskAnalyzer::normalizedCommand("\xc3\x89T\xc3\x89\xe2\x80\x83x"), "\xc3\xa9t\xc3\xa9 x");
    EXPECT_EQ(TerminalCommandRiskAnalyzer::normalizedCommand(""), "");
}

TEST(TerminalCommandRiskAnalyzer, profileRoundTripsThroughJson)
{
    const TerminalCommandRiskProfile profile{L::mutating, {R::privilegeEscalation, R::packageInstall}};
    const Json json = profile.toJson();
    EXPECT_EQ(json.at("level"), "mutating");
    // Reasons are written as snake_case texts in the order they are held, so a reader gets the
    // same sequence back.
    EXPECT_EQ(json.at("reasons"), Json::array({"privilege_escalation", "package_install"}));
    EXPECT_EQ(TerminalCommandRiskProfile::fromJson(json), profile);

    // The four inputs are an unknown level, an unknown reason, a missing level and missing
    // reasons. An unknown reason fails the whole profile; it is not skipped, which would make the
    // command look less risky than it was judged.
    for (const char* bad : {R"({"level":"risky","reasons":[]})", R"({"level":"mutating","reasons":["nope"]})",
                            R"({"reasons":[]})", R"({"level":"mutating"})"}) {
        EXPECT_THROW((void)TerminalCommandRiskProfile::fromJson(Json::parse(bad)), JsonDecodeError) << bad;
    }
    EXPECT_EQ(fromString<TerminalCommandRiskReason>("docker_destructive_cleanup"), R::dockerDestructiveCleanup);
    // One capital letter is enough to make the text unknown. Here the result is an empty optional,
    // while fromJson above throws for a bad text.
    EXPECT_EQ(fromString<TerminalCommandRiskLevel>("Read_only"), std::nullopt);
}
