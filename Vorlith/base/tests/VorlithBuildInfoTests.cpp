/*
 * Checks the form of the build information: a full revision of 40 lower-case hexadecimal digits
 * and an identifier derived from it.
 */
#include <gtest/gtest.h>

#include <string>

#include "Vorlith/base/VorlithBuildInfo.h"

using namespace vorlith;

TEST(VorlithBuildInfoTest, sourceRevisionIsFortyLowerCaseHexDigits)
{
    const std::string_view revision = VorlithBuildInfo::sourceRevision;
    ASSERT_EQ(revision.size(), 40u);
    for (char c : revision) {
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << revision;
    }
}

TEST(VorlithBuildInfoTest, buildIdentifierIsTheShortRevisionMarkedModified)
{
    const std::string_view id = VorlithBuildInfo::buildIdentifier();
    // Twelve revision digits and the nine characters of "-modified" make 21.
    EXPECT_EQ(id.size(), 21u);
    EXPECT_EQ(id.substr(0, 12), VorlithBuildInfo::sourceRevision.substr(0, 12));
    EXPECT_EQ(id.substr(12), "-modified");
    // Equal data pointers mean both calls view the same storage.
    EXPECT_EQ(VorlithBuildInfo::buildIdentifier().data(), id.data()); // made once
    EXPECT_EQ(VorlithBuildInfo::commit, "main");
}
