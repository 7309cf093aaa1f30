# The plug-in: the processor with its parameters and state, and the editor. Links the
# engine and the module-file library; JUCE's plug-in client is compiled in here.
#
# Included from the top-level CMakeLists rather than added as a subdirectory, so that the
# bundle is built where users, scripts and packages find it: build/Kandrel_artefacts/.

if(APPLE)
    set(KANDREL_VST3_DIR "$ENV{HOME}/Library/Audio/Plug-Ins/VST3")
    set(KANDREL_LV2_DIR "$ENV{HOME}/Library/Audio/Plug-Ins/LV2")
else()
    set(KANDREL_VST3_DIR "$ENV{HOME}/.vst3")
    set(KANDREL_LV2_DIR "$ENV{HOME}/.lv2")
endif()

# The plug-in's LV2 identity. Hosts save it in their projects and find the plug-in by it,
# so it never changes, whatever becomes of the web site it is named after.
set(KANDREL_LV2_URI "https://fennoway.example/plugins/kandrel")

juce_add_plugin(Kandrel
    PRODUCT_NAME "Kandrel"
    COMPANY_NAME "Fennoway"
    COMPANY_WEBSITE "https://fennoway.example"
    COMPANY_EMAIL "support@fennoway.example"
    PLUGIN_MANUFACTURER_CODE Fnwy
    PLUGIN_CODE Kdrl
    VERSION "${PROJECT_VERSION}"
    FORMATS VST3 LV2
    LV2URI "${KANDREL_LV2_URI}"
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT TRUE
    IS_MIDI_EFFECT TRUE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES Fx
    COPY_PLUGIN_AFTER_BUILD FALSE)

