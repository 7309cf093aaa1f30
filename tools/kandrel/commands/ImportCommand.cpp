/*
 * Converts the notes of a MIDI clip into a detailed module file by way of a quantised pattern.
 * Options that can be judged alone are checked before the clip is read; the clip's pitches then
 * decide whether a pitch option is wrong or needed. Quantising fills a pattern and a summary, and
 * the summary is reported before the pattern is written. A run that takes no notes therefore still
 * shows its report but writes no file.
 */
#include "commands/ImportCommand.h"

#include "authoring/ClipImport.h"
#include "commands/CommandLine.h"

#include <iostream>

const char* const ImportCommand::syntax = "import CLIP.mid -o OUT.kandrelk [--steps-per-bar N] [--bars N] [--note N | --all-notes] [--track N]";
const char* const ImportCommand::description = "Turns a MIDI clip into a detailed module file.";
const char* const ImportCommand::help =
    "Quantises the clip's note onsets to a grid of steps, takes their velocities as step\n"
    "velocities and their durations as note lengths in steps, and splits the clip's bars\n"
    "over chained rhythms of at most 32 steps (a module holds up to 32 x 32 steps). The\n"
    "pitch is not kept: the module plays the note that is held. Prints the bars, steps and\n"
    "notes taken, notes merged on one step and the largest quantisation error, with a\n"
    "warning when notes were moved by more than a quarter step or dropped.\n"
    "\n"
    "  -o, --output FILE     the detailed module file to write (.kandrelk)\n"
    "  --steps-per-bar N     the grid, 1-32 (default 16; 12 or 24 for triplets)\n"
    "  --bars N              the module's length in bars (default: the clip's, in whole bars)\n"
    "  --note N              take only the notes of this pitch (0-127)\n"
    "  --all-notes           take the notes of every pitch (needed when the clip has several)\n"
    "  --track N             read only this track, counted from 1 (default: all)\n"
    "\n"
    "Exit status: 0 done, 1 the clip cannot be read or holds no notes to take (nothing is\n"
    "written), 2 bad usage.\n";

void ImportCommand::run (const juce::ArgumentList& args)
{
    const CommandLine options (args, { { "-o|--output", true }, { "--steps-per-bar", true }, { "--bars", true }, { "--note", true }, { "--all-notes", false }, { "--track", true } });

    if (options.getPositionals().size() != 1)
        CommandLine::usageError ("import takes one MIDI clip");

    if (! options.has ("-o"))
        CommandLine::usageError ("import needs the module file to write: -o OUT.kandrelk");

    const auto output = CommandLine::resolve (options.get ("-o"));

    // The result is an optional, and an empty one compares unequal to any kind, so this one test
    // refuses unknown extensions as well as the grid kind.
    if (ModuleFile::kindForExtension (output.getFileExtension()) != ModuleFile::Kind::detailed)
        CommandLine::usageError ("a clip becomes a detailed module: the output needs the extension .kandrelk, not " + output.getFileName());

    if (options.has ("--note") && options.has ("--all-notes"))
        CommandLine::usageError ("give either --note or --all-notes");

    const auto stepsPerBar = options.getInteger ("--steps-per-bar", 16, 1, ModulePattern::maxSteps);
    // The upper limit depends on the grid, so --steps-per-bar has to be read first. The fallback
    // of 0 is outside the range a user may give, so it can only mean that the option is absent;
    // --track uses 0 the same way.
    const auto bars = options.getInteger ("--bars", 0, 1, ClipImport::maxBarsFor (stepsPerBar));
    const auto track = options.getInteger ("--track", 0, 1, 65535);
    // Pitch 0 is a valid choice here, so an absent option is an empty optional rather than a
    // number.
    const auto chosenPitch = options.has ("--note") ? std::optional<int> (options.getInteger ("--note", 0, 0, 127)) : std::nullopt;

    const auto file = CommandLine::resolve (options.getPositionals()[0]);
    ClipImport::Clip clip;

    if (const auto read = ClipImport::readClip (file, track, clip); read.failed())
        CommandLine::inputError (read.getErrorMessage());

    if (clip.notes.empty())
        CommandLine::inputError (file.getFullPathName() + ": the clip has no notes" + (track != 0 ? " on track " + juce::String (track) : juce::String()));

    juce::StringArray pitches;

    for (const auto p : clip.pitches)
        pitches.add (juce::String (p));

    if (chosenPitch.has_value() && clip.pitches.count (*chosenPitch) == 0)
        CommandLine::inputError (file.getFullPathName() + ": the clip has no note " + juce::String (*chosenPitch) + " (it has " + pitches.joinIntoString (", ") + ")");

    // This can be judged only once the clip is read, yet it counts as bad usage. A clip with
    // pitches 36 and 38 and neither option stops here naming both; a clip with a single pitch goes
    // on without an option.
    if (! chosenPitch.has_value() && ! options.has ("--all-notes") && clip.pitches.size() > 1)
        CommandLine::usageError ("the clip plays " + juce::String ((int) clip.pitches.size()) + " pitches (" + pitches.joinIntoString (", ")
                                 + "): take one with --note N, or all of them with --all-notes");

    const auto description = "Imported from " + file.getFileName() + " at " + juce::String (stepsPerBar) + " steps per bar";
    ModulePattern pattern;
    ClipImport::Summary summary;
    // The bar count may still be 0 at this point, so the message below takes its number from the
    // summary instead.
    ClipImport::quantise (clip, stepsPerBar, bars, chosenPitch, description, pattern, summary);

    std::cout << ClipImport::report (file.getFileName(), clip, stepsPerBar, chosenPitch, summary);

    if (summary.notesTaken == 0)
        CommandLine::inputError (file.getFullPathName() + ": none of the clip's notes falls within " + juce::String (summary.bars) + " bars");

    if (const auto written = pattern.writeTo (output); written.failed())
        CommandLine::inputError (written.getErrorMessage());

    std::cout << "wrote " << output.getFullPathName() << "\n";
}
