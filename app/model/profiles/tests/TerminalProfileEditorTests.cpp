/*
 * Pins down how the profile editor turns a profile into editable text and back, and how the
 * profile list passes its actions on. The editor tests build an editor from a profile, change its
 * public fields and then save or call makeProfile, with callbacks that write into locals to show
 * what was delivered. The section test runs one long sequence against a real store over a defaults
 * file in a temporary home, so each step builds on the state the earlier ones left.
 */
#include "app/model/profiles/TerminalProfileEditorModel.h"
#include "app/model/profiles/TerminalProfilesSectionModel.h"
#include "common/tests/TemporaryHome.h"

#include <gtest/gtest.h>

using namespace corvane;
using Editor = TerminalProfileEditorModel;
using Env = std::map<std::string, std::string>;

// Formatting sorts by key and puts no newline after the last entry. Parsing is the lenient
// direction: it drops lines it cannot use instead of failing.
TEST(TerminalProfileEditor, environmentTextRoundTrips)
{
    EXPECT_EQ(Editor::formatEnvironment({{"B", "2"}, {"A", "1"}}), "A=1\nB=2");
    EXPECT_EQ(Editor::formatEnvironment({}), "");
    EXPECT_EQ(Editor::formatEnvironment({{"a", "1"}, {"B", "2"}}), "B=2\na=1") << "code-point order";
    // The first '=' splits a line, so "A=b=c" gives A the value "b=c", and a repeated key keeps
    // its last value. Blanks around the key go, but those right after '=' stay: "  \tKEY  = value
    // " gives KEY the value " value". There is no shell or comment syntax, so "export X" and "#
    // note" are plain keys.
    const std::vector<std::pair<std::string, Env>> cases = {
        {"A=1\nA=2", {{"A", "2"}}},
        {"A=b=c", {{"A", "b=c"}}},
        {"KEY=", {{"KEY", ""}}},
        {"=value\nnoequals\n\n", {}},
        {"  \tKEY  = value  \n", {{"KEY", " value"}}},
        {"export X=1\n# note=2", {{"export X", "1"}, {"# note", "2"}}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Editor::parseEnvironment(text), expected) << text;
}

TEST(TerminalProfileEditor, fieldsComeFromTheNormalizedProfile)
{
    TerminalProfile p;
    p.id = Uuid::random();
    p.name = " Work ";
    // Normalization trims the key " A" to "A" before the text is built, and the empty startup
    // command below gets no line of its own.
    p.environment = {{"B", "2"}, {" A", "1"}};
    p.startupCommands = {" ls ", "", "make"};
    p.isFavorite = true;
    p.sortIndex = 5;
    const Editor editor(p, {}, {});
    EXPECT_EQ(editor.id, p.id);
    EXPECT_EQ(editor.name, "Work");
    EXPECT_EQ(editor.environmentText, "A=1\nB=2");
    EXPECT_EQ(editor.startupText, "ls\nmake");
    EXPECT_FALSE(editor.makeDefault);
    EXPECT_TRUE(editor.canChangeMakeDefault());
}

TEST(TerminalProfileEditor, saveMakesANormalizedProfileThatIsNeverAFavourite)
{
    TerminalProfile p;
    p.id = Uuid::random();
    p.name = "Old";
    p.shell = ProfileShellKind::custom;
    p.customShellPath = "/opt/bin/nu";
    p.isFavorite = true;
    p.sortIndex = 9;
    // Stays empty until the save callback runs, which lets the test tell a refused save from one
    // that delivered a profile.
    std::optional<TerminalProfile> saved;
    bool cancelled = false;
    Editor editor(
        p, [&] { cancelled = true; }, [&](const TerminalProfile& out) { saved = out; });

    // A name of nothing but blanks and newlines counts as empty. save() checks this itself, so
    // calling it without asking canSave() first delivers nothing.
    editor.name = " \n ";
    EXPECT_FALSE(editor.canSave());
    editor.save();
    EXPECT_FALSE(saved);

    editor.name = "  New name ";
    // Leaving the custom shell hides the path field but does not clear it, so switching back would
    // not lose the path.
    editor.shell = ProfileShellKind::zsh;
    EXPECT_FALSE(editor.showsCustomShellPath());
    editor.startupText = "ls\n\n   make  ";
    // "broken" has no '=' and is dropped on save without blocking it.
    editor.environmentText = "X=1\nbroken";
    ASSERT_TRUE(editor.canSave());
    editor.save();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->id, p.id);
    EXPECT_EQ(saved->name, "New name");
    EXPECT_EQ(saved->customShellPath, "/opt/bin/nu") << "a hidden field keeps its text";
    EXPECT_EQ(saved->startupCommands, (std::vector<std::string>{"ls", "make"}));
    EXPECT_EQ(saved->environment, (Env{{"X", "1"}}));
    // The favourite mark and the index 9 of the edited profile are not carried over; the saved
    // profile has the plain values false and 0.
    EXPECT_FALSE(saved->isFavorite);
    EXPECT_EQ(saved->sortIndex, 0);
    EXPECT_FALSE(saved->isDefault);
    editor.cancel();
    EXPECT_TRUE(cancelled);
}

