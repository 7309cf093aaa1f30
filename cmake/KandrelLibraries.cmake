# Kandrel's own code is split into libraries that match the folders under src/ (and the
# groups of the kandrel tool): a library's sources are the .cpp files of its folder, which
# its folder's CMakeLists finds with a glob (kandrel_add_library).
#
# JUCE's modules are compiled once for each of the two configurations Kandrel's binaries
# run with, and so is each Kandrel library that the configuration uses:
#
#   the plug-in  juce_add_plugin compiles JUCE into the plug-in's shared code (Kandrel)
#                with the plug-in client's settings. The libraries the plug-in uses are
#                compiled into that shared code too, from their INTERFACE target, which
#                carries the sources (kandrel_compile_libraries). The plug-in's tests,
#                benchmarks and fuzz targets link the shared code.
#   programs     KandrelJuceProgram compiles JUCE once for the programs: the kandrel
#                tool, the test host, the pattern editor, and their tests and benchmarks
#                (windows, audio devices and plug-in hosting). Each library is also a
#                static library <name>_Program compiled against it, which programs link
#                (kandrel_link_libraries).
#
# A binary links either the plug-in's shared code or KandrelJuceProgram, so two JUCE
# configurations never meet in one binary.

# Declares one such library from the .cpp files of the calling folder, which is also where
# its headers are found as "<folder>/<Header>.h" from includeRoot. The libraries it builds
# on are linked to the INTERFACE target (target_link_libraries (name INTERFACE ...)), and
# kandrel_finish_libraries gives the program side the same.
function(kandrel_add_library name includeRoot)
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    add_library(${name} INTERFACE)
    target_sources(${name} INTERFACE ${sources})
    target_include_directories(${name} INTERFACE "${includeRoot}")

    if(TARGET KandrelJuceProgram)
        # Built only when a program needs it (the sanitizer trees build no tool).
        add_library(${name}_Program STATIC EXCLUDE_FROM_ALL ${sources})
        target_include_directories(${name}_Program PUBLIC "${includeRoot}")
        target_link_libraries(${name}_Program PUBLIC KandrelJuceProgram)
        kandrel_strict_warnings(${name}_Program)
        if(name STREQUAL "KandrelEngine")
            kandrel_precompile_headers(${name}_Program)
        else()
            kandrel_precompile_headers(${name}_Program REUSE_FROM KandrelEngine_Program)
        endif()
        add_dependencies(${name}_Program KandrelLayers)
        set_property(GLOBAL APPEND PROPERTY KANDREL_PROGRAM_LIBRARIES ${name})
    endif()
endfunction()

# The layers docs/architecture.md draws, held by the build: every library and program
# that compiles Kandrel code waits for scripts/check-layers.sh, so an include that goes up or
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

# Our own code gets the strict warning set.
function(kandrel_strict_warnings target)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -Wall -Wextra)
    endif()
endfunction()

# Links the program side of each library to the program side of the libraries it builds
# on, as its INTERFACE target lists them. Called once, after every folder is configured.
function(kandrel_finish_libraries)
    get_property(libraries GLOBAL PROPERTY KANDREL_PROGRAM_LIBRARIES)

    foreach(library IN LISTS libraries)
        get_target_property(dependencies ${library} INTERFACE_LINK_LIBRARIES)

        foreach(dependency IN LISTS dependencies)
            if(dependency IN_LIST libraries)
                target_link_libraries(${library}_Program PUBLIC ${dependency}_Program)
            elseif(dependency)
                target_link_libraries(${library}_Program PUBLIC ${dependency})
            endif()
        endforeach()
    endforeach()
endfunction()

# Links Kandrel libraries (and the ones they build on) into a program, which links
# KandrelJuceProgram through them: their static libraries for programs.
function(kandrel_link_libraries target)
    add_dependencies(${target} KandrelLayers)
    foreach(library IN LISTS ARGN)
        target_link_libraries(${target} PRIVATE ${library}_Program)
    endforeach()
endfunction()

# Compiles Kandrel libraries (and the ones they link) into the plug-in's shared code, with
# the strict warning set on their sources; JUCE's own sources in the same target keep
# theirs.
function(kandrel_compile_libraries target)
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

# Declares the static library that compiles JUCE's modules once for every program: JUCE's
# settings for a program that shows windows, plays audio devices and hosts VST3 and LV2
# plug-ins, with no web browser, network or splash screen. Everything that links it is
# compiled with the same settings and include folders, so one JUCE configuration runs in
# each program.
function(kandrel_add_juce_program_library name)
    add_library(${name} STATIC)
    _juce_initialise_target(${name})
    target_link_libraries(${name}
        PRIVATE
            juce::juce_audio_processors
            juce::juce_audio_utils
            juce::juce_gui_extra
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
            JUCE_PLUGINHOST_VST3=1
            JUCE_PLUGINHOST_LV2=1
        INTERFACE
            $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
    target_include_directories(${name} INTERFACE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE TRUE)

    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
        # GCC 12 misreads the iterator bookkeeping in JUCE's ListenerList header as a
        # dangling pointer; the warning fires in every file that includes it.
        target_compile_options(${name} PUBLIC -Wno-dangling-pointer)
    endif()
endfunction()

# JUCE's headers (and GoogleTest's, for tests) precompiled for a target's sources, or the
# precompiled headers of another target of the same configuration reused: most of the
# time one of our sources takes to compile goes into reading them. JUCE's own module
# sources, which the plug-in's shared code compiles beside ours, each set up what they
# include themselves, so they are left out.
option(KANDREL_PRECOMPILE_HEADERS "Precompile JUCE's headers for Kandrel's own sources" ON)

#   kandrel_precompile_headers(target [GTEST] | REUSE_FROM other)
function(kandrel_precompile_headers target)
    cmake_parse_arguments(arg "GTEST" "REUSE_FROM" "" ${ARGN})

    if(NOT KANDREL_PRECOMPILE_HEADERS)
        return()
    endif()

    if(arg_REUSE_FROM)
        target_precompile_headers(${target} REUSE_FROM ${arg_REUSE_FROM})
    else()
        set(headers
            <juce_audio_processors/juce_audio_processors.h>
            <juce_audio_utils/juce_audio_utils.h>
            <juce_gui_extra/juce_gui_extra.h>)
        if(arg_GTEST)
            list(APPEND headers <gtest/gtest.h>)
        endif()
        target_precompile_headers(${target} PRIVATE ${headers})
    endif()

    file(GLOB juceSources "${JUCE_MODULES_DIR}/*/*.cpp" "${JUCE_MODULES_DIR}/*/*.mm")
    set_source_files_properties(${juceSources} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# A target that only makes precompiled headers for others to reuse: the targets that reuse
# them may define more macros than it does, never fewer, so it defines nothing but what it
# links gives it.
#   kandrel_add_precompiled_headers(name [GTEST] LINK library...)
function(kandrel_add_precompiled_headers name)
    cmake_parse_arguments(arg "GTEST" "" "LINK" ${ARGN})
    set(source "${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp")
    if(NOT EXISTS "${source}")
        file(WRITE "${source}" "// Compiled only to make the precompiled headers.\n")
    endif()
    add_library(${name} OBJECT EXCLUDE_FROM_ALL "${source}")
    target_link_libraries(${name} PRIVATE ${arg_LINK})
    if(arg_GTEST)
        kandrel_precompile_headers(${name} GTEST)
    else()
        kandrel_precompile_headers(${name})
    endif()
endfunction()
