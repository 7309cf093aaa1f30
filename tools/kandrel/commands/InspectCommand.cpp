#include "commands/InspectCommand.h"

#include "authoring/ModuleInspection.h"
#include "authoring/PatternPicture.h"
#include "commands/CommandLine.h"
#include "pictures/PianoRoll.h"

#include <cmath>
#include <iostream>
#include <utility>
#include <vector>

const char* const InspectCommand::syntax = "inspect FILE... [--json] [--picture OUT.png]";
const char* const InspectCommand::description = "Shows what the engine will play from module files, with warnings.";
const char* const InspectCommand::help =
    "Reads each module file (.kandrelk detailed, .kandrelm grid) with the plug-in's own\n"
    "reading and rhythm code and prints: the kind, the cycle length in bars, each switched-on\n"
    "rhythm's beats, bars, selection and start bar, a row per rhythm of the beats it steps\n"
    "over (x = on, velocity 0-1, length as a share of the step, x = sustained, and the\n"
    "interval in semitones by which a beat moves the played note, +4 or -12, when one\n"
    "does), and every note played per cycle, in cycle order.\n"
    "Warnings name what silently changes the result: keys the engine never reads, counts\n"
    "that silence the module, grid rhythms past index 4, notes that sound past the cycle end.\n"
    "\n"
    "  --json            print one JSON array with an object per file instead\n"
    "  --picture FILE    draw the pattern of the one module file given into a PNG picture\n"
    "\n"
    "Exit status: 0 done, 1 a file could not be read as a module file (missing, not XML,\n"
    "refused as unsafe, unknown extension; the reason goes to stderr), 2 bad usage.\n";

namespace
{
constexpr int cellWidth = 6;

/** A rhythm's rows of cells, each column as wide as its widest cell and at least a space
    wider, so that a long value (0.00787) never runs into the one beside it. */
juce::StringArray alignColumns (const std::vector<std::pair<juce::String, juce::StringArray>>& rows)
{
    std::vector<int> widths;

    for (const auto& row : rows)
        for (int i = 0; i < row.second.size(); ++i)
        {
            if ((size_t) i >= widths.size())
                widths.push_back (cellWidth);

            widths[(size_t) i] = juce::jmax (widths[(size_t) i], row.second[i].length() + 1);
        }

    juce::StringArray lines;

    for (const auto& row : rows)
    {
        auto line = row.first;

        for (int i = 0; i < row.second.size(); ++i)
            line << row.second[i].paddedLeft (' ', widths[(size_t) i]);

        lines.add (line);
    }

    return lines;
}

/** Three significant digits: enough to tell 0.999 from 1 in a narrow column. */
juce::String short3 (float value)
{
    if (! std::isfinite (value))
        return ModuleInspection::format (value);

    char text[32];
    std::snprintf (text, sizeof (text), "%.3g", (double) value);
    return text;
}

juce::String bars (float value)
{
    return ModuleInspection::format (value) + (value == 1.0f ? " bar" : " bars");
}

/** Floats as the numbers a reader expects (0.55, not 0.550000011920929); null when not finite. */
juce::var number (float value)
{
    if (! std::isfinite (value))
        return {};

    return ModuleInspection::format (value).getDoubleValue();
}

void printText (const ModuleInspection& result)
{
    std::cout << result.file.getFileName() << ": " << ModuleInspection::describeKind (result.kind) << "\n";

    if (result.kind == ModuleInspection::Kind::ignored)
    {
        std::cout << "  fileType " << ModuleInspection::format (result.fileType) << ": nothing is played\n";
    }
    else
    {
        std::cout << "  cycle: " << bars (result.cycleBars)
                  << (result.kind == ModuleInspection::Kind::grid ? " (the rhythms start together)"
                                                                  : " (the rhythms follow one another after a bar offset of "
                                                                        + ModuleInspection::format (result.barOffset) + ")")
                  << "\n";
    }

    for (const auto& rhythm : result.rhythms)
    {
        std::cout << "  rhythm " << rhythm.index << ": " << ModuleInspection::format (rhythm.beats) << " beats over "
                  << bars (rhythm.bars) << ", selection " << ModuleInspection::format (rhythm.selection)
                  << ", starts at bar " << ModuleInspection::format (rhythm.start) << "\n";

        juce::StringArray numbers, on, velocity, length, sustain, interval;
        bool anyShifted = false;

        for (const auto& beat : rhythm.playedBeats)
        {
            const auto semitones = beat.compiled >= 0 ? ModuleInspection::intervalOf (result.played[(size_t) beat.compiled]) : 0;
            anyShifted = anyShifted || semitones != 0;

            numbers.add (juce::String (beat.number));
            on.add (beat.on ? "x" : ".");
            velocity.add (beat.on ? short3 (beat.velocity) : "-");
            length.add (beat.on ? short3 (beat.length) : "-");
            sustain.add (beat.on ? (beat.sustain ? "x" : ".") : "-");
            interval.add (beat.on ? ModuleInspection::formatInterval (semitones) : "-");
        }

        std::vector<std::pair<juce::String, juce::StringArray>> rows { { "      beat", numbers }, { "        on", on }, { "  velocity", velocity }, { "    length", length }, { "   sustain", sustain } };

        // Only a rhythm that moves the played note somewhere needs the row.
        if (anyShifted)
            rows.push_back ({ "  interval", interval });

        for (const auto& line : alignColumns (rows))
            std::cout << "  " << line.trimEnd() << "\n";
    }

    if (result.kind != ModuleInspection::Kind::ignored)
    {
        std::cout << "  plays " << result.played.size() << (result.played.size() == 1 ? " note" : " notes") << " per cycle, in cycle order:\n";

        for (const auto& beat : result.played)
        {
            const auto interval = ModuleInspection::formatInterval (ModuleInspection::intervalOf (beat));

            std::cout << "    bar " << ModuleInspection::format (beat.startInBars) << ": rhythm " << (int) beat.rhythmIndex
                      << " beat " << (int) beat.beatNumber << ", the played note" << (interval.isEmpty() ? "" : " " + interval) << ", velocity "
                      << (int) beat.velocity << ", "
                      << (beat.sustain ? juce::String ("held until the next note")
                                       : "note-off at bar " + ModuleInspection::format (beat.noteOffBars))
                      << "\n";
        }
    }

    if (result.warnings.isEmpty())
        std::cout << "  no warnings\n";

    for (const auto& warning : result.warnings)
        std::cout << "  warning: " << warning << "\n";
}

juce::var toJson (const ModuleInspection& result)
{
    auto* object = new juce::DynamicObject();
    juce::var file (object);
    object->setProperty ("file", result.file.getFullPathName());
    object->setProperty ("kind", result.kind == ModuleInspection::Kind::detailed ? "detailed" : result.kind == ModuleInspection::Kind::grid ? "grid"
                                                                                                                                            : "ignored");
    object->setProperty ("fileType", number (result.fileType));
    object->setProperty ("barOffset", number (result.barOffset));
    object->setProperty ("cycleBars", number (result.cycleBars));

    juce::Array<juce::var> rhythms;

    for (const auto& rhythm : result.rhythms)
    {
        auto* r = new juce::DynamicObject();
        rhythms.add (juce::var (r));
        r->setProperty ("index", rhythm.index);
        r->setProperty ("beats", number (rhythm.beats));
        r->setProperty ("bars", number (rhythm.bars));
        r->setProperty ("selection", number (rhythm.selection));
        r->setProperty ("startBar", number (rhythm.start));
        r->setProperty ("lengthBars", number (rhythm.length));

        juce::Array<juce::var> beats;

        for (const auto& beat : rhythm.playedBeats)
        {
            auto* b = new juce::DynamicObject();
            beats.add (juce::var (b));
            b->setProperty ("beat", beat.number);
            b->setProperty ("on", beat.on);
            b->setProperty ("velocity", number (beat.velocity));
            b->setProperty ("length", number (beat.length));
            b->setProperty ("sustain", beat.sustain);

            // Where the engine plays it, for a beat that is on: from the compiled pattern.
            if (beat.compiled >= 0)
            {
                const auto& played = result.played[(size_t) beat.compiled];
                b->setProperty ("startBar", number (played.startInBars));
                b->setProperty ("endBar", number (played.noteOffBars));
                b->setProperty ("interval", ModuleInspection::intervalOf (played));
            }
        }

        r->setProperty ("playedBeats", beats);
    }

    object->setProperty ("rhythms", rhythms);

    juce::Array<juce::var> played;

    for (const auto& beat : result.played)
    {
        auto* b = new juce::DynamicObject();
        played.add (juce::var (b));
        b->setProperty ("rhythm", (int) beat.rhythmIndex);
        b->setProperty ("beat", (int) beat.beatNumber);
        b->setProperty ("startBar", number (beat.startInBars));
        b->setProperty ("noteOffBar", number (beat.noteOffBars));
        b->setProperty ("interval", ModuleInspection::intervalOf (beat));
        b->setProperty ("velocity", (int) beat.velocity);
        b->setProperty ("sustain", beat.sustain);
    }

    object->setProperty ("played", played);

    juce::Array<juce::var> warnings;

    for (const auto& warning : result.warnings)
        warnings.add (warning);

    object->setProperty ("warnings", warnings);
    return file;
}

juce::var failureToJson (const juce::File& file, const juce::String& error)
{
    auto* object = new juce::DynamicObject();
    juce::var result (object);
    object->setProperty ("file", file.getFullPathName());
    object->setProperty ("error", error);
    return result;
}
} // namespace