file(GLOB KANDREL_PLUGIN_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_LIST_DIR}/*.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/editor/*.cpp")
target_sources(Kandrel PRIVATE ${KANDREL_PLUGIN_SOURCES})
target_include_directories(Kandrel PUBLIC "${PROJECT_SOURCE_DIR}/src")
kandrel_compile_libraries(Kandrel KandrelEngine KandrelModuleFiles KandrelPatternEditor)
kandrel_precompile_headers(Kandrel)
# A bundle in a build tree lists the source tree's example modules as its factory modules
# (ModuleLibrary), after any installed ones.
target_compile_definitions(Kandrel PRIVATE KANDREL_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")

# The editor's script lettering uses a face shipped inside the plug-in (SIL OFL 1.1,
# licence beside the font), so it looks the same on every system.
juce_add_binary_data(KandrelFonts
    HEADER_NAME KandrelFonts.h
    NAMESPACE KandrelFonts
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/editor/fonts/KaushanScript-Regular.otf")
set_target_properties(KandrelFonts PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(Kandrel PRIVATE KandrelFonts)

target_compile_definitions(Kandrel
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_MODAL_LOOPS_PERMITTED=0
        # No audio files are read or written; Debian's JUCE would link the system codecs.
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        # Debian's JUCE gives every plug-in without this definition the URI <Kandrel>, which
        # hosts resolve against the folder the bundle lies in; its LV2 client checks for the
        # definition before it reads the one juce_add_plugin writes, so it is set here.
        "JucePlugin_LV2URI=\"${KANDREL_LV2_URI}\"")

target_link_libraries(Kandrel
    PRIVATE
        juce::juce_audio_utils
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    # Our own sources get the strict warning set; JUCE's module sources are compiled
    # into the same target, so the flags are attached to our files only.
    set_source_files_properties(${KANDREL_PLUGIN_SOURCES} PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra")
endif()

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
    # GCC 12 misreads the iterator bookkeeping in JUCE's ListenerList header as a dangling
    # pointer; the warning fires in every file that includes it.
    target_compile_options(Kandrel PUBLIC -Wno-dangling-pointer)
endif()

get_target_property(KANDREL_BUNDLE Kandrel_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
set(KANDREL_BUNDLE "${KANDREL_BUNDLE}" CACHE INTERNAL "Path of the built Kandrel.vst3 bundle")
get_target_property(KANDREL_LV2_BUNDLE Kandrel_LV2 LIBRARY_OUTPUT_DIRECTORY)

# The LV2 bundle's entry point is ours (lv2/Lv2Descriptor.cpp): it completes the host's
# transport position before JUCE's LV2 client reads it, and hands every call on to that
# client, whose own entry point is compiled under another name.
set(KANDREL_LV2_DESCRIPTOR "${CMAKE_CURRENT_LIST_DIR}/lv2/Lv2Descriptor.cpp")
target_sources(Kandrel_LV2 PRIVATE "${KANDREL_LV2_DESCRIPTOR}")
target_compile_definitions(Kandrel_LV2 PRIVATE lv2_descriptor=juceLv2Descriptor)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set_source_files_properties("${KANDREL_LV2_DESCRIPTOR}" PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra")
endif()

# Runs after JUCE's own step that writes the bundle's Turtle (see cmake/FixLv2Turtle.cmake).
file(STRINGS "${PROJECT_SOURCE_DIR}/src/engine/EngineConstants.h" KANDREL_MAX_EVENTS_LINE REGEX "maxEventsPerBlock = [0-9]+")
string(REGEX MATCH "[0-9]+" KANDREL_MAX_EVENTS "${KANDREL_MAX_EVENTS_LINE}")
file(STRINGS "${KANDREL_LV2_DESCRIPTOR}" KANDREL_LV2_CONTROL_LINE REGEX "lv2ControlPortIndex = [0-9]+")
string(REGEX MATCH "= ([0-9]+)" KANDREL_LV2_CONTROL_LINE "${KANDREL_LV2_CONTROL_LINE}")
set(KANDREL_LV2_CONTROL_PORT "${CMAKE_MATCH_1}")
add_custom_command(TARGET Kandrel_LV2 POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DBUNDLE=${KANDREL_LV2_BUNDLE}" "-DURI=${KANDREL_LV2_URI}" "-DMAX_EVENTS=${KANDREL_MAX_EVENTS}"
            "-DCONTROL_PORT=${KANDREL_LV2_CONTROL_PORT}"
            -P "${PROJECT_SOURCE_DIR}/cmake/FixLv2Turtle.cmake"
    VERBATIM)
set(KANDREL_LV2_BUNDLE "${KANDREL_LV2_BUNDLE}" CACHE INTERNAL "Path of the built Kandrel.lv2 bundle")
set(KANDREL_LV2_URI "${KANDREL_LV2_URI}" CACHE INTERNAL "The plug-in's LV2 URI")

# Both bundles, so that whatever needs the plug-in built can depend on one name.
add_custom_target(KandrelBundles DEPENDS Kandrel_VST3 Kandrel_LV2)

# Copies the built VST3 bundle into the user's VST3 folder
# (cmake --build build --target install-vst3; scripts/demo.sh builds and plays that one).
add_custom_target(install-vst3
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${KANDREL_VST3_DIR}"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${KANDREL_VST3_DIR}/Kandrel.vst3"
    COMMAND "${CMAKE_COMMAND}" -E copy_directory "${KANDREL_BUNDLE}" "${KANDREL_VST3_DIR}/Kandrel.vst3"
    COMMAND "${CMAKE_COMMAND}" -E echo "Installed Kandrel.vst3 to ${KANDREL_VST3_DIR}"
    DEPENDS Kandrel_VST3
    VERBATIM)

# Copies both built bundles into the user's VST3 and LV2 folders
# (cmake --build build --target install-plugin).
add_custom_target(install-plugin
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${KANDREL_VST3_DIR}" "${KANDREL_LV2_DIR}"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${KANDREL_VST3_DIR}/Kandrel.vst3" "${KANDREL_LV2_DIR}/Kandrel.lv2"
    COMMAND "${CMAKE_COMMAND}" -E copy_directory "${KANDREL_BUNDLE}" "${KANDREL_VST3_DIR}/Kandrel.vst3"
    COMMAND "${CMAKE_COMMAND}" -E copy_directory "${KANDREL_LV2_BUNDLE}" "${KANDREL_LV2_DIR}/Kandrel.lv2"
    COMMAND "${CMAKE_COMMAND}" -E echo "Installed Kandrel.vst3 to ${KANDREL_VST3_DIR} and Kandrel.lv2 to ${KANDREL_LV2_DIR}"
    DEPENDS Kandrel_VST3 Kandrel_LV2
    VERBATIM)
