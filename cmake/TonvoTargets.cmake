# Our own compile rules, shared by every library and test of the project.
add_library(tonvo_warnings INTERFACE)
target_compile_options(tonvo_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wno-missing-field-initializers)

# Warnings as errors on our own code (run-tests.sh turns it on, so CI keeps today's clean
# state). A target that compiles JUCE's module sources itself (the plug-in wrappers) sets
# TONVO_NO_WERROR: JUCE 7.0.5 warns under GCC 12 (-Wdangling-pointer in ListenerList) and
# is not ours to mend.
option(TONVO_WERROR "Treat compiler warnings in the project's own code as errors" OFF)
if(TONVO_WERROR)
    target_compile_options(tonvo_warnings INTERFACE
        $<$<NOT:$<BOOL:$<TARGET_PROPERTY:TONVO_NO_WERROR>>>:-Werror>)
endif()

# A static library for one layout folder. Sources are found by folder so that a new
# file needs no edit here; headers are included as "folder/Name.h".
function(tonvo_add_library name)
    cmake_parse_arguments(ARG "" "DIRECTORY" "LINK;EXCLUDE" ${ARGN})
    if(NOT ARG_DIRECTORY)
        set(ARG_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${ARG_DIRECTORY}/*.cpp")
    foreach(pattern IN LISTS ARG_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "${pattern}")
    endforeach()
    if(NOT sources)
        # Nothing built here yet: an interface library keeps the dependents linking.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
        target_link_libraries(${name} INTERFACE ${ARG_LINK})
        return()
    endif()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_LINK} PRIVATE tonvo_warnings)
endfunction()
