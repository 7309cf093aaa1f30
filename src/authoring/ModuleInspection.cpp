#include "authoring/ModuleInspection.h"

#include "engine/CompiledPattern.h"
#include "engine/CycleLayout.h"
#include "engine/EngineConstants.h"
#include "engine/Transposition.h"
#include "modulefiles/ModuleFile.h"
#include "modulefiles/ModuleSettingsReader.h"
#include "modulefiles/PlayedValues.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace
{
constexpr size_t maxKeysListed = 8;

juce::String listKeys (const std::vector<juce::String>& keys)
{
    juce::StringArray shown;

    for (size_t i = 0; i < keys.size() && i < maxKeysListed; ++i)
        shown.add ("\"" + keys[i] + "\"");

    auto text = shown.joinIntoString (", ");

    if (keys.size() > maxKeysListed)
        text << " and " << (int) (keys.size() - maxKeysListed) << " more";

    return text;
}

juce::String bars (float value)
{
    return ModuleInspection::format (value) + (value == 1.0f ? " bar" : " bars");
}

bool isUsable (float value)
{
    return std::isfinite (value) && value > 0.0f;
}

//==============================================================================
void warnAboutKeys (ModuleInspection& result, const ModuleSettingsReader::Reading& reading)
{
    std::vector<juce::String> unread, pastLastGridRhythm;
    std::set<int> ignoredGridRhythms;

    for (const auto& entry : reading.ignored)
    {
        if (entry.pastLastGridRhythm >= 0)
        {
            pastLastGridRhythm.push_back (entry.key);
            ignoredGridRhythms.insert (entry.pastLastGridRhythm);
        }
        else
        {
            unread.push_back (entry.key);
        }
    }

    if (! unread.empty())
        result.warnings.add (juce::String ((int) unread.size()) + (unread.size() == 1 ? " key is" : " keys are")
                             + " never read by the engine for a " + ModuleInspection::describeKind (result.kind) + ": "
                             + listKeys (unread));

    if (! ignoredGridRhythms.empty())
    {
        juce::StringArray indices;

        for (auto r : ignoredGridRhythms)
            indices.add (juce::String (r));

        result.warnings.add ("grid rhythm" + juce::String (indices.size() == 1 ? " " : "s ") + indices.joinIntoString (", ")
                             + " ignored: a grid file plays only rhythms 0 to 4 (" + listKeys (pastLastGridRhythm) + ")");
    }
}

void warnAboutCounts (ModuleInspection& result)
{
    if (result.rhythms.empty())
    {
        result.warnings.add ("no rhythm is switched on: the module plays nothing");
        return;
    }

    const auto cycleUsable = isUsable (result.cycleBars);

    for (const auto& rhythm : result.rhythms)
    {
        const auto name = "rhythm " + juce::String (rhythm.index);

        if (! isUsable (rhythm.beats))
        {
            if (rhythm.grid)
                result.warnings.add (name + " has " + ModuleInspection::format (rhythm.beats) + " beats: it is silent");
            else
                result.warnings.add (name + " has " + ModuleInspection::format (rhythm.beats)
                                     + " beats: the cycle gets no finite length, so the whole module sends no notes");
        }
        else if (! isUsable (rhythm.bars) && ! rhythm.grid)
        {
            result.warnings.add (name + " spans " + bars (rhythm.bars) + ": its notes take no time and it adds none to the cycle");
        }
        else if (! (rhythm.selection > 0.0f))
        {
            result.warnings.add (name + " selects " + ModuleInspection::format (rhythm.selection)
                                 + " beats: its first beat still plays" + (rhythm.grid ? "" : " but takes no time in the cycle"));
        }

        const auto anyOn = std::any_of (rhythm.playedBeats.begin(), rhythm.playedBeats.end(), [] (const auto& beat)
                                        { return beat.on; });

        if (! anyOn)
            result.warnings.add (name + " plays none of its beats: all " + juce::String ((int) rhythm.playedBeats.size()) + " it steps over are switched off");
    }

    if (! cycleUsable)
        result.warnings.add ("the cycle is " + bars (result.cycleBars) + " long: the module sends no notes");
}

float soundingEndOf (const ModuleInspection& result, int rhythm, int beat)
{
    for (const auto& note : result.notes)
        if (note.rhythm == rhythm && note.beat == beat)
            return note.endInBars;

    return 0.0f;
}

void warnAboutCycleEnd (ModuleInspection& result)
{
    const auto w = result.cycleBars;

    if (! isUsable (w))
        return;

    result.forEachPlayedBeat ([&] (const ModuleInspection::Rhythm& rhythm, const ModuleInspection::PlayedBeat& beat, const CompiledPattern::PlayedBeat& played)
                              {
            // Named only for a warning: most of a large module's beats need none.
            const auto name = [&]
            { return "rhythm " + juce::String (rhythm.index) + " beat " + juce::String (beat.number); };

            if (played.startInBars >= w || played.startInBars < 0.0f)
                result.warnings.add (name() + " starts at bar " + ModuleInspection::format (played.startInBars)
                                     + ", outside the " + bars (w) + " cycle: it never sounds");
            else if (const auto length = played.noteOffBars - played.startInBars; ! played.sustain && length >= w)
                result.warnings.add (name() + " lasts " + bars (length) + ", as long as the cycle or longer: its note-off comes the first time the cycle reaches bar "
                                     + ModuleInspection::format (std::fmod (played.noteOffBars, w)) + ", so it sounds for only "
                                     + bars (soundingEndOf (result, rhythm.index, beat.number) - played.startInBars));
            else if (! played.sustain && played.noteOffBars > w)
                result.warnings.add (name() + " sounds until bar " + ModuleInspection::format (played.noteOffBars)
                                     + ", past the cycle end at bar " + ModuleInspection::format (w)
                                     + ": its note-off comes at bar " + ModuleInspection::format (std::fmod (played.noteOffBars, w))
                                     + " of a later cycle"); });
}

/** A "fileType" setting wins over the type that the extension gave. */
void warnAboutOverriddenType (ModuleInspection& result, const ModuleSettingsReader::Reading& reading)
{
    const auto fromExtension = ModuleFile::fileTypeForExtension (result.file.getFileExtension());

    if ((fromExtension.has_value() && (float) *fromExtension == result.fileType) || ! reading.fileTypeFromSetting)
        return;

    result.warnings.add ("a \"fileType\" entry of " + ModuleInspection::format (result.fileType) + " overrides the "
                         + result.file.getFileExtension() + " extension: the plug-in reads the file as "
                         + (result.kind == ModuleInspection::Kind::ignored ? "nothing and leaves the module as it was"
                                                                           : "a " + ModuleInspection::describeKind (result.kind)));
}

ModuleInspection::Kind kindOf (ModuleSettings::Kind kind)
{
    switch (kind)
    {
        case ModuleSettings::Kind::detailed:
            return ModuleInspection::Kind::detailed;
        case ModuleSettings::Kind::grid:
            return ModuleInspection::Kind::grid;
        case ModuleSettings::Kind::none:
            break;
    }

    return ModuleInspection::Kind::ignored;
}
} // namespace

