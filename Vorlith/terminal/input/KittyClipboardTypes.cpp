/*
 * Merges clipboard representations and their aliases into one list, comparing names through
 * lowered copies while the output keeps the spelling it was given.
 */
#include "Vorlith/terminal/input/KittyClipboardTypes.h"

#include <algorithm>
#include <set>

namespace vorlith {

namespace {

std::string lowered(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return text;
}

} // namespace

std::vector<KittyClipboardRepresentation> KittyClipboardWriteContent::resolvedRepresentations() const
{
    std::vector<KittyClipboardRepresentation> resolved = representations;
    std::set<std::string> names;
    for (const KittyClipboardRepresentation& representation : representations)
        names.insert(lowered(representation.mimeType));
    for (const KittyClipboardAlias& alias : aliases) {
        const std::string name = lowered(alias.name);
        if (names.contains(name))
            continue;
        const std::string target = lowered(alias.target);
        // The search runs over representations, not resolved, so an alias of an alias finds no
        // source.
        const auto source = std::find_if(representations.begin(), representations.end(),
                                         [&](const auto& r) { return lowered(r.mimeType) == target; });
        if (source == representations.end())
            continue;
        // Claiming the name here makes a later alias of the same name lose; one skipped for want
        // of a target claims nothing.
        names.insert(name);
        resolved.push_back({alias.name, source->data});
    }
    return resolved;
}

} // namespace vorlith
