#include "modulefiles/PlayedValues.h"

#include "engine/CompiledPattern.h"
#include "modulefiles/GridModuleRules.h"
#include "modulefiles/ModuleFile.h"
#include "modulefiles/ModuleFileKeys.h"

#include <cmath>

namespace
{
constexpr int maxKeysListed = 8;

juce::String steps (float count)
{
    return ModuleFile::formatNumber (count) + (count == 1.0f ? " step" : " steps");
}
} // namespace

bool PlayedValues::isSilentNote (bool on, float velocity) noexcept
{
    return on && CompiledPattern::velocityByte (velocity) == 0;
}

std::vector<PlayedValues::Finding> PlayedValues::find (const ModuleSettingsReader::Reading& reading)
{
    const auto& settings = reading.settings;
    std::vector<Finding> findings;

    if (settings.kind == ModuleSettings::Kind::none)
        return findings;

    const auto grid = settings.kind == ModuleSettings::Kind::grid;
    const auto& keys = grid ? ModuleFileKeys::grid : ModuleFileKeys::detailed;
    const auto numRhythms = grid ? GridModuleRules::numLayers : EngineConstants::numRhythms;
    const auto limit = (float) maxSteps;

    for (int r = 0; r < numRhythms; ++r)
    {
        const auto& rhythm = settings.rhythms[(size_t) r];

        // Past 32 but still a number: the stepping stops at its last beat.
        if (std::isfinite (rhythm.numberOfBeats) && rhythm.numberOfBeats > limit)
            findings.push_back ({ Finding::What::steps, r, 0, ModuleFileKeys::rhythmKey (keys.numberOfBeats, r), rhythm.numberOfBeats, limit });

        // A grid layer's selection is its step count, found above.
        if (! grid && std::isfinite (rhythm.selectionOfBeats) && rhythm.selectionOfBeats > limit)
            findings.push_back ({ Finding::What::selection, r, 0, ModuleFileKeys::rhythmKey (keys.selectionOfBeats, r), rhythm.selectionOfBeats, limit });

        for (int b = 1; b <= maxSteps; ++b)
        {
            const auto& beat = rhythm.beats[(size_t) b - 1];
            const auto velocityKey = [&]
            { return ModuleFileKeys::beatKey (keys.velocity, r, b); };

            // What the engine's velocity byte makes of it: limited to 0 to 1, not a number as 0.
            // A pattern keeps a finite one as it is, and takes the others as they play.
            if (! (beat.velocity >= 0.0f && beat.velocity <= 1.0f))
                findings.push_back ({ Finding::What::velocity, r, b, velocityKey(), beat.velocity, std::isfinite (beat.velocity) ? beat.velocity : (beat.velocity > 1.0f ? 1.0f : 0.0f) });

            if (isSilentNote (beat.on != 0.0f, beat.velocity))
                findings.push_back ({ Finding::What::silentNote, r, b, velocityKey(), beat.velocity, beat.velocity });
        }
    }

    return findings;
}

ModuleSettings PlayedValues::limit (const ModuleSettings& settings, const std::vector<Finding>& findings)
{
    auto limited = settings;

    for (const auto& finding : findings)
    {
        auto& rhythm = limited.rhythms[(size_t) finding.rhythm];

        switch (finding.what)
        {
            case Finding::What::steps:
                // A rhythm that played all its steps plays all of the ones it keeps.
                if (rhythm.selectionOfBeats == rhythm.numberOfBeats)
                    rhythm.selectionOfBeats = finding.pattern;

                rhythm.numberOfBeats = finding.pattern;
                break;
            case Finding::What::selection:
                rhythm.selectionOfBeats = finding.pattern;
                break;
            case Finding::What::velocity:
                rhythm.beats[(size_t) finding.beat - 1].velocity = finding.pattern;
                break;
            case Finding::What::silentNote:
                break;
        }
    }

    return limited;
}

juce::StringArray PlayedValues::describe (const std::vector<Finding>& findings)
{
    juce::StringArray lines, silent, loud, quiet;

    for (const auto& finding : findings)
    {
        const auto rhythm = "rhythm " + juce::String (finding.rhythm);
        const auto quoted = "\"" + finding.key + "\"";

        switch (finding.what)
        {
            case Finding::What::steps:
                lines.add (rhythm + " has " + steps (finding.value) + " (" + quoted + "): the engine steps over its first "
                           + juce::String (maxSteps) + " only, each 1/" + ModuleFile::formatNumber (finding.value)
                           + " of its bars; a pattern holds " + juce::String (maxSteps) + " steps");
                break;
            case Finding::What::selection:
                lines.add (rhythm + " plays " + steps (finding.value) + " (" + quoted + "): the engine steps over "
                           + juce::String (maxSteps) + " at most, the rest of them is silence in the cycle; a pattern plays "
                           + juce::String (maxSteps) + " at most");
                break;
            case Finding::What::velocity:
                (finding.value > 1.0f ? loud : quiet).add (quoted);
                break;
            case Finding::What::silentNote:
                silent.add (rhythm + " beat " + juce::String (finding.beat));
                break;
        }
    }

    const auto list = [] (const juce::StringArray& items)
    {
        juce::StringArray shown;

        for (int i = 0; i < items.size() && i < maxKeysListed; ++i)
            shown.add (items[i]);

        return shown.joinIntoString (", ") + (items.size() > maxKeysListed ? " and " + juce::String (items.size() - maxKeysListed) + " more" : juce::String());
    };

    if (! loud.isEmpty())
        lines.add (juce::String (loud.size()) + (loud.size() == 1 ? " velocity is above 1 and plays" : " velocities are above 1 and play") + " as 1: " + list (loud));

    if (! quiet.isEmpty())
        lines.add (juce::String (quiet.size()) + (quiet.size() == 1 ? " velocity is below 0 or not a number and plays" : " velocities are below 0 or not a number and play") + " as 0: " + list (quiet));

    if (! silent.isEmpty())
        lines.add (juce::String (silent.size()) + (silent.size() == 1 ? " beat is on with velocity 0, which the engine sends as a note-off, so it sounds" : " beats are on with velocity 0, which the engine sends as note-offs, so they sound")
                   + " nothing: " + list (silent));

    return lines;
}