//==============================================================================
std::optional<ModuleInspection> ModuleInspection::inspect (const juce::File& file, juce::String& error)
{
    ModuleFile::Contents contents;

    if (const auto read = ModuleFile::readNamed (file, contents); read.failed())
    {
        error = read.getErrorMessage();
        return std::nullopt;
    }

    return analyse (ModuleSettingsReader::read (contents.tree), file);
}

ModuleInspection ModuleInspection::analyse (const ModuleSettingsReader::Reading& reading, const juce::File& file)
{
    ModuleInspection result;
    result.file = file;

    const auto& settings = reading.settings;
    result.fileType = reading.fileType;
    result.kind = kindOf (settings.kind);

    warnAboutOverriddenType (result, reading);

    if (result.kind == Kind::ignored)
        return result;

    // The pattern a load compiles from the settings, the one a module's blocks play, and
    // the layout it was compiled by. One a thread: it is large, and compiled afresh each time.
    thread_local CompiledPattern pattern;
    pattern.compile (settings);
    const auto layout = CycleLayout::of (settings);

    result.barOffset = settings.barOffset;
    result.cycleBars = pattern.cycleBars;
    result.played.assign (pattern.beats.begin(), pattern.beats.begin() + pattern.numBeats);

    // Each beat's first entry in the compiled pattern, found in one pass: a module of 32
    // full rhythms compiles over a thousand beats, too many to search for each.
    std::array<std::array<std::ptrdiff_t, (size_t) EngineConstants::numBeats>, (size_t) EngineConstants::numRhythms> compiledOf;

    for (auto& beats : compiledOf)
        beats.fill (-1);

    for (size_t i = result.played.size(); i-- > 0;)
    {
        const auto& beat = result.played[i];

        if (beat.rhythmIndex < EngineConstants::numRhythms && beat.beatNumber >= 1 && beat.beatNumber <= EngineConstants::numBeats)
            compiledOf[beat.rhythmIndex][(size_t) beat.beatNumber - 1] = (std::ptrdiff_t) i;
    }

    for (int i = 0; i < pattern.numPlaceable; ++i)
    {
        if (! pattern.canSound (i))
            continue;

        const auto& beat = pattern.beats[(size_t) i];
        result.notes.push_back ({ beat.rhythmIndex, beat.beatNumber, beat.startInBars, pattern.soundingEndBars (i), beat.velocity, intervalOf (beat), beat.sustain });
    }

    for (int r = 0; r < (int) settings.rhythms.size(); ++r)
    {
        const auto& rhythm = settings.rhythms[(size_t) r];

        if (rhythm.on == 0.0f)
            continue;

        Rhythm entry;
        entry.index = r;
        entry.beats = rhythm.numberOfBeats;
        entry.bars = rhythm.numberOfBars;
        entry.selection = rhythm.selectionOfBeats;
        entry.start = layout.rhythmStartInBars[(size_t) r];
        entry.length = CycleLayout::playedLengthInBars (rhythm);
        entry.grid = settings.kind == ModuleSettings::Kind::grid;

        for (int k = 1; k <= pattern.steppedBeats[(size_t) r]; ++k)
        {
            const auto& beat = rhythm.beats[(size_t) k - 1];

            PlayedBeat played;
            played.number = k;
            played.on = beat.on != 0.0f;
            played.velocity = beat.velocity;
            played.length = beat.noteLength;
            played.sustain = beat.sustain != 0.0f;
            played.compiled = k <= EngineConstants::numBeats ? compiledOf[(size_t) r][(size_t) k - 1] : -1;

            entry.playedBeats.push_back (played);
        }

        result.rhythms.push_back (std::move (entry));
    }

    warnAboutKeys (result, reading);
    result.warnings.addArray (PlayedValues::describe (PlayedValues::find (reading)));
    warnAboutCounts (result);
    warnAboutCycleEnd (result);
    return result;
}

juce::String ModuleInspection::describeKind (Kind kind)
{
    switch (kind)
    {
        case Kind::detailed:
            return "detailed module file";
        case Kind::grid:
            return "grid module file";
        case Kind::ignored:
            break;
    }

    return "file the plug-in ignores";
}

juce::String ModuleInspection::format (float value)
{
    if (std::isnan (value))
        return "nan";

    if (std::isinf (value))
        return value > 0.0f ? "inf" : "-inf";

    char text[32];
    std::snprintf (text, sizeof (text), "%.6g", (double) value);
    return text;
}

int ModuleInspection::intervalOf (const CompiledPattern::PlayedBeat& beat)
{
    return Transposition::interval (beat.octaveInSemitones, beat.semitone);
}

juce::String ModuleInspection::formatInterval (int semitones)
{
    return semitones > 0 ? "+" + juce::String (semitones) : semitones < 0 ? juce::String (semitones)
                                                                          : juce::String();
}
