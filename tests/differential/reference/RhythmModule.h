#pragma once

#include "differential/reference/Beat.h"

#include <atomic>
#include <memory>
#include <unordered_map>
#include <vector>

namespace kandrel::reference
{
//==============================================================================
/** A row of 32 beats plus the counts that say how the row is played.

    replaceModuleState copies one rhythm's share of a module settings map into the fields;
    it runs on the loading thread while the audio thread may be reading them.
*/
class RhythmModule final
{
public:
    static constexpr int numBeats = 32;

    explicit RhythmModule (int index);

    /** Missing keys read as 0 and are added to the map, which is why it is not const. */
    void replaceModuleState (std::unordered_map<juce::String, float>& settings);

    /** Length of the played part of the rhythm, in bars. */
    float getPlayedLengthInBars() const;

    /** Lays a module's rhythms out into one cycle and returns its length in bars.

        Switched-on rhythms of detailed files follow one another after barOffset bars, each
        given its rhythmStartInBars here; grid rhythms keep the start their file gave them
        (all start together) and add nothing. Shared by the engine and the file tools so
        that both agree on where every rhythm sounds.
    */
    static float layOutCycle (const std::vector<std::unique_ptr<RhythmModule>>& rhythms, float barOffset);

    int rhythmIndex;
    std::vector<std::unique_ptr<Beat>> beats;
    std::atomic<float> rhythmStartInBars { 0.0f };
    std::atomic<float> rhythmOnOff { 0.0f };
    std::atomic<float> numberOfBeats { 0.0f };
    std::atomic<float> numberOfBars { 0.0f };
    std::atomic<float> selectionOfBeats { 0.0f };
    std::atomic<float> fileType { 0.0f };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RhythmModule)
};
} // namespace kandrel::reference
