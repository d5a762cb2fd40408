/*
 * Feeds fixed text to the parsers for lsof, ss and /proc/net/tcp and checks the records that come
 * out, then checks a record's search, URL and service lookup. It opens no socket and starts no
 * process. The lsof and ss tests compare id strings of the form pid-protocol-endpoint in the order
 * returned, so one comparison covers filtering, duplicates and sorting together.
 */
#include "app/features/ports/LocalListeningPort.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

std::vector<std::string> ids(const std::vector<LocalListeningPort>& ports)
{
    std::vector<std::string> out;
    for (const auto& p : ports)
        out.push_back(p.id());
    return out;
}

TEST(LsofFieldOutput, ParsesProcessesProtocolsAndEndpoints)
{
    // A port line counts for the last valid process line before it. The repeated *:8080 gives one
    // record, an empty P leaves the protocol at TCP, and pxyz is no number, so its port 1234 goes
    // to nobody. Of process 300's lines, those with no port, 0 or 70000 are dropped, while *:443x
    // counts as port 443 and keeps its endpoint text.
    const auto ports = parseListeningPorts("n*:9999\n" // before any process
                                           "p100\ncnode\nf20\nPTCP\nn*:8080\nn127.0.0.1:8080\nn*:8080\n"
                                           "p200\ncpg\\x41\nP\nn[::1]:5432\n"
                                           "p300\ncsrv\nnnoport\nnhost:\nn*:0\nn*:70000\nn*:443x\n"
                                           "pxyz\nn*:1234\n"
                                           "p400\ncudp\nPUDP\nn*:53\n");
    ASSERT_EQ(ids(ports), (std::vector<std::string>{"400-UDP-*:53", "300-TCP-*:443x", "200-TCP-[::1]:5432",
                                                    "100-TCP-*:8080", "100-TCP-127.0.0.1:8080"}));
    EXPECT_EQ(ports[0].command, "udp");
    EXPECT_EQ(ports[1].port, 443);
    EXPECT_EQ(ports[2].command, "pgA");
    EXPECT_EQ(ports[2].port, 5432);
    // Port 8080 has a known service name, yet the parser leaves it empty; listListeningPorts fills
    // it in.
    EXPECT_FALSE(ports[3].serviceName);
    EXPECT_FALSE(ports[3].workingDirectory);
    EXPECT_TRUE(parseListeningPorts("").empty());
}

TEST(LsofFieldOutput, SortsByPortThenCommandThenPid)
{
    // Upper case P sorts before lower case n by bytes, so node coming ahead of Postgres shows that
    // the command is compared without regard to case. The two node records share port and command,
    // so pid 5 comes before pid 8.
    const auto ports = parseListeningPorts("p9\ncPostgres\nn*:3000\n"
                                           "p8\ncnode\nn*:3000\n"
                                           "p5\ncnode\nn127.0.0.1:3000\n"
                                           "p1\ncz\nn*:22\n");
    EXPECT_EQ(ids(ports),
              (std::vector<std::string>{"1-TCP-*:22", "5-TCP-127.0.0.1:3000", "8-TCP-*:3000", "9-TCP-*:3000"}));
}

