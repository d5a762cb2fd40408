# Shared build settings and the helpers every module uses.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

# A faster linker when Debian's mold is there (scripts/packages.txt), lld otherwise.
find_program(CORVANE_MOLD mold)
find_program(CORVANE_LLD ld.lld)
if(CORVANE_MOLD)
    add_link_options(-fuse-ld=mold)
elseif(CORVANE_LLD)
    add_link_options(-fuse-ld=lld)
endif()

# RelWithDebInfo builds carry line tables only (backtraces, profiles and breakpoints by line
# still work): full debug info makes every object several times larger and compiles a third
# slower. CORVANE_FULL_DEBUG_INFO=ON brings variables and types back for a debugging session.
option(CORVANE_FULL_DEBUG_INFO "Full debug info in RelWithDebInfo builds (line tables only when OFF)" OFF)
if(NOT CORVANE_FULL_DEBUG_INFO)
    add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)
endif()

# Unity builds: a target that opts in compiles its sources in groups, each group one
# translation unit, so the heavy headers (Qt, nlohmann/json, GoogleTest) are parsed and their
# templates generated once per group instead of once per file. A group never crosses a
# folder, so a file shares its unit only with the files beside it: names at file scope
# (anonymous namespaces, static functions, using-declarations) must be unique within a
# folder of an opted-in target (the compiler reports a clash as a redefinition). A file that
# cannot follow that gets the source property SKIP_UNITY_BUILD_INCLUSION in its folder's
# CMakeLists.txt and compiles on its own. Targets opt in one by one (UNITY in corvane_library and
# corvane_module_tests); CORVANE_UNITY_BUILD=OFF compiles every file alone (quicker rebuilds
# while editing one file).
option(CORVANE_UNITY_BUILD "Compile opted-in targets in unity groups" ON)
set(CORVANE_UNITY_GROUP_SIZE 8 CACHE STRING "Most sources in one unity group")

