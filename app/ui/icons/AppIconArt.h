#pragma once

#include "app/model/preferences/ApplicationChoices.h"

#include <QIcon>
#include <QImage>

#include <optional>
#include <string_view>

namespace corvane::ui {

// The application's icon images, drawn rather than loaded: "AppIconDefaultPreview" (the
// terminal), "AppIconCat", "AppIconFox", "AppIconPanda", "AppIconOwl" and "AppIconDog".
// None for any other name.
[[nodiscard]] std::optional<QImage> appIconImage(std::string_view assetName, int size = 256);
[[nodiscard]] std::optional<QIcon> appIcon(std::string_view assetName);

// The choice's preview image, none when the catalogue lacks its asset.
[[nodiscard]] std::optional<QImage> previewImage(AppIconChoice choice, int size = 64);

// Makes the preferences' icon choice the icon of every window of the application. Without
// the choice's image the current icon stays. `lookup` replaces the image catalogue (tests).
using AppIconLookup = std::optional<QIcon> (*)(std::string_view assetName);
void installAppIconHandler(AppIconLookup lookup = &appIcon);

} // namespace corvane::ui
