# jemalloc as the programs' allocator, where it is found; sanitizer and fuzzing builds keep their own.
option(KESTRIN_JEMALLOC "Link the programs with jemalloc (Debian: libjemalloc-dev) when it is found" ON)

set(KESTRIN_JEMALLOC_LIBRARY "")
if(KESTRIN_JEMALLOC AND NOT KESTRIN_SANITIZE AND NOT KESTRIN_FUZZ)
    find_library(KESTRIN_JEMALLOC_LIBRARY_PATH NAMES jemalloc)
    if(KESTRIN_JEMALLOC_LIBRARY_PATH)
        set(KESTRIN_JEMALLOC_LIBRARY ${KESTRIN_JEMALLOC_LIBRARY_PATH})
        message(STATUS "Allocator: jemalloc (${KESTRIN_JEMALLOC_LIBRARY})")
    else()
        message(STATUS "Allocator: the C library's (jemalloc not found)")
    endif()
endif()

# kestrin_use_allocator(TARGET): the program TARGET allocates with jemalloc when it is used.
function(kestrin_use_allocator target)
    if(KESTRIN_JEMALLOC_LIBRARY)
        target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/platform/Jemalloc.cpp)
        target_link_libraries(${target} PRIVATE ${KESTRIN_JEMALLOC_LIBRARY})
        target_compile_definitions(${target} PRIVATE KESTRIN_JEMALLOC=1)
    endif()
endfunction()
