// The import scanner over small home folders shaped like those the six tools leave behind:
// real files, folders, links and a pipe in a temporary home.

#include "app/model/layout/TerminalProjectImportScanner.h"
#include "common/tests/TemporaryHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

using namespace corvane;
using namespace corvane::testing;
namespace fs = std::filesystem;
using Source = TerminalProjectImportSource;

namespace {

// Gives each test its own home, with tool records written below it and the folders they name under
// work. A test writes its files first and then calls scan, which reads whatever is there at that
// moment.
class ImportScanner : public ::testing::Test {
protected:
    // A folder the records can name; its canonical path.
    std::string folder(const std::string& relative)
    {
        // The folder must exist before fs::canonical, which throws on a missing path. Tests
        // compare the result with candidate directories as strings, so links in the temporary path
        // have to be resolved.
        fs::create_directories(work / relative);
        return fs::canonical(work / relative).string();
    }
    void write(const std::string& relative, const std::string& text)
    {
        const auto path = home.root() / relative;
        fs::create_directories(path.parent_path());
        // The stream is a temporary, so the file is flushed and closed by the end of the
        // statement, before a scan can read it. Opening truncates, which lets a test rewrite the
        // same file for its next case.
        std::ofstream(path, std::ios::binary) << text;
    }
    TerminalProjectImportResult scan(TerminalProjectImportScanner::Environment environment = {})
    {
        // A new scanner each time, so two scans in one test share nothing but the files on disk.
        return TerminalProjectImportScanner(home.root().string(), std::move(environment)).scan();
    }
    static const TerminalProjectImportCandidate* find(const TerminalProjectImportResult& result,
                                                      const std::string& directory)
    {
        for (const auto& c : result.candidates)
            if (c.directory == directory)
                return &c;
        return nullptr;
    }
    // Produces a JSON string literal with its quotes and escapes, ready to be spliced into the raw
    // JSON around it.
    static std::string quoted(const std::string& text) { return Json(text).dump(); }

    TemporaryHome home;
    // Must stay below home: members are initialised in declaration order, and this one reads
    // home.root().
    fs::path work = home.root() / "work";
};

} // namespace

TEST_F(ImportScanner, withNoToolInstalledNothingIsFoundOrCounted) { EXPECT_EQ(scan(), TerminalProjectImportResult{}); }

TEST_F(ImportScanner, eachToolsFilesYieldTheirFolders)
{
    struct Case {
        const char* what;
        std::string file;
        std::string text;
        Source source;
        std::string name;
        std::string folder;
    };
    // The empty texts are filled in by index below, because they need the paths of folders created
    // there; a new row has to go at the end or shift those indexes. Names such as "alpha" are the
    // folder's last component, while "Epsilon App", "Iota" and "Kappa" come from a display name or
    // title in the record.
    std::vector<Case> cases{
        {"claude's settings", ".claude.json", "", Source::claude, "alpha", "alpha"},
        {"claude's session log", ".claude/projects/-work-beta/0b7c.jsonl", "", Source::claude, "beta", "beta"},
        {"codex's saved roots", ".codex/.codex-global-state.json", "", Source::codex, "gamma", "gamma"},
        {"codex's session log", ".codex/sessions/2025/03/01/rollout-1.jsonl", "", Source::codex, "delta", "delta"},
        {"fenmoor's projects", ".config/Fenmoor/projects.json", "", Source::fenmoor, "Epsilon App", "epsilon"},
        {"fenmoor's sessions", ".fenmoor/sessions/s-1.json", "", Source::fenmoor, "zeta", "zeta"},
        {"plovis's meta file", ".plovis/projects/p1/chat.meta.json", "", Source::plovis, "eta", "eta"},
        {"workbuddy's session log", ".workbuddy/projects/w/2025/log.jsonl", "", Source::workbuddy, "theta", "theta"},
        {"dsh's workspace table", ".dsh/state/workspace.json", "", Source::dsh, "Iota", "iota"},
        {"dsh's workspace record", ".dsh/workspaces/k.json", "", Source::dsh, "Kappa", "kappa"},
    };
    cases[0].text = R"({"numStartups":4,"projects":{)" + quoted(folder("alpha")) + R"(:{"allowedTools":[]}}})";
    // The first line is valid JSON without a cwd, so the folder is found only if reading goes on
    // to the second line.
    cases[1].text = R"({"type":"summary","summary":"x"})"
                    "\n"
                    R"({"type":"user","cwd":)"
                    + quoted(folder("beta")) + "}\n";
    cases[2].text = R"({"electron-saved-workspace-roots":[)" + quoted(folder("gamma"))
                    + R"(],"active-workspace-roots":[]})";
    cases[3].text = R"({"type":"session_meta","payload":{"id":"1","cwd":)" + quoted(folder("delta")) + "}}\n";
    cases[4].text = R"([{"folderPaths":[)" + quoted(folder("epsilon")) + R"(],"displayName":"Epsilon App"}])";
    cases[5].text = R"({"workspace":)" + quoted(folder("zeta")) + "}";
    cases[6].text = R"({"cwd":)" + quoted(folder("eta")) + "}";
    cases[7].text = R"({"cwd":)" + quoted(folder("theta")) + "}\n";
    cases[8].text = R"({"unit":{"name":"workspace"},"tables":{"workspaces":{"w1":{"path":)" + quoted(folder("iota"))
                    + R"(,"title":"Iota"}}}})";
    cases[9].text = R"({"version":2,"record":{"path":)" + quoted(folder("kappa")) + R"(,"title":"Kappa"}})";
    for (const auto& c : cases)
        write(c.file, c.text);

    const auto result = scan();
    EXPECT_EQ(result.skippedRecords, 0);
    EXPECT_FALSE(result.truncated);
    ASSERT_EQ(result.candidates.size(), cases.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The lookup goes by name, so a wrong title or fallback name shows up as a candidate not
        // found. The directory is then checked separately.
        const TerminalProjectImportCandidate* found = nullptr;
        for (const auto& candidate : result.candidates)
            if (candidate.name == c.name)
                found = &candidate;
        // Has to be an ASSERT: the lines after it dereference the pointer.
        ASSERT_TRUE(found);
        EXPECT_EQ(found->sources, std::set<Source>{c.source});
        EXPECT_EQ(found->directory, fs::canonical(work / c.folder).string());
    }
}

