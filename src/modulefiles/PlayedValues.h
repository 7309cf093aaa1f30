#pragma once

#include "modulefiles/ModuleSettingsReader.h"

#include <juce_core/juce_core.h>

#include <vector>

//==============================================================================
/** What the plug-in makes of the values it reads that a pattern cannot state as they are:
    the one rule by which inspect warns and the pattern editors and export open a file.

    The plug-in keeps every value as the file gives it; this says what it plays of one:
    - a rhythm of more than 32 steps (or one that plays more than 32) is stepped over for its
      first 32 only, each step 1/N of its bars; a pattern holds 32, so it is taken as 32;
    - a velocity above 1 plays as 1, and one below 0 or not a number as 0; a pattern keeps
      a finite one as it is and takes an infinite one as 1, one that is not a number as 0;
    - a beat that is on with a velocity whose byte is 0 sends a note-on of velocity 0, which
      MIDI reads as a note-off: it is kept as it is, and said to be silent.
*/
class PlayedValues final
{
public:
    /** One value the plug-in plays otherwise than a reader of the file would think. */
    struct Finding
    {
        enum class What
        {
            steps, // a rhythm's step count past 32
            selection, // a rhythm's played steps past 32
            velocity, // a velocity outside 0 to 1
            silentNote // an on beat whose velocity byte is 0
        };

        What what = What::steps;
        int rhythm = 0, beat = 0; // beat from 1, or 0 for a rhythm's value
        juce::String key;
        float value = 0.0f; // as the file holds it
        float pattern = 0.0f; // as a pattern takes it

        /** True when a pattern cannot keep the value as the file holds it. */
        bool changesPattern() const noexcept { return ! (pattern == value); }
    };

    /** The most steps the engine steps over in one rhythm. */
    static constexpr int maxSteps = EngineConstants::numBeats;

    /** Every such value of the rhythms the kind reads, in rhythm and beat order. */
    static std::vector<Finding> find (const ModuleSettingsReader::Reading& reading);

    /** The settings as a pattern takes them: each finding's value replaced by its pattern value. */
    static ModuleSettings limit (const ModuleSettings& settings, const std::vector<Finding>& findings);

    /** What the findings mean for the music, one line per rhythm value and one for all silent
        notes, as inspect prints them and the pattern editor shows them. */
    static juce::StringArray describe (const std::vector<Finding>& findings);

    /** True for a beat that is on and sends a velocity of 0, which is heard as a note-off. */
    static bool isSilentNote (bool on, float velocity) noexcept;

    PlayedValues() = delete;
};
