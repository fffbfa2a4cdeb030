# Sanitizer configurations. They apply to every target of the build tree, JUCE
# included, so that instrumented and uninstrumented code never mix.
if(TONVO_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(TONVO_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT TONVO_SANITIZE STREQUAL "")
    message(FATAL_ERROR "TONVO_SANITIZE must be empty, 'address' or 'thread'")
endif()

# The fuzz tree: every target is instrumented for libFuzzer's coverage feedback and
# runs under the address and undefined-behaviour sanitizers; only the fuzz targets
# link libFuzzer's driver (tests/fuzz).
if(TONVO_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "TONVO_FUZZ needs clang (e.g. CC=clang-14 CXX=clang++-14)")
    endif()
    if(NOT TONVO_SANITIZE STREQUAL "")
        message(FATAL_ERROR "TONVO_FUZZ brings its own sanitizers: leave TONVO_SANITIZE empty")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