TEST_F(ImportScanner, aFolderNamedByTwoToolsIsOneCandidateNamedByTheFirst)
{
    const auto app = folder("src/app");
    write(".claude.json", R"({"projects":{)" + quoted(app) + R"(:{}}})");
    // The only record here that carries a name. It must lose to the plain folder name taken from
    // the record read earlier.
    write(".codex/.codex-global-state.json",
          R"({"local-projects":{"a":{"rootPaths":[)" + quoted(app) + R"(],"name":"Codex Name"}}})");
    // The same folder four ways: with a tilde, a trailing slash, a dot and through a link.
    fs::create_symlink(work / "src" / "app", work / "link");
    // Relative to the home this is work/src/app, so the record below reads ~/work/src/app.
    const std::string relative = fs::relative(app, home.root()).string();
    write(".workbuddy/projects/a/1.jsonl", R"({"cwd":"~/)" + relative + R"("})");
    write(".workbuddy/projects/b/1.jsonl", R"({"cwd":)" + quoted(app + "/") + "}");
    write(".workbuddy/projects/c/1.jsonl", R"({"cwd":)" + quoted(work.string() + "/src/./app") + "}");
    write(".workbuddy/projects/d/1.jsonl", R"({"cwd":)" + quoted((work / "link").string()) + "}");
    const auto result = scan();
    // Six records, one each from claude and codex and four from workbuddy, merge into one
    // candidate that keeps the three sources.
    ASSERT_EQ(result.candidates.size(), 1u);
    EXPECT_EQ(result.candidates[0].directory, app);
    EXPECT_EQ(result.candidates[0].name, "app") << "claude is read first and gives no title";
    EXPECT_EQ(result.candidates[0].sources, (std::set<Source>{Source::claude, Source::codex, Source::workbuddy}));
}

TEST_F(ImportScanner, recordsThatNameNoFolderAreDroppedWithoutCounting)
{
    const auto kept = folder("kept");
    (void)folder("a\tb");
    write("regular-file", "x");
    // Four of the five keys are dropped: a relative path, a folder with a tab in its name, a
    // regular file and a missing folder. The tab folder does exist, so it is the control character
    // that rules it out; the doubled backslash leaves a JSON escape that parses to the tab.
    write(".claude.json", R"({"projects":{"relative/path":{},")" + work.string() + "/a\\tb" + R"(":{},)"
                              + quoted((home.root() / "regular-file").string()) + R"(:{},"/no/such/folder":{},)"
                              + quoted(kept) + ":{}}}");
    // A list with one number is ignored whole; a member of the wrong type counts as absent.
    write(".codex/.codex-global-state.json",
          R"({"electron-saved-workspace-roots":[)" + quoted(folder("listed")) + R"(,7],"active-workspace-roots":"x"})");
    const auto result = scan();
    EXPECT_EQ(result.skippedRecords, 0);
    // The folder "listed" exists as well, so its absence shows that the number 7 cost the list its
    // valid entry too.
    ASSERT_EQ(result.candidates.size(), 1u);
    EXPECT_EQ(result.candidates[0].directory, kept);
}

