/*
 * Turns constant lists of terminfo capabilities into a map from hex-encoded name to finished
 * reply. On the first call of entries, buildTable walks the boolean, numeric, modified-key,
 * function-key and string lists and runs each pair through hexEncode and reply. lookup then only
 * searches that map, and its result points into it, so the map must stay unchanged once built. A
 * caller whose value is known only at run time can use reply directly.
 */
#include "Vorlith/terminal/query/CapabilityTable.h"

#include <array>
#include <utility>
#include <vector>

namespace vorlith {

namespace {

// Capabilities with parameters are kept in terminfo source form: "\\E" is a backslash and an
// E, not the escape byte, and the reply hex-encodes those characters as they stand.
constexpr std::pair<const char*, const char*> stringCapabilities[] = {
    {"BD", "\x1b[?2004l"},
    {"BE", "\x1b[?2004h"},
    {"Clmg", "\x1b[s"},
    {"Cmg", "\\E[%i%p1%d;%p2%ds"},
    {"Dsmg", "\x1b[?69l"},
    {"E3", "\x1b[3J"},
    {"Enmg", "\x1b[?69h"},
    {"Ms", "\\E]52;%p1%s;%p2%s\\007"},
    {"PE", "\x1b[201~"},
    {"PS", "\x1b[200~"},
    {"Pst", "\\E]7501;%p1%s\\E\\\\"},
    {"RV", "\x1b[>c"},
    {"Se", "\x1b[2 q"},
    {"Setulc", "\\E[58:2::%p1%{65536}%/%d:%p1%{256}%/%{255}%&%d:%p1%{255}%&%d%;m"},
    {"Smulx", "\\E[4:%p1%dm"},
    {"Ss", "\\E[%p1%d q"},
    {"Sync", "\\E[?2026%?%p1%{1}%-%tl%eh%;"},
    {"XM", "\\E[?1006;1000%?%p1%{1}%=%th%el%;"},
    {"XR", "\x1b[>0q"},
    {"acsc", "++,,--..00``aaffgghhiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~"},
    {"bel", "\x07"},
    {"blink", "\x1b[5m"},
    {"bold", "\x1b[1m"},
    {"cbt", "\x1b[Z"},
    {"civis", "\x1b[?25l"},
    {"clear", "\x1b[H\x1b[2J"},
    {"cnorm", "\x1b[?12l\x1b[?25h"},
    {"cr", "\r"},
    {"csr", "\\E[%i%p1%d;%p2%dr"},
    {"cub", "\\E[%p1%dD"},
    {"cub1", "\b"},
    {"cud", "\\E[%p1%dB"},
    {"cud1", "\n"},
    {"cuf", "\\E[%p1%dC"},
    {"cuf1", "\x1b[C"},
    {"cup", "\\E[%i%p1%d;%p2%dH"},
    {"cuu", "\\E[%p1%dA"},
    {"cuu1", "\x1b[A"},
    {"cvvis", "\x1b[?12;25h"},
    {"dch", "\\E[%p1%dP"},
    {"dch1", "\x1b[P"},
    {"dim", "\x1b[2m"},
    {"dl", "\\E[%p1%dM"},
    {"dl1", "\x1b[M"},
    {"dsl", "\x1b]2;\x07"},
    {"ech", "\\E[%p1%dX"},
    {"ed", "\x1b[J"},
    {"el", "\x1b[K"},
    {"el1", "\x1b[1K"},
    {"fd", "\x1b[?1004l"},
    {"fe", "\x1b[?1004h"},
    {"flash", "\x1b[?5h$<100/>\x1b[?5l"},
    {"fsl", "\x07"},
    {"home", "\x1b[H"},
    {"hpa", "\\E[%i%p1%dG"},
    {"ht", "\t"},
    {"hts", "\x1bH"},
    {"ich", "\\E[%p1%d@"},
    {"ich1", "\x1b[@"},
    {"il", "\\E[%p1%dL"},
    {"il1", "\x1b[L"},
    {"ind", "\n"},
    {"indn", "\\E[%p1%dS"},
    {"initc", "\\E]4;%p1%d;rgb:%p2%{255}%*%{1000}%/%2.2X/%p3%{255}%*%{1000}%/%2.2X/%p4%{255}%*%{1000}%/%2.2X\\E\\\\"},
    {"invis", "\x1b[8m"},
    {"kbs", "\x7f"},
    {"kcbt", "\x1b[Z"},
    {"kcub1", "\x1bOD"},
    {"kcud1", "\x1bOB"},
    {"kcuf1", "\x1bOC"},
    {"kcuu1", "\x1bOA"},
    {"kdch1", "\x1b[3~"},
    {"kend", "\x1bOF"},
    {"kent", "\x1bOM"},
    {"khome", "\x1bOH"},
    {"kich1", "\x1b[2~"},
    {"kind", "\x1b[1;2B"},
    {"kmous", "\x1b[<"},
    {"knp", "\x1b[6~"},
    {"kpp", "\x1b[5~"},
    {"kri", "\x1b[1;2A"},
    {"kxIN", "\x1b[I"},
    {"kxOUT", "\x1b[O"},
    {"oc", "\x1b]104\x07"},
    {"op", "\x1b[39;49m"},
    {"rc", "\x1b"
           "8"},
    {"rep", "%p1%c\\E[%p2%{1}%-%db"},
    {"rev", "\x1b[7m"},
    {"ri", "\x1bM"},
    {"rin", "\\E[%p1%dT"},
    {"ritm", "\x1b[23m"},
    {"rmacs", "\x1b(B"},
    {"rmam", "\x1b[?7l"},
    {"rmcup", "\x1b[?1049l"},
    {"rmir", "\x1b[4l"},
    {"rmkx", "\x1b[?1l\x1b>"},
    {"rmso", "\x1b[27m"},
    {"rmul", "\x1b[24m"},
    {"rmxx", "\x1b[29m"},
    {"rs1", "\x1b]\x1b\\\x1b"
            "c"},
    {"rv", "\x1b\\[[0-9]+;[0-9]+;[0-9]+c"},
    {"sc", "\x1b"
           "7"},
    {"setab", "\\E[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m"},
    {"setaf", "\\E[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m"},
    {"setrgbb", "\\E[48:2:%p1%d:%p2%d:%p3%dm"},
    {"setrgbf", "\\E[38:2:%p1%d:%p2%d:%p3%dm"},
    {"sgr", "%?%p9%t\\E(0%e\\E(B%;\\E[0%?%p6%t;1%;%?%p5%t;2%;%?%p2%t;4%;%?%p1%p3%|%t;7%;%?%p4%t;5%;%?%p7%t;8%;m"},
    {"sgr0", "\x1b(B\x1b[m"},
    {"sitm", "\x1b[3m"},
    {"smacs", "\x1b(0"},
    {"smam", "\x1b[?7h"},
    {"smcup", "\x1b[?1049h"},
    {"smir", "\x1b[4h"},
    {"smkx", "\x1b[?1h\x1b="},
    {"smso", "\x1b[7m"},
    {"smul", "\x1b[4m"},
    {"smxx", "\x1b[9m"},
    {"tbc", "\x1b[3g"},
    {"tsl", "\x1b]2;"},
    {"u6", "\\E[%i%d;%dR"},
    {"u7", "\x1b[6n"},
    {"u8", "\\E[?%[;0123456789]c"},
    {"u9", "\x1b[c"},
    {"vpa", "\\E[%i%p1%dd"},
    {"xm", "\\E[<%i%p3%d;%p1%d;%p2%d;%?%p4%tM%em%;"},
    {"xr", "\x1bP>\\|[ -~]+a\x1b\\"},
};

// These have no value: buildTable passes nullopt, and reply then leaves out the equals sign. The
// answer for am is ESC P 1+r616D ESC \.
constexpr const char* booleanCapabilities[] = {"AX", "Su", "Tc",   "XT",  "am",   "bce", "ccc", "fullkbd",
                                               "hs", "km", "mc5i", "mir", "msgr", "npc", "xenl"};

// Numbers are kept as decimal text because reply hex-encodes characters, not binary values: 256
// goes out as 323536.
constexpr std::pair<const char*, const char*> numericCapabilities[] = {
    {"Co", "256"}, {"RGB", "8"}, {"colors", "256"}, {"cols", "80"}, {"it", "8"}, {"lines", "24"}, {"pairs", "32767"},
};

// Navigation keys with a modifier: the name, the CSI number and the final byte.
constexpr struct {
    const char* name;
    // Keys that end in a tilde have their own number here. The letter keys have 1, which only
    // holds the place before the modifier parameter.
    const char* number;
    char final;
} modifiedKeys[] = {
    {"kDC", "3", '~'}, {"kIC", "2", '~'},  {"kNXT", "6", '~'}, {"kPRV", "5", '~'}, {"kUP", "1", 'A'},
    {"kDN", "1", 'B'}, {"kRIT", "1", 'C'}, {"kLFT", "1", 'D'}, {"kEND", "1", 'F'}, {"kHOM", "1", 'H'},
};

// F1-F12 without modifiers; F1-F4 are SS3 letters, the others CSI n ~.
constexpr const char* functionKeyNumbers[] = {"", "", "", "", "15", "17", "18", "19", "20", "21", "23", "24"};
// Indexed by the same zero-based key as functionKeyNumbers, but for keys 0 to 3 only. functionKey
// takes those keys from here and never reads the first four slots of the number list.
constexpr char functionKeyLetters[] = {'P', 'Q', 'R', 'S'};

// Builds the sequence for a zero-based key, 0 for F1 to 11 for F12; a larger key would read past
// the number list. Modifier 0 means none and leaves the modifier parameter out. Key 0 gives ESC O
// P plain and ESC [1;2P with modifier 2, while key 4 gives ESC [15~ and ESC [15;2~.
std::string functionKey(int key, int modifier)
{
    if (key < 4) {
        if (modifier == 0)
            return std::string("\x1bO") + functionKeyLetters[key];
        // The SS3 form takes no parameters here, so a modified F1 to F4 changes to the CSI form
        // with a leading 1.
        return "\x1b[1;" + std::to_string(modifier) + functionKeyLetters[key];
    }
    std::string text = std::string("\x1b[") + functionKeyNumbers[key];
    if (modifier != 0)
        text += ";" + std::to_string(modifier);
    return text + "~";
}

std::unordered_map<std::string, std::string> buildTable()
{
    std::unordered_map<std::string, std::string> table;
    // The number of entries added below: 15 booleans, 7 numbers, 10 keys times 6 modifiers, 63
    // function keys and 126 strings. It only avoids rehashing, so a stale count costs time but not
    // correctness.
    table.reserve(271);
    // The views are used only during the call, since hexEncode and reply copy what they need into
    // new strings. That lets the loops below pass temporaries. A name added twice keeps the later
    // value.
    const auto add = [&](std::string_view name, std::optional<std::string_view> value) {
        table[CapabilityTable::hexEncode(name)] = CapabilityTable::reply(name, value);
    };
    for (const char* name : booleanCapabilities)
        add(name, std::nullopt);
    for (const auto& [name, value] : numericCapabilities)
        add(name, value);
    for (const auto& key : modifiedKeys) {
        // Modifiers follow the xterm numbering, 1 plus 1 for Shift, 2 for Alt and 4 for Ctrl, so 2
        // is Shift alone and 7 is Alt with Ctrl.
        for (int m = 2; m <= 7; ++m) {
            // Modifier 2 has the bare name and the others append their number: kUP is ESC [1;2A
            // and kUP5 is ESC [1;5A.
            const std::string name = m == 2 ? key.name : key.name + std::to_string(m);
            add(name, "\x1b[" + std::string(key.number) + ";" + std::to_string(m) + key.final);
        }
    }
    // kf1-kf12 plain; then groups of twelve with modifiers 2, 5, 6, 3 and, for kf61-kf63, 4.
    static constexpr int groupModifiers[] = {0, 2, 5, 6, 3, 4};
    for (int n = 1; n <= 63; ++n) {
        // n = 13 falls in group 1 with key 0, so kf13 is F1 with modifier 2, ESC [1;2P. n = 63
        // falls in group 5 with key 2 and becomes ESC [1;4R.
        const int group = (n - 1) / 12;
        add("kf" + std::to_string(n), functionKey((n - 1) % 12, groupModifiers[group]));
    }
    for (const auto& [name, value] : stringCapabilities)
        add(name, value);
    return table;
}

} // namespace

// The case of the digits matters: the table's keys come from here, and lookup compares them
// exactly.
std::string CapabilityTable::hexEncode(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // char may be signed; without the cast a byte of 0x80 or more could shift to a negative
        // index into digits.
        const auto b = static_cast<uint8_t>(c);
        hex += digits[b >> 4];
        hex += digits[b & 0x0F];
    }
    return hex;
}

// nullopt and an empty value differ: only nullopt drops the equals sign. Co with the value 256
// gives ESC P 1+r436F=323536 ESC \.
std::string CapabilityTable::reply(std::string_view name, std::optional<std::string_view> value)
{
    std::string text = "\x1bP1+r" + hexEncode(name);
    if (value)
        text += "=" + hexEncode(*value);
    return text + "\x1b\\";
}

const std::unordered_map<std::string, std::string>& CapabilityTable::entries()
{
    static const std::unordered_map<std::string, std::string> table = buildTable();
    return table;
}

// The caller must convert the name to upper case first: 436F finds Co, 436f finds nothing. The
// returned view points at the stored string.
std::optional<std::string_view> CapabilityTable::lookup(std::string_view hexName)
{
    const auto& table = entries();
    // The map is searched by std::string, so the view has to be copied into one first.
    const auto it = table.find(std::string(hexName));
    if (it == table.end())
        return std::nullopt;
    return std::string_view(it->second);
}

} // namespace vorlith
