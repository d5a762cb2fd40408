/*
 * Routes the actions of the profiles section to where they take effect: opening goes to the
 * workspace callback, while default, delete and save go to the store. The section's own state is
 * the one profile being edited. add() and edit() fill that slot, cancelEditing() and saveEditing()
 * empty it, and all four go through setEditing() so that listeners are told.
 */
#include "app/model/profiles/TerminalProfilesSectionModel.h"

#include "app/model/L10n.h"

namespace corvane {

TerminalProfilesSectionModel::TerminalProfilesSectionModel(TerminalProfileWorkspace workspace,
                                                           TerminalProfileStore& store)
    : workspace_(std::move(workspace)), store_(store)
{}

TerminalPreferences* TerminalProfilesSectionModel::preferences() const
{
    // Null both when no callback was given and when the callback returns null, so callers must
    // check the result.
    return workspace_.preferences ? workspace_.preferences() : nullptr;
}

void TerminalProfilesSectionModel::add()
{
    TerminalProfile blank;
    // With a fresh id, a later save finds no match in the store and appends instead of replacing.
    blank.id = Uuid::random();
    setEditing(blank);
}

void TerminalProfilesSectionModel::open(const TerminalProfile& profile) const
{
    if (workspace_.openNewTab)
        workspace_.openNewTab(profile);
}

void TerminalProfilesSectionModel::setDefault(const TerminalProfile& profile) { store_.setDefault(profile.id); }

void TerminalProfilesSectionModel::edit(const TerminalProfile& profile) { setEditing(profile); }

void TerminalProfilesSectionModel::remove(const TerminalProfile& profile) { store_.deleteProfile(profile.id); }

void TerminalProfilesSectionModel::cancelEditing() { setEditing(std::nullopt); }

void TerminalProfilesSectionModel::saveEditing(const TerminalProfile& profile)
{
    // The store is updated before the editor closes, so listeners of editingChanged already find
    // the saved profile in the list.
    store_.upsert(profile);
    setEditing(std::nullopt);
}

std::string TerminalProfilesSectionModel::iconSymbol(const TerminalProfile& profile)
{
    return profile.isDefault ? "star.fill" : "terminal";
}

std::string TerminalProfilesSectionModel::subtitle(const TerminalProfile& profile)
{
    return L10n::string(titleKey(profile.shell)) + " · " + L10n::string(titleKey(profile.promptStyle));
}

void TerminalProfilesSectionModel::setEditing(std::optional<TerminalProfile> profile)
{
    // Assigned before notifying, so a listener that reads editingProfile() gets the new state.
    editingProfile_ = std::move(profile);
    editingChanged.notify();
}

} // namespace corvane