TEST_F(ImportScanner, unreadableInputsAreCountedAndNeverStopTheScan)
{
    const auto found = folder("found");
    struct Case {
        const char* what;
        std::string file;
        std::string text;
        std::int64_t skipped;
    };
    // A log counts as skipped when it has content but yields no JSON object. Line feeds alone
    // count, an empty log does not, and one readable object is enough even if it has no cwd and
    // garbage follows. In the cut log the string alone is as long as the head that is read, so its
    // first line never completes.
    const std::vector<Case> cases{
        {"JSON that does not parse", ".codex/.codex-global-state.json", "{\"active-workspace-roots\": [", 1},
        {"JSON whose top level is a scalar", ".dsh/workspace.json", "42", 1},
        {"a log of line feeds only", ".plovis/projects/a.jsonl", "\n\n\n", 1},
        {"a log of garbage", ".plovis/projects/b.jsonl", "not json\n{also not\n", 1},
        {"an empty log", ".plovis/projects/c.jsonl", "", 0},
        {"a log whose object lacks cwd", ".plovis/projects/d.jsonl", "{\"type\":\"x\"}\nnot json\n", 0},
        {"a log cut in its first line", ".plovis/projects/e.jsonl",
         "{\"cwd\":\"" + std::string(TerminalProjectImportScanner::sessionLogHeadBytes, 'x') + "\"}\n", 1},
        {"a readable log", ".plovis/projects/f.jsonl", "{\"cwd\":" + quoted(found) + "}\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the folders the table writes to, so a count comes from the current case alone.
        fs::remove_all(home.root() / ".plovis");
        fs::remove_all(home.root() / ".codex");
        fs::remove_all(home.root() / ".dsh");
        write(c.file, c.text);
        EXPECT_EQ(scan().skippedRecords, c.skipped);
    }
    // The last case's readable log is still in place and gives the one candidate.
    EXPECT_EQ(scan().candidates.size(), 1u);

    // Not regular files: a link to a settings file, a pipe where a log should be, a folder.
    fs::remove_all(home.root() / ".plovis");
    write("real-claude.json", R"({"projects":{}})");
    // The target is valid JSON, so the count for it can only come from its being a link.
    fs::create_symlink(home.root() / "real-claude.json", home.root() / ".claude.json");
    fs::create_directories(home.root() / ".claude" / "projects");
    // Opening a pipe for reading normally blocks until a writer appears, so a scanner that opened
    // it like a log would hang here instead of failing.
    ASSERT_EQ(::mkfifo((home.root() / ".claude/projects/pipe.jsonl").c_str(), 0600), 0);
    // Has a matching name but is a folder, and adds nothing to the skipped count below.
    fs::create_directories(home.root() / ".fenmoor/sessions/folder.json");
    write(".fenmoor/sessions/s.json", "{\"workspace\":" + quoted(found) + "}");
    const auto result = scan();
    EXPECT_EQ(result.skippedRecords, 2) << "the link and the pipe";
    ASSERT_EQ(result.candidates.size(), 1u);
    EXPECT_EQ(result.candidates[0].sources, std::set<Source>{Source::fenmoor});
}

TEST_F(ImportScanner, jsonFilesAreReadUpToEightMebibytes)
{
    const auto found = folder("big");
    const std::string head = "{\"workspace\":" + quoted(found) + ",\"pad\":\"";
    // Builds a file of exactly the given size: head, filler and two closing characters. With a
    // head of 60 bytes and a size of 100, the filler is 38. The size must be at least the head
    // plus two, or the unsigned subtraction wraps.
    const auto padded = [&](std::int64_t size) {
        return head + std::string(static_cast<std::size_t>(size) - head.size() - 2, 'x') + "\"}";
    };
    write(".fenmoor/sessions/a.json", padded(TerminalProjectImportScanner::maximumJSONBytes));
    auto result = scan();
    EXPECT_EQ(result.skippedRecords, 0);
    EXPECT_EQ(result.candidates.size(), 1u);
    // Rewrites the same file one byte larger. It is then counted as skipped and its folder is
    // lost, although the folder stands near the start of the text.
    write(".fenmoor/sessions/a.json", padded(TerminalProjectImportScanner::maximumJSONBytes + 1));
    result = scan();
    EXPECT_EQ(result.skippedRecords, 1);
    EXPECT_TRUE(result.candidates.empty());
}

TEST_F(ImportScanner, walksStopAtTheirLimits)
{
    const auto shallow = folder("shallow");
    const auto deep = folder("deep");
    const auto deeper = folder("deeper");
    // Eight nested folders hold a level-9 log; nine hold one at level 10.
    std::string eight = ".plovis/projects";
    for (int i = 1; i <= 8; ++i)
        eight += "/d" + std::to_string(i);
    write(eight + "/log.jsonl", "{\"cwd\":" + quoted(deep) + "}");
    write(eight + "/d9/log.jsonl", "{\"cwd\":" + quoted(deeper) + "}");
    // Hidden entries and the skipped folder names are never entered.
    for (const char* skipped : {".hidden", "node_modules", "subagents", "logs", "cache", "blobs"})
        write(std::string(".plovis/projects/") + skipped + "/log.jsonl", "{\"cwd\":" + quoted(shallow) + "}");
    auto result = scan();
    // One candidate settles both rules: "deeper" would show that the depth limit failed, "shallow"
    // that a skipped folder was entered.
    ASSERT_EQ(result.candidates.size(), 1u);
    EXPECT_EQ(result.candidates[0].directory, deep);

    // 4,000 entries (the folders above count too) are walked whole; one more stops the walk,
    // which still reads what it listed.
    fs::remove_all(home.root() / ".plovis");
    // The only log in this folder. With f1 to f3999 it makes exactly 4,000 entries, and those
    // empty files have no log extension, so they add to the walk but not to the records.
    write(".workbuddy/projects/0000.jsonl", "{\"cwd\":" + quoted(shallow) + "}");
    for (int i = 1; i < 4000; ++i)
        write(".workbuddy/projects/f" + std::to_string(i), "");
    result = scan();
    EXPECT_FALSE(result.truncated);
    EXPECT_EQ(result.candidates.size(), 1u);
    // Entry 4,001.
    write(".workbuddy/projects/f4000", "");
    result = scan();
    EXPECT_TRUE(result.truncated);
    EXPECT_EQ(result.candidates.size(), 1u);
}

TEST_F(ImportScanner, titlesNameACandidateOnlyWhenTheyFit)
{
    struct Case {
        std::string title;
        std::string name;
    };
    // Titles are trimmed before they are judged: "  Padded  " loses its spaces and three spaces
    // become blank. A blank title, one of 121 characters or one with an inner line feed gives way
    // to the folder's own name.
    const std::vector<Case> cases{
        {std::string(120, 't'), std::string(120, 't')},
        {std::string(121, 't'), "folder"},
        {"   ", "folder"},
        {"two\nlines", "folder"},
        {"  Padded  ", "Padded"},
    };
    const auto target = folder("folder");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        write(".dsh/workspaces/w.json",
              R"({"version":2,"record":{"path":)" + quoted(target) + R"(,"title":)" + quoted(c.title) + "}}");
        const auto result = scan();
        ASSERT_EQ(result.candidates.size(), 1u);
        EXPECT_EQ(result.candidates[0].name, c.name);
    }
}

