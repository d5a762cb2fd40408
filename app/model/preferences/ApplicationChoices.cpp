/*
 * Maps icon choices to image names and passes both to one process-wide handler, which setHandler
 * must install before apply has any effect.
 */
#include "app/model/preferences/ApplicationChoices.h"

namespace corvane {

namespace {
AppIconManager::Handler& handler()
{
    static AppIconManager::Handler instance;
    return instance;
}
} // namespace

std::string_view AppIconManager::assetName(AppIconChoice choice)
{
    switch (choice) {
    case AppIconChoice::defaultTerminal: return "AppIconDefaultPreview";
    case AppIconChoice::cat: return "AppIconCat";
    case AppIconChoice::fox: return "AppIconFox";
    case AppIconChoice::panda: return "AppIconPanda";
    case AppIconChoice::owl: return "AppIconOwl";
    case AppIconChoice::dog: return "AppIconDog";
    }
    return "AppIconDefaultPreview";
}

// The choice is not remembered: a handler installed later is not told of earlier calls.
void AppIconManager::apply(AppIconChoice choice)
{
    if (handler())
        handler()(choice, assetName(choice));
}

void AppIconManager::setHandler(Handler h) { handler() = std::move(h); }

} // namespace corvane