void InspectCommand::run (const juce::ArgumentList& args)
{
    const CommandLine options (args, { { "--json", false }, { "--picture", true } });
    const auto json = options.has ("--json");

    if (options.getPositionals().isEmpty())
        CommandLine::usageError ("inspect needs at least one module file");

    if (options.has ("--picture") && options.getPositionals().size() != 1)
        CommandLine::usageError ("--picture draws one module file, not " + juce::String (options.getPositionals().size()));

    juce::Array<juce::var> files;
    juce::StringArray failures;

    for (const auto& path : options.getPositionals())
    {
        const auto file = CommandLine::resolve (path);
        juce::String error;
        const auto result = ModuleInspection::inspect (file, error);

        if (! result.has_value())
        {
            failures.add (error);
            std::cerr << "kandrel: " << error << "\n";

            if (json)
                files.add (failureToJson (file, error));

            continue;
        }

        if (options.has ("--picture"))
        {
            const auto written = PianoRoll::writePng (PatternPicture::draw (*result), CommandLine::resolve (options.get ("--picture")));

            if (written.failed())
                CommandLine::inputError (written.getErrorMessage());
        }

        if (json)
        {
            files.add (toJson (*result));
        }
        else
        {
            if (files.size() + failures.size() > 1)
                std::cout << "\n";

            printText (*result);
            files.add ({});
        }
    }

    if (json)
        std::cout << juce::JSON::toString (files) << "\n";

    if (! failures.isEmpty())
        juce::ConsoleApplication::fail ("kandrel: " + juce::String (failures.size()) + " of " + juce::String (options.getPositionals().size())
                                            + " files could not be read as module files",
                                        1);
}