TEST_F(ImportScanner, overridesCountOnlyWhenAbsolute)
{
    const auto found = folder("found");
    // The log at the default place, which is found whenever the override is ignored.
    write(".codex/sessions/r.jsonl", R"({"type":"session_meta","payload":{"cwd":)" + quoted(found) + "}}");
    // This "elsewhere" stands directly in the home and plays the tool's folder; the one its record
    // names is work/elsewhere.
    write("elsewhere/sessions/r.jsonl",
          R"({"type":"session_meta","payload":{"cwd":)" + quoted(folder("elsewhere")) + "}}");
    // A tilde is accepted in a record's cwd but not expanded in this variable, so both values
    // leave the default folder in use.
    for (const std::string value : {"~/elsewhere", ""}) {
        SCOPED_TRACE(value);
        const auto result = scan({{"CODEX_HOME", value}});
        ASSERT_EQ(result.candidates.size(), 1u);
        EXPECT_EQ(result.candidates[0].directory, found);
    }
    EXPECT_EQ(scan({{"CODEX_HOME", (home.root() / "elsewhere").string()}}).candidates.at(0).name, "elsewhere");
    // An absolute override replaces the default even when it does not exist; the log under .codex
    // is not used as a fallback.
    EXPECT_TRUE(scan({{"CODEX_HOME", "/no/such/codex"}}).candidates.empty());
}

