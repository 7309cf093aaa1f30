#include "notation/ModulePattern.h"

#include <cmath>
#include <set>

namespace
{
/** The keys of one kind of module file: the same meanings under different names. */
struct Keys
{
    const char *onOff, *velocity, *length, *semitone, *octave, *sustain;
    const char *rhythmOn, *steps, *bars, *selection;
};

const Keys detailedKeys { "BeatOnOffR", "VelocityR", "noteLengthR", "SemitoneR", "OctaveR", "SustainR", "moduleTurnedOn", "numberOfBeats", "numberOfBars", "selectionOfBeats" };
const Keys gridKeys { "beatOnOff", "velocityR", nullptr, nullptr, nullptr, nullptr, "RhythmOnOff", "selectedNumberOfBeats", nullptr, nullptr };

const Keys& keysFor (ModulePattern::Kind kind)
{
    return kind == ModulePattern::Kind::grid ? gridKeys : detailedKeys;
}

juce::String beatKey (const char* stem, int rhythm, int beat)
{
    return juce::String (stem) + juce::String (rhythm) + "B" + juce::String (beat);
}

juce::String rhythmKey (const char* stem, int rhythm)
{
    return juce::String (stem) + juce::String (rhythm);
}

/** Reads the settings of one file, remembering which keys were read. */
class Reader final
{
public:
    Reader (const ModuleTreeAnalysis::SettingsMap& s, juce::StringArray& w)
        : settings (s)
        , warnings (w)
    {
    }

    float get (const juce::String& key)
    {
        read.insert (key);
        const auto found = settings.find (key);
        return found != settings.end() ? found->second : 0.0f;
    }

    /** A value the engine only tests for zero. */
    bool getFlag (const juce::String& key)
    {
        const auto value = get (key);

        if (value != 0.0f && value != 1.0f)
            warnings.add ("\"" + key + "\" = " + ModuleFile::formatNumber (value) + " is written as 1: the engine only tells zero from non-zero");

        return value != 0.0f;
    }

    std::vector<juce::String> unread() const
    {
        std::vector<juce::String> keys;

        for (const auto& entry : settings)
            if (read.count (entry.first) == 0 && entry.first != "fileType")
                keys.push_back (entry.first);

        std::sort (keys.begin(), keys.end());
        return keys;
    }

private:
    const ModuleTreeAnalysis::SettingsMap& settings;
    juce::StringArray& warnings;
    std::set<juce::String> read;
};
} // namespace

bool ModulePattern::Step::operator== (const Step& other) const
{
    return on == other.on && velocity == other.velocity && length == other.length && sustain == other.sustain
           && semitone == other.semitone && octave == other.octave;
}

int ModulePattern::Rhythm::getLastUsedBeat() const
{
    for (int b = maxSteps; b > 0; --b)
        if (! beats[(size_t) (b - 1)].isEmpty())
            return b;

    return 0;
}

std::vector<ModuleFile::Entry> ModulePattern::toEntries() const
{
    const auto& keys = keysFor (kind);
    const auto grid = kind == Kind::grid;
    std::vector<ModuleFile::Entry> entries;

    if (! grid)
        entries.emplace_back ("barOffset", barOffset);

    for (const auto& rhythm : rhythms)
    {
        const auto r = rhythm.index;
        entries.emplace_back (rhythmKey (keys.rhythmOn, r), rhythm.on ? 1.0f : 0.0f);
        entries.emplace_back (rhythmKey (keys.steps, r), (float) rhythm.steps);

        if (! grid)
        {
            entries.emplace_back (rhythmKey (keys.bars, r), rhythm.bars);
            entries.emplace_back (rhythmKey (keys.selection, r), rhythm.selection);
        }

        // A beat that holds nothing is left out: a missing key reads as 0.
        for (int b = 1; b <= maxSteps; ++b)
        {
            const auto& step = rhythm.beats[(size_t) (b - 1)];

            if (step.isEmpty())
                continue;

            entries.emplace_back (beatKey (keys.onOff, r, b), step.on ? 1.0f : 0.0f);
            entries.emplace_back (beatKey (keys.velocity, r, b), step.velocity);

            if (! grid)
            {
                entries.emplace_back (beatKey (keys.length, r, b), step.length);
                entries.emplace_back (beatKey (keys.semitone, r, b), step.semitone);
                entries.emplace_back (beatKey (keys.octave, r, b), step.octave);
                entries.emplace_back (beatKey (keys.sustain, r, b), step.sustain ? 1.0f : 0.0f);
            }
        }
    }

    return entries;
}

