/*
 * Spreads a flat settings map over the atomic fields of one rhythm and its beats, and places
 * rhythms along a cycle. A load makes one separate store per field, so a reader on another thread
 * can meet old and new values side by side. The layout step reads the counts stored by a load and
 * writes start positions back into the rhythms.
 */
#include "differential/reference/RhythmModule.h"

namespace kandrel::reference
{
RhythmModule::RhythmModule (int index)
    : rhythmIndex (index)
{
    beats.reserve ((size_t) numBeats);

    // Beats are numbered from 1 but stored from 0, so number k sits at beats[k - 1].
    for (int k = 1; k <= numBeats; ++k)
        beats.push_back (std::make_unique<Beat> (index, k));
}

float RhythmModule::getPlayedLengthInBars() const
{
    // Two bars divided into 16 beats with 8 selected give (2 / 16) * 8 = 1 bar. numberOfBeats must
    // be non-zero for a finite result.
    return (numberOfBars.load() / numberOfBeats.load()) * selectionOfBeats.load();
}

float RhythmModule::layOutCycle (const std::vector<std::unique_ptr<RhythmModule>>& rhythms, float barOffset)
{
    auto cycleBars = barOffset;

    for (auto& rhythm : rhythms)
    {
        // With barOffset 1 and played lengths of 1 and 0.5 bars, the starts become 1 and 2 and the
        // cycle 2.5. A skipped rhythm keeps its old start.
        if (rhythm->rhythmOnOff.load() != 0.0f && rhythm->fileType.load() != 1.0f)
        {
            rhythm->rhythmStartInBars.store (cycleBars);
            cycleBars += rhythm->getPlayedLengthInBars();
        }
    }

    return cycleBars;
}

void RhythmModule::replaceModuleState (std::unordered_map<juce::String, float>& settings)
{
    const juce::String r (rhythmIndex);

    for (auto& beat : beats)
    {
        // Rhythm 2, beat 5 gives "2B5", hence keys such as "VelocityR2B5".
        const auto suffix = r + "B" + juce::String (beat->beatNumber);

        if (settings["fileType"] == 0.0f)
        {
            beat->beatOnOff.store (settings["BeatOnOffR" + suffix]);
            beat->velocity.store (settings["VelocityR" + suffix]);
            beat->noteLength.store (settings["noteLengthR" + suffix]);
            beat->semitone.store (settings["SemitoneR" + suffix]);
            beat->octave.store (settings["OctaveR" + suffix]);
            beat->sustain.store (settings["SustainR" + suffix]);
        }
        else if (settings["fileType"] == 1.0f)
        {
            beat->beatOnOff.store (settings["beatOnOff" + suffix]);
            beat->velocity.store (settings["velocityR" + suffix]);
            beat->noteLength.store (0.999f);
            beat->semitone.store (0.0f);
            beat->octave.store (0.0f);
            beat->sustain.store (1.0f);
        }
    }

    if (settings["fileType"] == 0.0f)
    {
        rhythmOnOff.store (settings["moduleTurnedOn" + r]);
        numberOfBeats.store (settings["numberOfBeats" + r]);
        numberOfBars.store (settings["numberOfBars" + r]);
        selectionOfBeats.store (settings["selectionOfBeats" + r]);
        fileType.store (0.0f);
    }
    else if (settings["fileType"] == 1.0f && rhythmIndex <= 4)
    {
        rhythmOnOff.store (settings["RhythmOnOff" + r]);
        numberOfBeats.store (settings["selectedNumberOfBeats" + r]);
        numberOfBars.store (1.0f);
        // Selecting all the beats of a single bar makes the played length one bar.
        selectionOfBeats.store (settings["selectedNumberOfBeats" + r]);
        fileType.store (1.0f);
        rhythmStartInBars.store (0.0f);
    }
}
} // namespace kandrel::reference
