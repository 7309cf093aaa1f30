#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** Where kandrel looks for the plug-in when it is not given --plugin.

    A program run from the build tree that made it uses the bundle of that build, so that a
    developer never tests an older installed copy; any other copy of the program (installed,
    or unpacked from the tarball) looks where a host would: the user's VST3 folder first,
    then the system's, then (on Linux) the same for LV2.
*/
class BundleSearch final
{
public:
    enum class System
    {
        Linux,
        macOS
    };

    struct Places
    {
        /** The build tree's bundle, or a default File when the program was not run from there. */
        juce::File buildTreeBundle;
        juce::File home;
        System system;
    };

    /** Every bundle path that is tried, in order. */
    static juce::Array<juce::File> candidates (const Places& places);

    /** The first candidate that exists, or a default File when none does. */
    static juce::File find (const Places& places);

    /** The places for this run of the program. */
    static Places forThisProgram();

    /** The system this program was built for. */
    static System thisSystem();

    /** The search order in words, wrapped for a terminal, for the help text. */
    static juce::String describe (System system);

    static constexpr const char* bundleName = "Kandrel.vst3";
    static constexpr const char* lv2BundleName = "Kandrel.lv2";
};