juce::Result ModulePattern::writeTo (const juce::File& file) const
{
    return ModuleFile::write (file, kind, toEntries(), description);
}

juce::Result ModulePattern::fromSettings (Kind kind,
                                          const ModuleTreeAnalysis::SettingsMap& settings,
                                          ModulePattern& pattern,
                                          juce::StringArray& warnings)
{
    for (const auto& [key, value] : settings)
        if (! std::isfinite (value))
            return juce::Result::fail ("\"" + key + "\" is " + juce::String (value) + ", not a number the notation can hold");

    const auto& keys = keysFor (kind);
    const auto grid = kind == Kind::grid;
    Reader reader (settings, warnings);

    ModulePattern result;
    result.kind = kind;

    if (! grid)
        result.barOffset = reader.get ("barOffset");

    // A grid file plays only its first five rhythms; the keys of later ones are unread.
    const auto numRhythms = grid ? maxGridLayers : maxRhythms;

    for (int r = 0; r < numRhythms; ++r)
    {
        Rhythm rhythm;
        rhythm.index = r;
        rhythm.on = reader.getFlag (rhythmKey (keys.rhythmOn, r));
        const auto steps = reader.get (rhythmKey (keys.steps, r));
        rhythm.bars = grid ? 1.0f : reader.get (rhythmKey (keys.bars, r));
        rhythm.selection = grid ? steps : reader.get (rhythmKey (keys.selection, r));

        for (int b = 1; b <= maxSteps; ++b)
        {
            auto& step = rhythm.beats[(size_t) (b - 1)];
            step.on = reader.getFlag (beatKey (keys.onOff, r, b));
            step.velocity = reader.get (beatKey (keys.velocity, r, b));

            if (! grid)
            {
                step.length = reader.get (beatKey (keys.length, r, b));
                step.semitone = reader.get (beatKey (keys.semitone, r, b));
                step.octave = reader.get (beatKey (keys.octave, r, b));
                step.sustain = reader.getFlag (beatKey (keys.sustain, r, b));
            }
        }

        // A grid layer's bars are fixed, not read, so they say nothing about the file.
        const auto holdsNothing = ! rhythm.on && steps == 0.0f && (grid || (rhythm.bars == 0.0f && rhythm.selection == 0.0f))
                                  && rhythm.getLastUsedBeat() == 0;

        if (holdsNothing)
            continue;

        if (steps < 1.0f || steps > (float) maxSteps || steps != std::floor (steps))
            return juce::Result::fail ("rhythm " + juce::String (r) + " has " + ModuleFile::formatNumber (steps)
                                       + " steps (\"" + rhythmKey (keys.steps, r) + "\"): a pattern's rhythms have 1 to 32");

        if (! (rhythm.bars > 0.0f))
            return juce::Result::fail ("rhythm " + juce::String (r) + " spans " + ModuleFile::formatNumber (rhythm.bars)
                                       + " bars (\"" + rhythmKey (keys.bars, r) + "\"): a pattern's rhythms span a positive number of bars");

        rhythm.steps = (int) steps;
        result.rhythms.push_back (rhythm);
    }

    // Beat keys of grid rhythms past 4 do reach the engine, but those rhythms are never
    // switched on by a grid file, so a grid pattern has no place for them.
    juce::StringArray unread, pastLastLayer;

    for (const auto& key : reader.unread())
    {
        const auto isGridKey = grid && (key.startsWith (keys.onOff) || key.startsWith (keys.velocity) || key.startsWith (keys.rhythmOn) || key.startsWith (keys.steps));
        (isGridKey ? pastLastLayer : unread).add ("\"" + key + "\"");
    }

    if (! unread.isEmpty())
        warnings.add (juce::String (unread.size()) + (unread.size() == 1 ? " key is" : " keys are")
                      + " left out, as the engine never reads them from a " + (grid ? "grid" : "detailed")
                      + " module file: " + unread.joinIntoString (", "));

    if (! pastLastLayer.isEmpty())
        warnings.add (juce::String (pastLastLayer.size()) + (pastLastLayer.size() == 1 ? " key is" : " keys are")
                      + " left out, as a grid module plays only layers 0 to 4: " + pastLastLayer.joinIntoString (", "));

    pattern = std::move (result);
    return juce::Result::ok();
}
