#include "authoring/ClipImport.h"

#include "authoring/MidiFileCheck.h"
#include "authoring/TempoMap.h"
#include "notation/Plural.h"

#include <algorithm>
#include <cmath>

juce::Result ClipImport::readClip (const juce::File& file, int track, Clip& clip)
{
    if (! file.existsAsFile())
        return juce::Result::fail (file.getFullPathName() + ": no such file");

    juce::MidiFile midi;

    if (const auto read = MidiFileCheck::read (file, midi); read.failed())
        return juce::Result::fail (file.getFullPathName() + ": " + read.getErrorMessage());

    if (midi.getTimeFormat() <= 0)
        return juce::Result::fail (file.getFullPathName() + ": timed in SMPTE frames; a clip needs ticks per quarter note");

    if (track > midi.getNumTracks())
        return juce::Result::fail (file.getFullPathName() + ": has " + juce::String (midi.getNumTracks()) + " tracks, not "
                                   + juce::String (track));

    Clip result;
    result.ticksPerQuarterNote = midi.getTimeFormat();

    juce::MidiMessageSequence signatures;
    midi.findAllTimeSigEvents (signatures);

    if (signatures.getNumEvents() > 0)
    {
        const auto& message = signatures.getEventPointer (0)->message;

        // A signature that makes no bar leaves the clip in 4/4.
        TempoMap::readTimeSignature (message, result.numerator, result.denominator);
    }

    for (int t = 0; t < midi.getNumTracks(); ++t)
    {
        juce::MidiMessageSequence sequence (*midi.getTrack (t));
        result.endTick = juce::jmax (result.endTick, sequence.getEndTime());

        if (track != 0 && t != track - 1)
            continue;

        sequence.updateMatchedPairs();

        for (int i = 0; i < sequence.getNumEvents(); ++i)
        {
            const auto* event = sequence.getEventPointer (i);

            if (! event->message.isNoteOn())
                continue;

            const auto start = event->message.getTimeStamp();
            // A note never let go lasts to the end of its track.
            const auto end = event->noteOffObject != nullptr ? event->noteOffObject->message.getTimeStamp() : sequence.getEndTime();
            result.notes.push_back ({ start, end, event->message.getNoteNumber(), event->message.getVelocity() });
            result.pitches.insert (event->message.getNoteNumber());
            result.endTick = juce::jmax (result.endTick, end);
        }
    }

    std::stable_sort (result.notes.begin(), result.notes.end(), [] (const Note& a, const Note& b)
                      { return a.start < b.start; });

    clip = std::move (result);
    return juce::Result::ok();
}

int ClipImport::stepsPerRhythmFor (int stepsPerBar)
{
    return stepsPerBar * (ModulePattern::maxSteps / stepsPerBar);
}

int ClipImport::maxBarsFor (int stepsPerBar)
{
    const auto barsPerRhythm = stepsPerRhythmFor (stepsPerBar) / stepsPerBar;
    return juce::jmin (ModulePattern::maxRhythms * ModulePattern::maxSteps / stepsPerBar, ModulePattern::maxRhythms * barsPerRhythm);
}