TEST(LsofFieldOutput, DecodesEscapes)
{
    // Octal escapes take at most three digits: 101 is 65, the letter A, while 777 is 511, too
    // large for a byte, and becomes U+FFFD with the fourth 7 left as text. Escaped bytes are
    // joined before the UTF-8 check, so three of them can form one character. Unknown or cut-off
    // escapes stay as written.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"\\x41", "A"},
        {"\\101", "A"},
        {"\\q", "\\q"},
        {"end\\", "end\\"},
        {"\\xE2\\x80\\xA6", "\xE2\x80\xA6"},
        {"\\7777", "\xEF\xBF\xBD"
                   "7"},
        {"\\xZZ", "\\xZZ"},
        {"\\xff", "\xEF\xBF\xBD"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(decodeLsofEscapes(in), out) << in;
}

TEST(LsofFieldOutput, WorkingDirectories)
{
    // The second entry for 12 replaces the first, an empty path adds nothing for 13, and paths
    // after no process or an invalid one are dropped.
    const auto map = parseWorkingDirectories("n/lost\np12\nfcwd\nn/home/a\\x20b\np13\nn\npbad\nn/x\np12\nn/late\n");
    EXPECT_EQ(map, (std::map<std::int32_t, std::string>{{12, "/late"}}));
    EXPECT_EQ(parseWorkingDirectories("p7\nn/srv/app\n").at(7), "/srv/app");
}

TEST(SsOutput, OneRecordPerProcessWithLsofStyleAnyAddress)
{
    // The first socket is shared by two processes and gives two records. The row for port 22 names
    // no process and the ESTAB row is not listening, so neither appears.
    const auto ports = parseSsListeners(
        "LISTEN 0      511        127.0.0.1:3000      0.0.0.0:*    "
        "users:((\"node\",pid=4321,fd=20),(\"node\",pid=4322,fd=20))\n"
        "LISTEN 0      128          0.0.0.0:22        0.0.0.0:*\n"
        "LISTEN 0      4096            [::]:8080         [::]:*    users:((\"java\",pid=77,fd=9))\n"
        "LISTEN 0      4096           [::1]:5432         [::]:*    users:((\"postgres\",pid=9,fd=5))\n"
        "ESTAB  0      0          127.0.0.1:5000    127.0.0.1:1    users:((\"x\",pid=1,fd=1))\n");
    EXPECT_EQ(ids(ports), (std::vector<std::string>{"4321-TCP-127.0.0.1:3000", "4322-TCP-127.0.0.1:3000",
                                                    "9-TCP-[::1]:5432", "77-TCP-*:8080"}));
}

TEST(ProcNetTcp, ListeningRowsWithAddresses)
{
    const std::string v4 =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:0BB8 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 111 1 0 100 0 0 10 "
        "0\n"
        "   1: 00000000:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 222 1 0 100 0 0 10 "
        "0\n"
        "   2: 0100007F:0BB8 0100007F:D2F0 01 00000000:00000000 00:00000000 00000000  1000        0 333 1 0 100 0 0 10 "
        "0\n"
        "   3: 0100007F:0000 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 444 1\n";
    const auto sockets = parseProcNetTcp(v4, false);
    ASSERT_EQ(sockets.size(), 2u);
    EXPECT_EQ(sockets[0].endpoint, "127.0.0.1:3000");
    EXPECT_EQ(sockets[0].inode, 111u);
    EXPECT_EQ(sockets[1].endpoint, "*:8080");
    // An IPv6 address is four 32-bit words, each with its bytes swapped, so a last word of
    // 01000000 means ::1. The rows end soon after the inode, so the parser must not require the
    // later columns.
    const std::string v6 = "  sl  local_address                         remote_address                        st "
                           "tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
                           "   0: 00000000000000000000000001000000:1538 00000000000000000000000000000000:0000 0A "
                           "00000000:00000000 00:00000000 00000000  1000        0 555 1\n"
                           "   1: 00000000000000000000000000000000:0050 00000000000000000000000000000000:0000 0A "
                           "00000000:00000000 00:00000000 00000000  1000        0 666 1\n";
    const auto six = parseProcNetTcp(v6, true);
    ASSERT_EQ(six.size(), 2u);
    EXPECT_EQ(six[0].endpoint, "[::1]:5432");
    EXPECT_EQ(six[1].endpoint, "*:80");
}

TEST(ListeningPortRecord, MatchesUrlAndServices)
{
    const LocalListeningPort node{.pid = 42,
                                  .command = "node",
                                  .endpoint = "*:3000",
                                  .port = 3000,
                                  .serviceName = "node-dev",
                                  .workingDirectory = "/home/u/project/web"};
    const LocalListeningPort other{.pid = 43, .command = "node", .endpoint = "*:3001", .port = 3001};
    // Words may match different fields but must all match: "node 3000" finds the first record by
    // command and port and fails on the second, whose port is 3001. Blank queries match both.
    const std::vector<std::tuple<std::string, bool, bool>> queries{
        {"", true, true},         {"   ", true, true},      {"node 3000", true, false},
        {"NODE", true, true},     {"project", true, false}, {"web", true, false},
        {"43", false, true},      {"tcp", true, true},      {"node-dev 42", true, false},
        {"python", false, false},
    };
    for (const auto& [query, first, second] : queries) {
        EXPECT_EQ(node.matches(query), first) << query;
        EXPECT_EQ(other.matches(query), second) << query;
    }
    EXPECT_EQ(LocalListeningPort{.port = 8080}.localURL(), "http://127.0.0.1:8080");
    EXPECT_EQ(node.id(), "42-TCP-*:3000");
    EXPECT_EQ(lookUpServiceName(8080, "TCP"), "http-alt");
    EXPECT_EQ(lookUpServiceName(5174, "TCP"), "vite");
    // Pins the size of the table, so adding or removing a service means changing this number too.
    EXPECT_EQ(wellKnownServices().size(), 30u);
    EXPECT_FALSE(lookUpServiceName(70000, "TCP"));
}

} // namespace
} // namespace corvane
