#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

//==============================================================================
/** What the engine makes of one module file, worked out with the plug-in's own code.

    The file is read as the load button reads it, analysed into a settings map and
    applied to a fresh set of rhythms exactly as the sequencer applies it to a module that
    never held a file; the rhythms are then laid out into one cycle the way every block
    does. Warnings name what silently changes the result.
*/
class ModuleInspection final
{
public:
    struct PlayedBeat
    {
        int number = 0;
        bool on = false;
        float velocity = 0.0f, length = 0.0f;
        bool sustain = false;
        float startBar = 0.0f, endBar = 0.0f; // in the module's cycle
    };

    struct Rhythm
    {
        int index = 0;
        float beats = 0.0f, bars = 0.0f, selection = 0.0f, start = 0.0f, length = 0.0f;
        bool grid = false;
        std::vector<PlayedBeat> playedBeats; // the beats the engine steps over, in order
    };

    enum class Kind
    {
        detailed,
        grid,
        ignored // a "fileType" setting of another value: the plug-in leaves the module alone
    };

    /** Reads and analyses a file; on failure returns nothing and describes why. */
    static std::optional<ModuleInspection> inspect (const juce::File& file, juce::String& error);

    juce::File file;
    Kind kind = Kind::ignored;
    float fileType = 0.0f, barOffset = 0.0f, cycleBars = 0.0f;
    std::vector<Rhythm> rhythms; // the switched-on ones
    juce::StringArray warnings;

    static juce::String describeKind (Kind);

    /** A float as a person reads it: up to six significant digits, "nan"/"inf" as such. */
    static juce::String format (float value);
};
