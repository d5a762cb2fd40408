#pragma once

#include "common/Signal.h"

namespace corvane {

// "CorvaneRecommendationBlacklistChanged": announced on the main thread after a blacklist
// file was changed outside the sidebar (the settings' removal of an entry); every open
// workspace then reads both blacklists again.
[[nodiscard]] Signal<>& recommendationBlacklistChanged();

} // namespace corvane
