# Writes the version header: the project's version and, when the sources are a git clone, the commit
# they were built from ("-dirty" when the working tree differs from it). Run at every build; the file
# is only rewritten when its text changes, so nothing is rebuilt for an unchanged commit.
#   cmake -DVERSION=x.y.z -DSOURCE_DIR=... -DOUTPUT=... -P WriteVersion.cmake
set(commit "")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${SOURCE_DIR}/.git")
    execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --short=12 HEAD
                    WORKING_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE commit RESULT_VARIABLE failed
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(failed)
        set(commit "")
    else()
        execute_process(COMMAND "${GIT_EXECUTABLE}" diff --quiet HEAD --
                        WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE dirty ERROR_QUIET)
        if(dirty EQUAL 1)
            string(APPEND commit "-dirty")
        endif()
    endif()
endif()
set(text "// Written by cmake/WriteVersion.cmake at build time.\n#define KESTRIN_VERSION \"${VERSION}\"\n#define KESTRIN_COMMIT \"${commit}\"\n")
set(old "")
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
    file(WRITE "${OUTPUT}" "${text}")
endif()
