#pragma once

#include "app/model/preferences/TerminalPreferences.h"
#include "app/platform/UserDefaults.h"
#include "common/tests/TemporaryHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace corvane::testing {

// A temporary home with user defaults in it; `stored()` reads the defaults file from disk.
class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override { CustomTerminalSkinStore::setActive(std::nullopt); }
    void TearDown() override
    {
        CustomTerminalSkinStore::setActive(std::nullopt);
        AppIconManager::setHandler({});
    }

    UserDefaults& defaults()
    {
        if (!defaults_)
            defaults_ = std::make_unique<UserDefaults>(home.defaultsFile());
        return *defaults_;
    }

    // Preferences over fresh defaults read from disk, as at the next start.
    std::unique_ptr<TerminalPreferences> reopen()
    {
        defaults_ = std::make_unique<UserDefaults>(home.defaultsFile());
        return std::make_unique<TerminalPreferences>(*defaults_);
    }

    // Values written before the preferences are made.
    void seed(const UserDefaults::Json& values)
    {
        UserDefaults seeding(home.defaultsFile());
        for (auto it = values.begin(); it != values.end(); ++it)
            seeding.set(it.key(), it.value());
        defaults_.reset();
    }

    [[nodiscard]] UserDefaults::Json stored() const
    {
        std::ifstream in(home.defaultsFile());
        if (!in)
            return UserDefaults::Json::object();
        std::stringstream text;
        text << in.rdbuf();
        return UserDefaults::Json::parse(text.str());
    }

    TemporaryHome home;

private:
    std::unique_ptr<UserDefaults> defaults_;
};

} // namespace corvane::testing
