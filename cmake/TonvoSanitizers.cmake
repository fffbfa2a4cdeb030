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
