#pragma once

#include "app/model/preferences/TerminalPreferences.h"
#include "app/model/profiles/TerminalProfileStore.h"
#include "app/model/skins/CustomTerminalSkin.h"
#include "app/platform/UserDefaults.h"
#include "app/ui/settings/SettingsView.h"
#include "app/ui/settings/SettingsWindowSession.h"
#include "app/ui/tests/OffscreenApplication.h"
#include "common/tests/TemporaryHome.h"

#include <QAbstractButton>
#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

namespace corvane::testing {

// One private home for the whole program (the shared stores read it on first use), and no
// keyring: every key save fails, as with a locked or missing Secret Service.
class SettingsHomeEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        home_ = std::make_unique<TemporaryHome>();
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvane-test-bus", 1);
    }
    void TearDown() override { home_.reset(); }

private:
    std::unique_ptr<TemporaryHome> home_;
};

// A settings view over its own defaults, preferences, profiles and session.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        offscreenApplication();
        CustomTerminalSkinStore::setActive(std::nullopt);
        defaults = std::make_unique<UserDefaults>((home.root() / "defaults.json").string());
        preferences = std::make_unique<TerminalPreferences>(*defaults);
        profiles = std::make_unique<TerminalProfileStore>(*defaults);
    }
    void TearDown() override
    {
        view.reset();
        drainEvents();
        CustomTerminalSkinStore::setActive(std::nullopt);
    }

    ui::SettingsView& open(ui::SettingsTab tab = ui::SettingsTab::appearance)
    {
        if (!view) {
            view = std::make_unique<ui::SettingsView>(*preferences, *profiles, session);
            view->resize(980, 680);
        }
        view->selectTab(tab);
        drainEvents();
        return *view;
    }

    // The named child of the section now shown.
    template <class T>
    T* find(const QString& name) const
    {
        return view->page()->findChild<T*>(name);
    }
    template <class T>
    QList<T*> findAll(const QString& name) const
    {
        return view->page()->findChildren<T*>(name);
    }
    void settle()
    {
        drainEvents();
        view->refresh();
        drainEvents();
    }

    TemporaryHome home;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<TerminalPreferences> preferences;
    std::unique_ptr<TerminalProfileStore> profiles;
    ui::SettingsWindowSession session;
    std::unique_ptr<ui::SettingsView> view;
};

} // namespace corvane::testing