TEST_F(ImportScanner, codexLogsNameTheirFolderInTheFirstSessionMetaLine)
{
    const auto found = folder("found");
    std::string late;
    for (int i = 0; i < 32; ++i)
        late += "{\"type\":\"event\"}\n";
    write(".codex/sessions/late.jsonl", late + R"({"type":"session_meta","payload":{"cwd":)" + quoted(found) + "}}\n");
    // The first session_meta settles the matter: it has no cwd, and the second, which has one, is
    // not consulted. Other tools' logs differ, since there a line without cwd is passed over.
    write(".codex/sessions/nocwd.jsonl", R"({"type":"session_meta","payload":{}})"
                                         "\n"
                                         R"({"type":"session_meta","payload":{"cwd":)"
                                             + quoted(found) + "}}\n");
    const auto result = scan();
    EXPECT_TRUE(result.candidates.empty());
    // Both logs hold readable JSON, so finding no folder in them is not a skipped record.
    EXPECT_EQ(result.skippedRecords, 0);
}

TEST_F(ImportScanner, dshFilesAreReadByTheirNameOrFolderAndTriedInBothShapes)
{
    const auto a = folder("a");
    const auto b = folder("b");
    // The content is a valid record, but the file is neither called workspace.json nor kept in a
    // workspaces folder, so it is left alone.
    write(".dsh/other/notes.json", R"({"version":2,"record":{"path":)" + quoted(a) + "}}");
    // The name suggests the table shape, but the unit is another one and the tables are empty.
    // Folder b is found only because the record shape is tried as well.
    write(".dsh/state/workspace.json",
          R"({"unit":{"name":"other"},"tables":{},"version":2,"record":{"path":)" + quoted(b) + "}}");
    const auto result = scan();
    ASSERT_EQ(result.candidates.size(), 1u);
    EXPECT_EQ(result.candidates[0].directory, b);
}

TEST_F(ImportScanner, candidatesSortByNameAsAFileBrowserDoes)
{
    write(".dsh/workspaces/1.json",
          R"({"version":2,"record":{"path":)" + quoted(folder("x/10")) + R"(,"title":"project 10"}})");
    write(".dsh/workspaces/2.json",
          R"({"version":2,"record":{"path":)" + quoted(folder("x/2")) + R"(,"title":"project 2"}})");
    // Without titles this folder and the next are both called App, so their order must come from
    // the directory. Reading order would put b first, since 3.json names it.
    write(".dsh/workspaces/3.json", R"({"version":2,"record":{"path":)" + quoted(folder("b/App")) + "}}");
    write(".dsh/workspaces/4.json", R"({"version":2,"record":{"path":)" + quoted(folder("a/App")) + "}}");
    std::vector<std::string> order;
    // Looping over a member of the returned temporary is fine: binding the range to it keeps the
    // whole result alive until the loop ends.
    for (const auto& c : scan().candidates)
        order.push_back(c.name + "@" + fs::path(c.directory).parent_path().filename().string());
    // Digits compare as numbers, so 2 comes before 10; a plain character comparison would put
    // "project 10" first.
    EXPECT_EQ(order, (std::vector<std::string>{"App@a", "App@b", "project 2@x", "project 10@x"}));
}

TEST(ImportNormalization, pathsAreAbsoluteExistingFoldersWithoutControlCharacters)
{
    TemporaryHome home;
    fs::create_directories(home.root() / "src");
    const auto src = fs::canonical(home.root() / "src").string();
    // No home is passed in, yet the tilde has to lead into the temporary one, so home must stay
    // alive during these calls.
    EXPECT_EQ(TerminalProjectImportScanner::normalizedDirectory("~/src"), src);
    EXPECT_EQ(TerminalProjectImportScanner::normalizedDirectory(src + "//"), src);
    EXPECT_EQ(TerminalProjectImportScanner::normalizedDirectory(src + "/../src"), src);
    // The root must survive the removal of trailing slashes that the "//" case needs.
    EXPECT_EQ(TerminalProjectImportScanner::normalizedDirectory("/"), "/");
    EXPECT_FALSE(TerminalProjectImportScanner::normalizedDirectory("src"));
    // Spaces are not trimmed from a path, so a leading one makes it relative.
    EXPECT_FALSE(TerminalProjectImportScanner::normalizedDirectory(" " + src));
    EXPECT_FALSE(TerminalProjectImportScanner::normalizedDirectory(src + "\n"));
    EXPECT_TRUE(containsControlCharacter("a\x1f"));
    // The check covers bytes below 0x20: 0x1f is caught, while 0x7f and the bytes of a non-ASCII
    // letter pass.
    EXPECT_FALSE(containsControlCharacter("a\x7f\u00e9"));
}
