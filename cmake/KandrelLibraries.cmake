# Kandrel's own code is split into libraries that match the folders under src/ (and the
# groups of the kandrel tool): a library's sources are the .cpp files of its folder, which
# its folder's CMakeLists finds with a glob (kandrel_add_library).
#
# They are INTERFACE libraries that carry their sources rather than static libraries,
# because JUCE is not a library of its own either: juce_add_plugin and the test host
# compile JUCE's modules into each program with that program's settings (the plug-in
# client, or plug-in hosting). A Kandrel library linked into a program is compiled there,
# against the very JUCE configuration it runs with, and two configurations never meet in
# one binary.

# Declares one such library from the .cpp files of the calling folder, which is also where
# its headers are found as "<folder>/<Header>.h" from includeRoot.
function(kandrel_add_library name includeRoot)
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    add_library(${name} INTERFACE)
    target_sources(${name} INTERFACE ${sources})
    target_include_directories(${name} INTERFACE "${includeRoot}")
endfunction()

# The layers docs/architecture.md draws, held by the build: every program that links a
# Kandrel library waits for scripts/check-layers.sh, so an include that goes up or
# sideways fails the build before anything compiles. It runs again when a source changes.
file(GLOB_RECURSE KANDREL_LAYERED_SOURCES CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/src/*.h" "${PROJECT_SOURCE_DIR}/src/*.cpp"
    "${PROJECT_SOURCE_DIR}/tools/*.h" "${PROJECT_SOURCE_DIR}/tools/*.cpp")
add_custom_command(
    OUTPUT "${PROJECT_BINARY_DIR}/layers.checked"
    COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/check-layers.sh"
    COMMAND "${CMAKE_COMMAND}" -E touch "${PROJECT_BINARY_DIR}/layers.checked"
    DEPENDS "${PROJECT_SOURCE_DIR}/scripts/check-layers.sh" ${KANDREL_LAYERED_SOURCES}
    COMMENT "Checking that every include stays within its layers"
    VERBATIM)
add_custom_target(KandrelLayers DEPENDS "${PROJECT_BINARY_DIR}/layers.checked")

# Links Kandrel libraries (and the ones they link) into a program and gives their sources
# the strict warning set there; JUCE's own sources in the same program keep theirs.
function(kandrel_link_libraries target)
    add_dependencies(${target} KandrelLayers)
    set(pending ${ARGN})
    set(done)

    while(pending)
        list(POP_FRONT pending library)

        if(library IN_LIST done)
            continue()
        endif()

        list(APPEND done ${library})
        target_link_libraries(${target} PRIVATE ${library})

        get_target_property(sources ${library} INTERFACE_SOURCES)
        if(sources AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
            set_source_files_properties(${sources} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra")
        endif()

        get_target_property(dependencies ${library} INTERFACE_LINK_LIBRARIES)
        foreach(dependency IN LISTS dependencies)
            if(TARGET ${dependency} AND dependency MATCHES "^Kandrel")
                list(APPEND pending ${dependency})
            endif()
        endforeach()
    endwhile()
endfunction()

# Declares a static library that compiles JUCE's modules once for a standalone GUI program
# (the test host, the pattern editor): JUCE's settings for a program that shows windows,
# with no web browser, network or splash screen. Everything that links it is compiled with
# the same settings and include folders, so one JUCE configuration runs in each binary.
function(kandrel_add_juce_program_library name)
    add_library(${name} STATIC ${ARGN})
    _juce_initialise_target(${name})
    target_link_libraries(${name}
        PUBLIC
            juce::juce_recommended_config_flags
            juce::juce_recommended_warning_flags)
    target_compile_definitions(${name}
        PUBLIC
            JUCE_WEB_BROWSER=0
            JUCE_USE_CURL=0
            JUCE_STANDALONE_APPLICATION=1
            JUCE_DISPLAY_SPLASH_SCREEN=0
            JUCE_REPORT_APP_USAGE=0
            JUCE_MODAL_LOOPS_PERMITTED=0
        INTERFACE
            $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
    target_include_directories(${name}
        PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}"
        INTERFACE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)

    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
        # GCC 12 misreads the iterator bookkeeping in JUCE's ListenerList header as a
        # dangling pointer; the warning fires in every file that includes it.
        target_compile_options(${name} PUBLIC -Wno-dangling-pointer)
    endif()
endfunction()
