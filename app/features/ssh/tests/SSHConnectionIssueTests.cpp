/*
 * Follows the client's output from raw text to a decision about reconnecting.
 * SSHConnectionIssueClassifier turns the text into an issue, SSHDisconnectReasonClassifier
 * combines that with exit status, text and the shared master's state, and SSHReconnectPolicy
 * weighs the result against the profile's settings and the attempts already made. Other tests
 * cover the repair hint for changed host keys and the log that chooses which text is classified at
 * all. Nothing here starts a client: the output is given as literal strings.
 */
#include "app/features/ssh/SSHConnectionIssue.h"

#include "app/model/L10n.h"

#include <gtest/gtest.h>

using namespace corvane;
using Kind = SSHConnectionIssueKind;
using Reason = SSHDisconnectReasonKind;
using Decision = SSHAutomaticReconnectDecision;

// Matching ignores case, and some outputs contain two known phrases. "Too many authentication
// failures" must win over the "Permission denied" that follows it, and a timeout over a failed
// port forwarding, so the order in which phrases are tried matters.
TEST(SSHConnectionIssue, clientOutputIsClassifiedByThePhraseTable)
{
    struct Case {
        const char* output;
        // Empty when no known phrase occurs, which is not the same as a successful connection.
        std::optional<Kind> kind;
    } cases[] = {
        {"", std::nullopt},
        {"debug1: Authentications that can continue: publickey\r\nroot@127.0.0.1: Permission denied (publickey).\r\n",
         Kind::permissionDenied},
        {"PERMISSION DENIED", Kind::permissionDenied},
        {"Received disconnect from 10.0.0.5 port 22:2: Too many authentication failures\r\n"
         "Permission denied (publickey).",
         Kind::tooManyAuthenticationFailures},
        {"@    WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED!     @", Kind::hostKeyVerificationFailed},
        {"Host key verification failed.", Kind::hostKeyVerificationFailed},
        {"ssh: connect to host 10.0.0.5 port 22: Connection timed out", Kind::connectionTimedOut},
        {"ssh: connect to host 10.0.0.5 port 22: Connection timed out\nport forwarding failed",
         Kind::connectionTimedOut},
        {"ssh: connect to host 127.0.0.1 port 2: Connection refused", Kind::connectionRefused},
        {"bind [127.0.0.1]:8080: Address already in use\r\nchannel_setup_fwd_listener_tcpip: cannot listen to port: "
         "8080",
         Kind::portForwardFailure},
        {"channel 3: open failed: administratively prohibited: open failed", Kind::portForwardFailure},
        {"Welcome to Debian", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SSHConnectionIssueClassifier::classify(c.output), c.kind) << c.output;
    for (const auto kind : {Kind::permissionDenied, Kind::portForwardFailure}) {
        // Compares with the lookup key, so a text that would show up as its bare key fails.
        EXPECT_NE(title(kind), "ssh.diagnostic." + std::string(toString(kind)) + ".title");
        EXPECT_NE(suggestion(kind), "ssh.diagnostic." + std::string(toString(kind)) + ".suggestion");
    }
}

TEST(SSHConnectionIssue, disconnectReasonsAndReconnectDecisions)
{
    EXPECT_EQ(SSHDisconnectReasonClassifier::classify(std::nullopt, std::nullopt, ""), Reason::unknownFailure);
    // Exit status 0 settles the matter: neither the issue nor "broken pipe" in the text is
    // considered.
    EXPECT_EQ(SSHDisconnectReasonClassifier::classify(Kind::permissionDenied, 0, "broken pipe"), Reason::cleanExit);
    // An issue of this kind is enough without an exit status.
    EXPECT_EQ(SSHDisconnectReasonClassifier::classify(Kind::hostKeyVerificationFailed, std::nullopt, ""),
              Reason::authenticationOrSecurityStopped);
    // A failed forwarding counts as a network interruption although the text holds no phrase for
    // it.
    EXPECT_EQ(SSHDisconnectReasonClassifier::classify(Kind::portForwardFailure, 255, "nothing"),
              Reason::networkInterrupted);
    EXPECT_EQ(SSHDisconnectReasonClassifier::classify(std::nullopt, 255, "Connection to web closed by remote host."),
              Reason::remoteClosedConnection);
    // With both phrases present the broken pipe wins. This matters below, where a network
    // interruption is retried and a close by the remote host is not.
    EXPECT_EQ(SSHDisconnectReasonClassifier::classify(std::nullopt, 255, "closed by remote host\nbroken pipe"),
              Reason::networkInterrupted);
    EXPECT_NE(title(Reason::networkInterrupted), "ssh.disconnect_reason.networkInterrupted");

    SSHConnectionProfile p;
    p.host = "h";
    // The delay grows by this amount with each attempt already made: 10 x (0 + 1) = 10, then 20,
    // then 30. The number of attempts is left at its default, which allows three.
    p.automaticReconnectDelaySeconds = 10;
    const auto net = Reason::networkInterrupted;
    EXPECT_EQ(SSHReconnectPolicy::decision(p, std::nullopt, 255, 0, net), Decision::reconnect(10));
    EXPECT_EQ(SSHReconnectPolicy::decision(p, std::nullopt, 255, 1, net), Decision::reconnect(20));
    EXPECT_EQ(SSHReconnectPolicy::decision(p, std::nullopt, 255, 2, net), Decision::reconnect(30));
    EXPECT_EQ(SSHReconnectPolicy::decision(p, std::nullopt, 255, 3, net), Decision::exhausted());
    // A negative count is treated as zero, and a missing reason does not prevent a reconnect.
    EXPECT_EQ(SSHReconnectPolicy::decision(p, std::nullopt, 255, -4, std::nullopt), Decision::reconnect(10));
    // A clean exit suppresses the reconnect even when the reason passed in says the network
    // failed.
    EXPECT_EQ(SSHReconnectPolicy::decision(p, std::nullopt, 0, 0, net), Decision::suppress());
    EXPECT_EQ(SSHReconnectPolicy::decision(p, std::nullopt, 255, 0, Reason::remoteClosedConnection),
              Decision::suppress());
    // The issue overrides the reason: after a refused login, the same attempt would be refused
    // again.
    EXPECT_EQ(SSHReconnectPolicy::decision(p, Kind::tooManyAuthenticationFailures, 255, 0, net), Decision::suppress());
    p.automaticReconnectDelaySeconds = 1;
    // With a delay of 1 the expected wait equals the number of the attempt, so the loop also shows
    // that waits up to 20 seconds are not cut short.
    p.automaticReconnectAttempts = 20;
    for (int made = 0; made < 20; ++made)
        EXPECT_EQ(SSHReconnectPolicy::decision(p, std::nullopt, 1, made, std::nullopt), Decision::reconnect(made + 1));
    p.automaticReconnectEnabled = false;
    EXPECT_EQ(SSHReconnectPolicy::decision(p, std::nullopt, 1, 0, std::nullopt), Decision::suppress());
}

// A client on a shared master ends every session with the same line: the master's state tells a
// session the remote host ended from a connection that went away.
TEST(SSHConnectionIssue, aSessionThroughASharedMasterIsJudgedByTheMastersState)
{
    using Shared = SSHSharedMasterState;
    // Ends with the client's line, after a remote prompt. The cases below put other phrases in
    // front of it, so that it stays last.
    const std::string shared = "remote$ \r\nShared connection to 127.0.0.1 closed.\r\n";
    const struct {
        std::string output;
        std::optional<std::int32_t> status;
        // Counts only when the output ends with the shared line and the exit status is not 0. A
        // gone master then gives unknownFailure and a running one remoteClosedConnection, while
        // phrases such as "Broken pipe" still take precedence over it.
        Shared master;
        Reason reason;
    } cases[] = {
        {shared, 255, Shared::gone, Reason::unknownFailure},
        {shared, 255, Shared::running, Reason::remoteClosedConnection},
        // Not looked at: the line is read as it always was.
        {shared, 255, Shared::notAsked, Reason::remoteClosedConnection},
        {shared, 0, Shared::gone, Reason::cleanExit},
        {"Write failed: Broken pipe\r\n" + shared, 255, Shared::running, Reason::networkInterrupted},
        {"Received disconnect from 127.0.0.1 port 22:11: bye\r\n" + shared, 255, Shared::gone,
         Reason::remoteClosedConnection},
        // Without the shared line the master's state changes nothing.
        {"Connection to web closed by remote host.", 255, Shared::gone, Reason::remoteClosedConnection},
        {"Timeout, server web not responding.", 255, Shared::running, Reason::unknownFailure},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SSHDisconnectReasonClassifier::classify(std::nullopt, c.status, c.output, c.master), c.reason)
            << c.output << " " << static_cast<int>(c.master);
    // The client's words end the output, after whatever the remote side left on that line.
    for (const auto& [output, ends] : std::vector<std::pair<std::string, bool>>{
             {shared, true},
             {"user@web:~$ Shared connection to web.example closed.\r\n", true},
             {"Shared connection to web closed.", true},
             {"echo Shared connection to x closed. now\r\n", false},
             {"Shared connection to web closed.\r\nremote$ ", false},
             {"Shared connection to two words closed.", false},
             {"Connection to web closed.", false},
         })
        EXPECT_EQ(SSHDisconnectReasonClassifier::endedThroughSharedConnection(output), ends) << output;
    // The phrase lists still decide a lost master's reconnect.
    SSHConnectionProfile p;
    p.host = "h";
    // No attempt has been made, so the wait is the default delay of 3. With a running master the
    // same text would be read as a close by the remote host, and the policy would suppress the
    // reconnect.
    EXPECT_EQ(
        SSHReconnectPolicy::decision(p, std::nullopt, 255, 0,
                                     SSHDisconnectReasonClassifier::classify(std::nullopt, 255, shared, Shared::gone)),
        Decision::reconnect(3));
}

TEST(SSHConnectionIssue, hostKeyRepairNamesOnlyKnownHostsFiles)
{
    SSHConnectionProfile p;
    p.host = "web1";
    // The client names the file and the line number joined by a colon; the guide shows both but
    // passes the file alone to ssh-keygen.
    const std::string changed = "@@@@@\r\nOffending ECDSA key in /home/kim/.ssh/known_hosts:12\r\n"
                                "Host key verification failed.\r\n";
    auto guide = SSHConnectionHostKeyRepairGuide::make(p, changed);
    // Stops the test here, since the lines below dereference the guide.
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->knownHostsTarget, "web1");
    EXPECT_EQ(guide->offendingLocation, "/home/kim/.ssh/known_hosts:12");
    EXPECT_EQ(guide->removalCommand, "ssh-keygen -f '/home/kim/.ssh/known_hosts' -R 'web1'");
    EXPECT_EQ(guide->guidanceText(), L10n::format("ssh.diagnostic.hostKeyVerificationFailed.repair_known_location",
                                                  {"web1", "/home/kim/.ssh/known_hosts:12", guide->removalCommand}));
    EXPECT_EQ(SSHConnectionIssueRepairGuide::guidance(Kind::hostKeyVerificationFailed, p, changed),
              guide->guidanceText());
    // The output still contains the offending key line, so it is the kind of issue that decides
    // whether guidance is given.
    EXPECT_EQ(SSHConnectionIssueRepairGuide::guidance(Kind::permissionDenied, p, changed), std::nullopt);

    p.host = "[2001:db8::1]";
    p.port = 2222;
    guide = SSHConnectionHostKeyRepairGuide::make(p, "Offending RSA key in /k/it's/known_hosts:3");
    // Entries for a port other than 22 are stored as [host]:port in known_hosts, so the removal
    // has to use that form. The host's own brackets are not doubled.
    EXPECT_EQ(guide->knownHostsTarget, "[2001:db8::1]:2222");
    // The quote in the path is closed, escaped and reopened, so that the shell reads the path as
    // one word.
    EXPECT_EQ(guide->removalCommand, "ssh-keygen -f '/k/it'\\''s/known_hosts' -R '[2001:db8::1]:2222'");
    p.port = 22;
    guide = SSHConnectionHostKeyRepairGuide::make(p, "Host key verification failed.");
    // On the default port the entry is the bare address, so the brackets typed in the profile are
    // removed.
    EXPECT_EQ(guide->knownHostsTarget, "2001:db8::1");
    EXPECT_EQ(guide->offendingLocation, std::nullopt);
    // Without a known file the command has no -f, and ssh-keygen works on the user's default
    // known_hosts file.
    EXPECT_EQ(guide->removalCommand, "ssh-keygen -R '2001:db8::1'");
    EXPECT_EQ(guide->guidanceText(), L10n::format("ssh.diagnostic.hostKeyVerificationFailed.repair_unknown_location",
                                                  {"2001:db8::1", guide->removalCommand}));

    // Only a line number: no file, yet the location is shown.
    guide = SSHConnectionHostKeyRepairGuide::make(p, "Offending key in :7");
    EXPECT_EQ(guide->offendingLocation, ":7");
    EXPECT_EQ(guide->removalCommand, "ssh-keygen -R '2001:db8::1'");

    // A line that only poses as the client's cannot point the command at another file...
    guide = SSHConnectionHostKeyRepairGuide::make(p, "Offending ECDSA key in /home/kim/.bashrc:1\n");
    EXPECT_EQ(guide->offendingLocation, std::nullopt);
    EXPECT_EQ(guide->removalCommand, "ssh-keygen -R '2001:db8::1'");
    // ...but a known-hosts file the profile's own options name is one.
    p.extraOptions = {"UserKnownHostsFile ~/work/hosts.txt /other"};
    // UserKnownHostsFile lists several files separated by blanks, and the reported path is
    // compared with them as written. The full stop after the line number is not part of the
    // location.
    guide = SSHConnectionHostKeyRepairGuide::make(p, "Offending ECDSA key in ~/work/hosts.txt:4.");
    EXPECT_EQ(guide->removalCommand, "ssh-keygen -f '~/work/hosts.txt' -R '2001:db8::1'");
    // A profile without a host has nothing to look up, so there is no guide even though the output
    // names a file.
    EXPECT_EQ(SSHConnectionHostKeyRepairGuide::make(SSHConnectionProfile{}, changed), std::nullopt);
}

