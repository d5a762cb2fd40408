#pragma once

#include "app/features/update/UpdateVersion.h"

#include <QByteArray>

#include <optional>
#include <vector>

namespace corvane::ui {

// The items of an RSS appcast feed: title, link, release-notes link, the build version and
// the shown version (as elements or as attributes of the enclosure), the minimum system
// version and the channel. Links that are not https are dropped. None for text that is not a
// well-formed RSS document.
[[nodiscard]] std::optional<std::vector<AppcastItem>> parseAppcast(const QByteArray& xml);

} // namespace corvane::ui