void ClipImport::quantise (const Clip& clip,
                           int stepsPerBar,
                           int bars,
                           std::optional<int> pitch,
                           const juce::String& description,
                           ModulePattern& pattern,
                           Summary& summary)
{
    const auto barTicks = (double) clip.ticksPerQuarterNote * 4.0 * clip.numerator / clip.denominator;
    const auto stepTicks = barTicks / stepsPerBar;

    Summary result;
    result.stepTicks = stepTicks;
    // A host writes a clip's end a hair past its last bar line now and then.
    const auto clipBars = (int) juce::jlimit (1.0, 1.0e6, std::ceil (clip.endTick / barTicks - 1.0e-6));
    result.bars = bars > 0 ? bars : clipBars;

    if (result.bars > maxBarsFor (stepsPerBar))
    {
        result.warnings.add ("the clip is " + juce::String (result.bars) + " bars long; a module holds at most "
                             + juce::String (maxBarsFor (stepsPerBar)) + " bars of " + juce::String (stepsPerBar)
                             + " steps, so the notes after that are dropped");
        result.bars = maxBarsFor (stepsPerBar);
    }

    result.steps = result.bars * stepsPerBar;
    result.stepsPerRhythm = stepsPerRhythmFor (stepsPerBar);
    result.rhythms = (result.steps + result.stepsPerRhythm - 1) / result.stepsPerRhythm;

    std::vector<ModulePattern::Step> steps ((size_t) result.steps);
    std::vector<bool> taken ((size_t) result.steps, false);
    auto largestMoved = 0.0;

    for (const auto& note : clip.notes)
    {
        if (pitch.has_value() && note.pitch != *pitch)
            continue;

        auto step = (int) std::llround (note.start / stepTicks);
        const auto error = std::abs (note.start - step * stepTicks);

        // A note just before the end belongs on the first step of the next time round.
        if (step == result.steps && note.start < result.steps * stepTicks)
            step = 0;

        if (step >= result.steps)
        {
            ++result.notesDropped;
            continue;
        }

        result.largestErrorTicks = juce::jmax (result.largestErrorTicks, error);
        largestMoved = juce::jmax (largestMoved, error);

        auto& target = steps[(size_t) step];
        const auto velocity = (float) note.velocity / 127.0f;
        const auto length = (float) ((note.end - note.start) / stepTicks);

        if (taken[(size_t) step])
        {
            // Two notes on one step become one: the louder velocity, the longer length.
            ++result.notesMerged;
            target.velocity = juce::jmax (target.velocity, velocity);
            target.length = juce::jmax (target.length, length);
            continue;
        }

        taken[(size_t) step] = true;
        ++result.notesTaken;
        target.on = true;
        target.velocity = velocity;
        target.length = length;
    }

    if (result.notesMerged > 0)
        result.warnings.add (juce::String (result.notesMerged) + (result.notesMerged == 1 ? " note was" : " notes were")
                             + " merged with another on the same step (the louder velocity and the longer length are kept)");

    if (result.notesDropped > 0)
        result.warnings.add (juce::String (result.notesDropped) + (result.notesDropped == 1 ? " note starts" : " notes start")
                             + " after bar " + juce::String (result.bars) + " and " + (result.notesDropped == 1 ? "was" : "were") + " dropped");

    if (largestMoved > stepTicks / 4.0)
        result.warnings.add ("notes were moved by up to " + juce::String (largestMoved, 1) + " ticks, more than a quarter of a step ("
                             + juce::String (stepTicks / 4.0, 1) + " ticks): a finer --steps-per-bar may fit the clip better");

    ModulePattern made;
    made.kind = ModulePattern::Kind::detailed;
    made.description = description;

    for (int r = 0; r < result.rhythms; ++r)
    {
        const auto first = r * result.stepsPerRhythm;
        const auto count = juce::jmin (result.stepsPerRhythm, result.steps - first);

        ModulePattern::Rhythm rhythm;
        rhythm.index = r;
        rhythm.steps = count;
        rhythm.bars = (float) (count / stepsPerBar);
        rhythm.selection = (float) count;
        std::copy (steps.begin() + first, steps.begin() + first + count, rhythm.beats.begin());
        made.rhythms.push_back (rhythm);
    }

    pattern = std::move (made);
    summary = result;
}

juce::String ClipImport::report (const juce::String& fileName,
                                 const Clip& clip,
                                 int stepsPerBar,
                                 std::optional<int> chosenPitch,
                                 const Summary& summary)
{
    juce::StringArray pitches;

    for (const auto p : clip.pitches)
        pitches.add (juce::String (p));

    const auto notesInClip = (int) std::count_if (clip.notes.begin(), clip.notes.end(), [&] (const auto& note)
                                                  { return ! chosenPitch.has_value() || note.pitch == *chosenPitch; });

    juce::String text;
    text << fileName << ": " << Plural::count (summary.bars, "bar", "bars") << " of "
         << clip.numerator << "/" << clip.denominator << " at " << stepsPerBar << " steps per bar (a step is "
         << juce::String (summary.stepTicks, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".") << " ticks)\n"
         << "  steps: " << summary.steps << " in " << summary.rhythms << (summary.rhythms == 1 ? " rhythm" : " chained rhythms")
         << " of up to " << summary.stepsPerRhythm << "\n"
         << "  notes: " << summary.notesTaken << " taken of " << notesInClip << " ("
         << (chosenPitch.has_value() ? "pitch " + juce::String (*chosenPitch) : (pitches.size() == 1 ? "pitch " : "pitches ") + pitches.joinIntoString (", ")) << "), "
         << summary.notesMerged << " merged on one step, " << summary.notesDropped << " dropped\n"
         << "  largest quantisation error: " << juce::String (summary.largestErrorTicks, 1) << " ticks\n";

    for (const auto& warning : summary.warnings)
        text << "  warning: " << warning << "\n";

    return text;
}
