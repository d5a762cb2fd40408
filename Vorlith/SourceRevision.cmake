# Writes OUTPUT defining VorlithBuildInfo::sourceRevision from the git revision
# of SOURCE_DIR (40 zeros when git or the repository is missing). Run on every
# build; the file is rewritten only when the revision changed.
set(revision "")
find_package(Git QUIET)
if(GIT_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse HEAD
        OUTPUT_VARIABLE revision OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        set(revision "")
    endif()
endif()
string(TOLOWER "${revision}" revision)
if(NOT revision MATCHES "^[0-9a-f]+$")
    set(revision "")
endif()
string(LENGTH "${revision}" length)
if(NOT length EQUAL 40)
    set(revision "0000000000000000000000000000000000000000")
endif()
set(content "// Written by Vorlith/SourceRevision.cmake at build time.
#include \"Vorlith/base/VorlithBuildInfo.h\"

namespace vorlith::VorlithBuildInfo {
const std::string_view sourceRevision = \"${revision}\";
} // namespace vorlith::VorlithBuildInfo
")
set(old "")
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL content)
    file(WRITE "${OUTPUT}" "${content}")
endif()