TEST(TerminalProfileEditor, theDefaultProfileStaysDefault)
{
    TerminalProfile p = TerminalProfile::builtInDefault();
    Editor editor(p, {}, {});
    EXPECT_TRUE(editor.makeDefault);
    EXPECT_FALSE(editor.canChangeMakeDefault());
    // Writes the field directly, past what canChangeMakeDefault() allows, to show that
    // makeProfile() keeps the mark regardless of the field.
    editor.makeDefault = false;
    EXPECT_TRUE(editor.makeProfile().isDefault);
}

TEST(TerminalProfilesSection, actionsGoToTheStoreAndTheWorkspace)
{
    // Declared first so that it is destroyed last, after the defaults and the store that work on
    // its file.
    corvane::testing::TemporaryHome home;
    UserDefaults defaults(home.defaultsFile());
    TerminalProfileStore store(defaults);
    std::vector<std::string> opened;
    TerminalProfilesSectionModel section(
        {[&](const TerminalProfile& p) { opened.push_back(p.name); }, [] { return nullptr; }}, store);

    // add() only opens a draft for editing; the one profile counted below is the built-in default.
    section.add();
    ASSERT_TRUE(section.editingProfile());
    EXPECT_EQ(section.editingProfile()->name, "");
    EXPECT_FALSE(section.editingProfile()->isDefault);
    section.cancelEditing();
    EXPECT_FALSE(section.editingProfile());
    EXPECT_EQ(store.profiles().size(), 1u) << "add then cancel changes nothing";

    section.add();
    // A copy, because saveEditing() ends the editing. It keeps the id that add() gave the draft,
    // which is how the saved profile is found afterwards.
    auto blank = *section.editingProfile();
    blank.name = "Work";
    section.saveEditing(blank);
    EXPECT_FALSE(section.editingProfile());
    ASSERT_EQ(store.profiles().size(), 2u);
    const auto work = *store.profileWithID(blank.id);

    section.open(work);
    EXPECT_EQ(opened, std::vector<std::string>{"Work"});
    EXPECT_EQ(TerminalProfilesSectionModel::iconSymbol(work), "terminal");
    EXPECT_TRUE(TerminalProfilesSectionModel::canDelete(work));
    const auto builtIn = store.defaultProfile();
    EXPECT_EQ(TerminalProfilesSectionModel::iconSymbol(builtIn), "star.fill");
    EXPECT_FALSE(TerminalProfilesSectionModel::canSetDefault(builtIn));
    EXPECT_FALSE(TerminalProfilesSectionModel::canDelete(builtIn));
    EXPECT_EQ(TerminalProfilesSectionModel::subtitle(work), "Login Shell · System");

    // Has to come before the removal: the built-in profile can go only once another one is the
    // default.
    section.setDefault(work);
    EXPECT_EQ(store.defaultProfile().id, work.id);
    // Fetches the profile again because the copy in builtIn was taken while it was the default and
    // still carries that mark.
    section.remove(*store.profileWithID(builtIn.id));
    EXPECT_EQ(store.profiles().size(), 1u);
    section.remove(store.defaultProfile());
    EXPECT_EQ(store.profiles().size(), 1u) << "the default is never deleted";
}