# corvane_unity_build(TARGET): TARGET's C++ sources compile one unit per folder; a folder of
# more than CORVANE_UNITY_GROUP_SIZE files is cut in pieces of that size (in name order).
function(corvane_unity_build target)
    if(NOT CORVANE_UNITY_BUILD)
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(by_folder)
    foreach(f IN LISTS sources)
        get_filename_component(f "${f}" ABSOLUTE BASE_DIR "${source_dir}")
        if(NOT f MATCHES "\\.cpp$")
            continue()
        endif()
        get_filename_component(folder "${f}" DIRECTORY)
        string(MD5 key "${folder}")
        list(APPEND by_folder "${key}")
        list(APPEND "files_${key}" "${f}")
    endforeach()
    list(REMOVE_DUPLICATES by_folder)
    foreach(key IN LISTS by_folder)
        list(SORT "files_${key}")
        list(LENGTH "files_${key}" count)
        if(count LESS 2)
            set_source_files_properties(${files_${key}} TARGET_DIRECTORY ${target}
                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
            continue()
        endif()
        set(index 0)
        foreach(f IN LISTS "files_${key}")
            math(EXPR group "${index} / ${CORVANE_UNITY_GROUP_SIZE}")
            string(SUBSTRING "${key}" 0 8 short)
            set_source_files_properties("${f}" TARGET_DIRECTORY ${target}
                PROPERTIES UNITY_GROUP "${short}_${group}")
            math(EXPR index "${index} + 1")
        endforeach()
    endforeach()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # g++ takes every file a unity source includes for a header, and so warns of each class
        # based on a fixture in an anonymous namespace.
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
endfunction()

# The test programs' own code (test bodies, fixtures, and the GoogleTest and header templates
# they instantiate) compiles at -Og: at -O2 the optimiser takes two thirds of a test unit's
# time, and a test body runs once. The code under test keeps the build type's optimisation in
# its libraries. CORVANE_TEST_PROGRAM_OPTIMIZATION (empty: the build type's own) picks another level.
set(CORVANE_TEST_PROGRAM_OPTIMIZATION "-Og" CACHE STRING "Optimisation of test programs' own code (empty: the build type's)")

# corvane_test_program(TARGET): TARGET is a program the test build only compiles or runs as a
# test (a test program, or a benchmark or fuzz target kept compiling).
function(corvane_test_program target)
    if(CORVANE_TEST_PROGRAM_OPTIMIZATION)
        target_compile_options(${target} PRIVATE
            $<$<NOT:$<CONFIG:Debug>>:${CORVANE_TEST_PROGRAM_OPTIMIZATION}>)
    endif()
endfunction()

add_library(corvane_warnings INTERFACE)
target_compile_options(corvane_warnings INTERFACE -Wall -Wextra)
if(CORVANE_WERROR)
    target_compile_options(corvane_warnings INTERFACE -Werror)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # g++ 12 reports std::string copies at -O3 as overlapping memcpy (a known false positive).
        target_compile_options(corvane_warnings INTERFACE -Wno-error=restrict)
    endif()
endif()

if(CORVANE_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

if(CORVANE_BUILD_FUZZ)
    # libFuzzer's coverage feedback in every object; the programs under fuzz/ link the fuzzer.
    add_compile_options(-fsanitize=fuzzer-no-link)
    add_link_options(-fsanitize=fuzzer-no-link)
endif()

# Sources of a module: every .cpp below DIR except those under tests/ folders (or
# folders named like secret-service-tests/) and main.cpp (programs add their own entry).
# Folders registered with corvane_separate_folder belong to their own target and are left out
# of the target of any folder above them.
function(corvane_separate_folder dir)
    set_property(GLOBAL APPEND PROPERTY CORVANE_SEPARATE_FOLDERS "${dir}")
endfunction()

function(corvane_in_separate_folder out file dir)
    get_property(separate GLOBAL PROPERTY CORVANE_SEPARATE_FOLDERS)
    set(inside FALSE)
    foreach(s IN LISTS separate)
        if(NOT s STREQUAL dir)
            string(FIND "${file}" "${s}/" at)
            if(at EQUAL 0)
                set(inside TRUE)
            endif()
        endif()
    endforeach()
    set(${out} ${inside} PARENT_SCOPE)
endfunction()

function(corvane_module_sources out dir)
    file(GLOB_RECURSE all CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
    set(result)
    foreach(f IN LISTS all)
        file(RELATIVE_PATH rel "${dir}" "${f}")
        if(rel MATCHES "(^|/)([a-z-]+-)?tests/" OR rel STREQUAL "main.cpp")
            continue()
        endif()
        corvane_in_separate_folder(separate "${f}" "${dir}")
        if(separate)
            continue()
        endif()
        list(APPEND result "${f}")
    endforeach()
    set(${out} "${result}" PARENT_SCOPE)
endfunction()

# corvane_take_flag(LIST FLAG OUT): OUT is TRUE when FLAG stands in the list LIST, which loses it.
function(corvane_take_flag list flag out)
    set(items ${${list}})
    set(found FALSE)
    if("${flag}" IN_LIST items)
        list(REMOVE_ITEM items "${flag}")
        set(found TRUE)
    endif()
    set(${list} "${items}" PARENT_SCOPE)
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# corvane_library(NAME DIR DEPS... [UNITY]): a static library from DIR's sources; UNITY compiles
# them in unity groups (corvane_unity_build).
# Sources include each other from the repository root ("Vorlith/buffer/Buffer.h"), but a
# target sees only its own folder and those of the targets it links: each library publishes
# its folder through a folder of its own in the build tree, so including a header of a
# target not linked (a back arrow between layers) fails to compile.
function(corvane_library name dir)
    set(deps ${ARGN})
    corvane_take_flag(deps UNITY unity)
    corvane_module_sources(srcs "${dir}")
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${dir}")
    set(root "${PROJECT_BINARY_DIR}/include/${name}")
    get_filename_component(parent "${root}/${rel}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    if(NOT IS_SYMLINK "${root}/${rel}")
        file(CREATE_LINK "${dir}" "${root}/${rel}" SYMBOLIC)
    endif()
    if(srcs)
        add_library(${name} STATIC ${srcs})
        target_include_directories(${name} PUBLIC "${root}")
        target_link_libraries(${name} PUBLIC ${deps} PRIVATE corvane_warnings)
        if(unity)
            corvane_unity_build(${name})
        endif()
    else()
        # Headers only so far.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE "${root}")
        target_link_libraries(${name} INTERFACE ${deps})
    endif()
endfunction()

# corvane_module_tests(MODULE DIR LIBS... [UNITY]): one GoogleTest program per tests/
# folder below DIR, linked against LIBS and registered with CTest.
function(corvane_module_tests module dir)
    if(NOT CORVANE_BUILD_TESTS)
        return()
    endif()
    # SERIAL among the libraries: the programs' tests run alone (they start many real shells).
    set(libraries ${ARGN})
    # UNITY among the libraries: the programs compile in unity groups (corvane_unity_build).
    corvane_take_flag(libraries UNITY unity)
    corvane_take_flag(libraries SERIAL serial)
    set(serial_properties)
    if(serial)
        set(serial_properties RUN_SERIAL TRUE)
    endif()
    # LOCK=<name> among the libraries: the programs' tests never run at the same time as each
    # other or as other tests holding that lock (a fixed port, a shared file).
    foreach(item IN LISTS libraries)
        if(item MATCHES "^LOCK=(.+)$")
            list(REMOVE_ITEM libraries "${item}")
            list(APPEND serial_properties RESOURCE_LOCK "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS "${dir}/*/tests/*.cpp" "${dir}/tests/*.cpp")
    set(folders)
    foreach(f IN LISTS test_sources)
        corvane_in_separate_folder(separate "${f}" "${dir}")
        if(separate)
            continue()
        endif()
        get_filename_component(folder "${f}" DIRECTORY)
        list(APPEND folders "${folder}")
    endforeach()
    list(REMOVE_DUPLICATES folders)
    foreach(folder IN LISTS folders)
        file(RELATIVE_PATH rel "${dir}" "${folder}")
        string(REGEX REPLACE "/?tests$" "" rel "${rel}")
        string(REPLACE "/" "-" rel "${rel}")
        if(rel STREQUAL "")
            set(exe "${module}-tests")
        else()
            set(exe "${module}-${rel}-tests")
        endif()
        file(GLOB srcs CONFIGURE_DEPENDS "${folder}/*.cpp")
        add_executable(${exe} ${srcs})
        corvane_test_program(${exe})
        # A program that needs a launcher (a virtual display) names it in corvane_test_launcher_<exe>.
        if(DEFINED corvane_test_launcher_${exe})
            set_target_properties(${exe} PROPERTIES CROSSCOMPILING_EMULATOR "${corvane_test_launcher_${exe}}")
        endif()
        target_link_libraries(${exe} PRIVATE ${libraries} GTest::gtest GTest::gmock GTest::gtest_main corvane_warnings Threads::Threads)
        target_compile_definitions(${exe} PRIVATE
            CORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
            CORVANE_BINARY_DIR="${PROJECT_BINARY_DIR}")
        # A unity group parses GoogleTest once already; a precompiled header per program would
        # cost more to build (and some 90 MB of disk each) than it saves.
        if(unity AND CORVANE_UNITY_BUILD)
            corvane_unity_build(${exe})
        else()
            target_precompile_headers(${exe} PRIVATE <gtest/gtest.h> <string> <vector>)
        endif()
        gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ${serial_properties})
    endforeach()
endfunction()

# corvane_secret_service_tests(NAME DIR LIBS...): a GoogleTest program from DIR's sources that
# runs inside its own D-Bus session with a real, unlocked Secret Service (gnome-keyring) and a
# temporary home, through scripts/with-secret-service.sh. One CTest entry per program.
function(corvane_secret_service_tests name dir)
    if(NOT CORVANE_BUILD_TESTS)
        return()
    endif()
    file(GLOB srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
    add_executable(${name} ${srcs})
    corvane_test_program(${name})
    target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main corvane_warnings Threads::Threads)
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
    add_test(NAME ${name} COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/with-secret-service.sh" $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()