// What remote programs print never decides a reconnect: only the client's connection text and
// the last lines at its exit are read.
TEST(SSHConnectionIssue, onlyTheConnectionTextAndTheExitTailAreClassified)
{
    SSHConnectionOutputLog log;
    log.append("Warning: Permanently added '[127.0.0.1]:2222' to the list of known hosts.\r\n");
    EXPECT_EQ(SSHConnectionIssueClassifier::classify(log.classificationText()), std::nullopt);
    // Separates the client's own connection text from what the remote side prints. Output appended
    // after this call no longer reaches classificationText().
    log.markSessionStarted();
    log.append("$ cat /root/secret\r\ncat: /root/secret: Permission denied\r\n$ ");
    // Pushes "Permission denied" out of the last lines that are read at the exit. With too few
    // lines here it could still be in that tail and be taken for a refused login.
    for (int i = 0; i < 10; ++i)
        log.append("line of remote output\r\n");
    EXPECT_EQ(SSHConnectionIssueClassifier::classify(log.classificationText()), std::nullopt);
    log.append("client_loop: send disconnect: Broken pipe\r\n");
    const auto atExit = log.exitClassificationText();
    const auto issue = SSHConnectionIssueClassifier::classify(atExit);
    // A broken pipe is no connection issue. The same text yields its meaning one step later, as a
    // disconnect reason.
    EXPECT_EQ(issue, std::nullopt) << atExit;
    SSHConnectionProfile p;
    p.host = "h";
    const auto reason = SSHDisconnectReasonClassifier::classify(issue, 255, atExit);
    EXPECT_EQ(reason, Reason::networkInterrupted);
    EXPECT_EQ(SSHReconnectPolicy::decision(p, issue, 255, 0, reason), Decision::reconnect(3));

    // Before the session, the client's own refusal counts.
    SSHConnectionOutputLog refused;
    // markSessionStarted() was not called on this log, so its text still counts as the client's
    // when it exits.
    refused.append("root@h: Permission denied (publickey).\r\n");
    EXPECT_EQ(SSHConnectionIssueClassifier::classify(refused.exitClassificationText()), Kind::permissionDenied);
    // The kept text is bounded.
    for (int i = 0; i < 2000; ++i)
        refused.append("0123456789");
    // 20,000 more characters were appended, so the log has to discard text while it is being
    // filled.
    EXPECT_LE(refused.classificationText().size(), SSHConnectionOutputLog::keptCharacters);

    // Characters are counted, not bytes: 8,000 two-byte letters are all kept, whole.
    SSHConnectionOutputLog accented;
    // Appends eight letters of two bytes each per round, 8,000 letters or 16,000 bytes in all. A
    // limit counted in bytes would keep about half as many letters.
    for (int i = 0; i < 1000; ++i)
        accented.append("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9");
    accented.append("x");
    const auto kept = accented.classificationText();
    // The final x takes up one character and one byte, and the remaining places hold two-byte
    // letters. With a limit of 10 that would be 2 x 9 + 1 = 19 bytes.
    EXPECT_EQ(kept.size(), 2 * (SSHConnectionOutputLog::keptCharacters - 1) + 1);
    // 0xC3 is the first byte of the letter. A cut through the middle of one would leave 0xA9 in
    // front, which is not valid UTF-8 on its own.
    EXPECT_EQ(static_cast<unsigned char>(kept.front()), 0xc3);
    EXPECT_EQ(kept.back(), 'x');
}
