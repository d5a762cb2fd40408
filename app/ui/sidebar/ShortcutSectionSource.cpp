/*
 * Fills a ShortcutSectionModel with functions that forward to a workspace and to
 * TerminalShortcutStore. Those that need the workspace hold it weakly and lock it on each call, so
 * the model does not keep a closed window's workspace alive. Once it is gone, queries answer with
 * a neutral value (no items, false, an empty JSON array), edits do nothing and playback reports
 * that it is not possible. Opening the shortcuts file runs through one helper for both the default
 * application and a chosen editor.
 */
#include "app/ui/sidebar/ShortcutSectionSource.h"

#include "app/features/shortcuts/TerminalShortcutExternalEditor.h"
#include "app/features/shortcuts/TerminalShortcutStore.h"
#include "app/model/workspace/TerminalWorkspace.h"

#include <QProcess>
#include <QStringList>

#include <algorithm>

namespace corvane::ui {

namespace {

// The file written afresh, then handed to the program.
bool openShortcutsFile(const std::shared_ptr<TerminalWorkspace>& workspace,
                       const std::optional<TerminalShortcutExternalEditor>& editor)
{
    // Saving comes first so that the program opens the current shortcuts; if it fails, nothing is
    // started.
    if (!TerminalShortcutStore::save(workspace->shortcuts()))
        return false;
    const auto command = TerminalShortcutExternalEditor::commandLine(TerminalShortcutStore::fileURL(), editor);
    // An editor runs inside a new terminal tab, and no tab means failure. Without one, the command
    // starts as a separate process that outlives this application.
    if (editor)
        return workspace->openCommandTab(command) != nullptr;
    QStringList arguments;
    // The first element is the program and the rest its arguments, so the command must not be
    // empty. For {"xdg-open", path}, front() is xdg-open and the loop, starting at 1, collects
    // just the path.
    for (std::size_t i = 1; i < command.size(); ++i)
        arguments << QString::fromStdString(command[i]);
    return QProcess::startDetached(QString::fromStdString(command.front()), arguments);
}

} // namespace

ShortcutSectionModel shortcutSectionModel(const std::shared_ptr<TerminalWorkspace>& workspace)
{
    std::weak_ptr<TerminalWorkspace> weak = workspace;
    ShortcutSectionModel model;
    // A plain pointer into the workspace, unlike the weak functions below: it is valid only while
    // the workspace lives, and the workspace passed in must not be null.
    model.changed = &workspace->objectWillChange;
    // Returns a fresh snapshot on each call; the items are copies and do not follow later edits.
    model.shortcuts = [weak] {
        std::vector<ShortcutSectionItem> items;
        if (const auto w = weak.lock())
            for (const auto& s : w->shortcuts())
                items.push_back({.id = s.id,
                                 .title = s.title,
                                 .durationMilliseconds = s.durationMilliseconds,
                                 .eventCount = static_cast<std::int64_t>(s.eventCount()),
                                 .hasProtectedInput = s.hasProtectedInput,
                                 .requiresUserAuthentication = s.requiresUserAuthentication,
                                 .allowsAutomationPlayback = s.allowsAutomationPlayback});
        return items;
    };
    model.isRecording = [weak] {
        const auto w = weak.lock();
        return w && w->isRecordingShortcut();
    };
    model.startRecording = [weak] {
        if (const auto w = weak.lock())
            w->startShortcutRecording();
    };
    model.stopRecording = [weak] {
        if (const auto w = weak.lock())
            (void)w->stopShortcutRecording();
    };
    // done receives an error text, or nothing on success. An early exit calls it before play()
    // returns, so a caller has to be ready for an immediate answer.
    model.play = [weak](const Uuid& id, std::function<void(std::optional<std::string>)> done) {
        const auto w = weak.lock();
        if (!w)
            return done(localizedDescription(TerminalShortcutPlaybackError::notPlayable));
        const auto& list = w->shortcuts();
        const auto found = std::find_if(list.begin(), list.end(), [&](const auto& s) { return s.id == id; });
        // Two cases cannot be played: the shortcut was deleted since the list was drawn, or it has
        // no context of its own and no tab is selected to play it in.
        if (found == list.end() || (!found->executionContext && !w->selectedSession()))
            return done(localizedDescription(TerminalShortcutPlaybackError::notPlayable));
        w->playShortcut(*found, w->savedSSHProfiles(),
                        [done](std::optional<TerminalWorkspace::UserShortcutPlaybackError> error) {
                            done(error ? std::optional(localizedDescription(*error)) : std::nullopt);
                        });
    };
    model.rename = [weak](const Uuid& id, const std::string& title) {
        if (const auto w = weak.lock())
            w->renameShortcut(id, title);
    };
    model.setRequiresUserAuthentication = [weak](const Uuid& id, bool value) {
        if (const auto w = weak.lock())
            w->setShortcutRequiresAuthentication(value, id);
    };
    model.setAllowsAutomationPlayback = [weak](const Uuid& id, bool value) {
        if (const auto w = weak.lock())
            w->setShortcutAllowsAutomationPlayback(value, id);
    };
    model.remove = [weak](const Uuid& id) {
        if (const auto w = weak.lock())
            (void)TerminalShortcutStore::removeShortcut(*w, id);
    };
    model.jsonText = [weak] {
        const auto w = weak.lock();
        // The fallback is a valid empty array, so a JSON reader can still parse it.
        return w ? TerminalShortcutStore::shortcutsJSONText(*w) : std::string("[]");
    };
    model.replaceFromJSON = [weak](const std::string& json) {
        if (const auto w = weak.lock())
            TerminalShortcutStore::replaceShortcuts(*w, json);
    };
    model.openExternally = [weak] {
        const auto w = weak.lock();
        return w && openShortcutsFile(w, std::nullopt);
    };
    // Needs no workspace and asks for the installed editors anew on each call.
    model.externalEditors = [] {
        std::vector<std::string> names;
        for (const auto& editor : TerminalShortcutExternalEditor::installed())
            names.push_back(editor.name);
        return names;
    };
    model.openInEditor = [weak](const std::string& name) {
        const auto w = weak.lock();
        if (!w)
            return false;
        // Looked up again: the editor may be gone since the menu was shown.
        const auto editors = TerminalShortcutExternalEditor::installed();
        const auto found = std::find_if(editors.begin(), editors.end(), [&](const auto& e) { return e.name == name; });
        // An editor that is no longer found gives false before the file is written.
        return found != editors.end() && openShortcutsFile(w, *found);
    };
    return model;
}

} // namespace corvane::ui
