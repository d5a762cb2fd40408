/*
 * Joins the shortened revision and suffix once; the static string keeps the returned view valid.
 */
#include "Vorlith/base/VorlithBuildInfo.h"

#include <string>

namespace vorlith::VorlithBuildInfo {

std::string_view buildIdentifier()
{
    static const std::string identifier = std::string(sourceRevision.substr(0, 12)) + "-modified";
    return identifier;
}

} // namespace vorlith::VorlithBuildInfo
