# cmake -DWORK=DIR -P DesktopExecTests.cmake: the Exec value for program paths with reserved
# characters, each written into an entry that desktop-file-validate must accept.
include("${CMAKE_CURRENT_LIST_DIR}/../DesktopExec.cmake")

# Pairs of program path and Exec value as it stands in the file.
set(cases
    "/usr/local/bin/corvane" "/usr/local/bin/corvane"
    "/opt/my apps/bin/corvane" "\"/opt/my apps/bin/corvane\""
    "/opt/50%/bin/corvane" "/opt/50%%/bin/corvane"
    "/opt/a$b/bin/corvane" "\"/opt/a\\\\$b/bin/corvane\""
    "/opt/it's/bin/corvane" "\"/opt/it's/bin/corvane\""
    "/opt/back\\slash/bin/corvane" "\"/opt/back\\\\\\\\slash/bin/corvane\""
    "/opt/say \"hi\"/bin/corvane" "\"/opt/say \\\\\"hi\\\\\"/bin/corvane\"")

set(failures 0)
list(LENGTH cases count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET cases ${i} program)
    list(GET cases ${j} expected)
    corvane_desktop_exec(value "${program}")
    if(NOT value STREQUAL expected)
        message(SEND_ERROR "Exec for ${program}: got ${value}, expected ${expected}")
        math(EXPR failures "${failures} + 1")
    endif()
    set(entry "${WORK}/case-${i}.desktop")
    file(WRITE "${entry}" "[Desktop Entry]\nType=Application\nName=Corvane\nExec=${value}\nIcon=corvane\n")
    execute_process(COMMAND desktop-file-validate "${entry}" RESULT_VARIABLE status OUTPUT_VARIABLE report
        ERROR_VARIABLE report)
    if(NOT status EQUAL 0 OR NOT report STREQUAL "")
        message(SEND_ERROR "desktop-file-validate rejects Exec=${value}: ${report}")
    endif()
endforeach()
