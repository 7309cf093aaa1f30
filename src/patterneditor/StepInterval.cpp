#include "patterneditor/StepInterval.h"

#include "engine/Transposition.h"

namespace
{
const auto minusSign = juce::String::charToString ((juce::juce_wchar) 0x2212);
} // namespace

int StepInterval::played (const ModulePattern::Step& step)
{
    return Transposition::interval (step.octave * 12.0f, step.semitone);
}

juce::String StepInterval::signedText (float value)
{
    const auto digits = ModuleFile::formatNumber (std::abs (value));
    return value > 0.0f ? "+" + digits : value < 0.0f ? minusSign + digits
                                                      : digits;
}

juce::String StepInterval::cellText (const ModulePattern::Step& step)
{
    const auto interval = played (step);
    return step.on && interval != 0 ? signedText ((float) interval) : juce::String();
}

float StepInterval::move (float value, int by, int limit)
{
    const auto moved = value + (float) by;
    return juce::jlimit (juce::jmin (value, (float) -limit), juce::jmax (value, (float) limit), moved);
}

juce::Result StepInterval::checkTransposable (const ModulePattern::Step& step, ModulePattern::Kind kind)
{
    if (const auto allowed = ModulePattern::checkStepValue (kind, "st"); allowed.failed())
        return juce::Result::fail ("no interval to change: " + allowed.getErrorMessage() + " (a grid step plays the note itself)");

    if (! step.on)
        return juce::Result::fail ("a rest has no interval: switch the step on first");

    return juce::Result::ok();
}

juce::Result StepInterval::transpose (ModulePattern::Step& step, ModulePattern::Kind kind, int semitones, int octaves)
{
    if (const auto allowed = checkTransposable (step, kind); allowed.failed())
        return allowed;

    const auto semitone = move (step.semitone, semitones, maxSemitones);
    const auto octave = move (step.octave, octaves, maxOctaves);

    if (semitone == step.semitone && octave == step.octave)
        return juce::Result::fail (octaves != 0 ? "a step moves the note by at most " + juce::String (maxOctaves) + " octaves either way"
                                                : "a step's semitones go from " + signedText ((float) -maxSemitones) + " to " + signedText ((float) maxSemitones)
                                                      + ": change the octave for more (Alt+Shift+Up or Down)");

    step.semitone = semitone;
    step.octave = octave;
    return juce::Result::ok();
}
