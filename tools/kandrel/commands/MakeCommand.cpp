/*
 * Turns a pattern file, a Euclidean rhythm or a row of step cells into one module file. The
 * command first settles the output's kind from its extension, then fills a single ModulePattern by
 * one of two paths: parsing the notation, or building cells and passing them to PatternGenerator.
 * Both paths meet at the write, the last thing that can fail, so a refused option or pattern
 * leaves the output file untouched. The checks rely on usageError and inputError not returning,
 * because the code after them uses the checked values straight away.
 */
#include "commands/MakeCommand.h"

#include "commands/CommandLine.h"
#include "authoring/PatternGenerator.h"
#include "notation/PatternNotation.h"

#include <iostream>

const char* const MakeCommand::syntax = "make (PATTERN.txt | --euclid K,N[,R] | --steps CELLS) -o OUT.kandrelk|.kandrelm";
const char* const MakeCommand::description = "Writes a module file from a pattern (see tools/kandrel/PATTERNS.md) or a generator.";
const char* const MakeCommand::help =
    "kandrel make PATTERN.txt -o OUT.kandrelk   writes the module file of a pattern; the\n"
    "    pattern's kind (detailed or grid) must match the extension.\n"
    "kandrel make --euclid K,N[,R] -o OUT       K hits spread evenly over N steps (1-32),\n"
    "    moved R steps later: --euclid 3,8 gives x..x..x.\n"
    "kandrel make --steps CELLS -o OUT          the given steps, e.g. \"x..x..x.x..x..x.\"\n"
    "\n"
    "Generators write one rhythm of the kind the extension says, over one bar unless:\n"
    "  --bars B        the bars the steps span (3, 1/2, 0.75); a grid layer is always 1 bar\n"
    "  --accent LIST   steps played loud, numbered from 1: --accent 1,9\n"
    "  --name TEXT     the description kept in the file\n"
    "\n"
    "  -o, --output FILE   the module file to write (.kandrelk detailed, .kandrelm grid)\n"
    "\n"
    "Exit status: 0 done, 1 the pattern file cannot be read or the output not written,\n"
    "2 bad usage or a pattern the notation does not allow (the message names the line).\n"
    "Nothing is written when the command fails.\n";

namespace
{
// Splits the list at commas and checks only that each item is a plain number. Whether a step
// exists in the pattern is not decided here: 0 or 99 goes on to makePattern as given.
std::vector<int> readAccents (const CommandLine& options)
{
    std::vector<int> steps;

    for (const auto& item : juce::StringArray::fromTokens (options.get ("--accent"), ",", {}))
    {
        // containsOnly is true for an empty string, so the emptiness test is what refuses a gap
        // such as "1,,9". A minus sign is not among the digits, so negative steps are refused as
        // well.
        if (! item.trim().containsOnly ("0123456789") || item.trim().isEmpty())
            CommandLine::usageError ("--accent expects step numbers such as 1,9, not \"" + options.get ("--accent") + "\"");

        steps.push_back (item.trim().getIntValue());
    }

    return steps;
}

// Returns the cells and fills description with the text that run stores when --name is not given.
juce::String euclideanCells (const juce::String& argument, juce::String& description)
{
    const auto parts = juce::StringArray::fromTokens (argument, ",", {});

    if (parts.size() < 2 || parts.size() > 3)
        CommandLine::usageError ("--euclid expects HITS,STEPS or HITS,STEPS,ROTATION, not \"" + argument + "\"");

    // The steps are read before the hits although they stand second in the argument, because they
    // are the upper limit for the hits: 3,8 passes, 9,8 is refused.
    const auto steps = (int) CommandLine::parseNumber (parts[1], "the steps of --euclid", 1, ModulePattern::maxSteps);
    const auto hits = (int) CommandLine::parseNumber (parts[0], "the hits of --euclid", 0, steps);
    const auto rotation = parts.size() == 3 ? (int) CommandLine::parseNumber (parts[2], "the rotation of --euclid", -1000, 1000) : 0;

    // The casts above drop any fraction, so 3.5 would quietly become 3. Looking at the characters
    // themselves refuses it.
    for (const auto& part : parts)
        if (! part.trim().containsOnly ("-0123456789"))
            CommandLine::usageError ("--euclid takes whole numbers, not \"" + argument + "\"");

    // For 3,8,2 this reads "Euclidean rhythm E(3,8) rotated by 2"; a rotation of 0 is left out.
    description = "Euclidean rhythm E(" + juce::String (hits) + "," + juce::String (steps) + ")"
                  + (rotation != 0 ? " rotated by " + juce::String (rotation) : juce::String());
    return PatternGenerator::euclideanSteps (hits, steps, rotation);
}
} // namespace

void MakeCommand::run (const juce::ArgumentList& args)
{
    const CommandLine options (args, { { "-o|--output", true }, { "--euclid", true }, { "--steps", true }, { "--bars", true }, { "--accent", true }, { "--name", true } });

    if (! options.has ("-o"))
        CommandLine::usageError ("make needs the module file to write: -o OUT.kandrelk or -o OUT.kandrelm");

    const auto output = CommandLine::resolve (options.get ("-o"));
    // Holds no value for an unknown extension. Both paths below dereference it, so the check has
    // to come first.
    const auto kind = ModuleFile::kindForExtension (output.getFileExtension());

    if (! kind.has_value())
        CommandLine::usageError ("the output " + output.getFileName() + " needs the extension .kandrelk (detailed) or .kandrelm (grid)");

    // Counts every way of naming a source, so one test catches both mistakes: no source gives 0,
    // and a pattern file together with --steps gives 2.
    const auto sources = options.getPositionals().size() + (options.has ("--euclid") ? 1 : 0) + (options.has ("--steps") ? 1 : 0);

    if (sources != 1)
        CommandLine::usageError ("make takes one pattern file, --euclid or --steps");

    ModulePattern pattern;

    if (options.getPositionals().size() == 1)
    {
        // These options would have no effect on a parsed pattern, so they are refused rather than
        // silently dropped.
        for (const auto* generatorOption : { "--bars", "--accent", "--name" })
            if (options.has (generatorOption))
                CommandLine::usageError (juce::String (generatorOption) + " is for --euclid and --steps; a pattern file says it itself");

        const auto source = CommandLine::resolve (options.getPositionals()[0]);

        if (! source.existsAsFile())
            CommandLine::inputError (source.getFullPathName() + ": no such file");

        const auto parsed = PatternNotation::parse (source.loadFileAsString(), pattern);

        // A file that cannot be found is an input error, but a file that breaks the notation
        // counts as bad usage, which matches the exit statuses in the help text.
        if (parsed.failed())
            CommandLine::usageError (source.getFileName() + ", " + parsed.getErrorMessage());

        // The kind the notation declares is never converted to suit the output's extension; a
        // mismatch ends the command before anything is written.
        if (pattern.kind != *kind)
            CommandLine::usageError (source.getFileName() + " is a " + (pattern.kind == ModuleFile::Kind::grid ? "grid" : "detailed")
                                     + " pattern, so it makes a " + ModuleFile::extensionFor (pattern.kind) + " file, not "
                                     + output.getFileName());
    }
    else
    {
        juce::String description, cells;

        // Either branch sets both strings: the first fills description through the reference, the
        // second assigns cells inside the expression that builds it.
        if (options.has ("--euclid"))
            cells = euclideanCells (options.get ("--euclid"), description);
        else
            description = "Steps " + (cells = options.get ("--steps"));

        const auto barsText = options.get ("--bars", "1");
        const auto bars = PatternNotation::parseNumber (barsText);

        // Written as a negated comparison so that NaN is refused too, along with zero and negative
        // values.
        if (! bars.has_value() || ! (*bars > 0.0f))
            CommandLine::usageError ("--bars expects a positive number of bars (2, 3/4, 0.5), not \"" + barsText + "\"");

        if (*kind == ModuleFile::Kind::grid && *bars != 1.0f)
            CommandLine::usageError ("a grid layer always spans one bar: leave out --bars, or write a .kandrelk file");

        // The automatic description is only the fallback; --name replaces it.
        const auto made = PatternGenerator::makePattern (*kind, cells, *bars, readAccents (options), options.get ("--name", description), pattern);

        if (made.failed())
            CommandLine::usageError ((options.has ("--euclid") ? "--euclid: " : "--steps: ") + made.getErrorMessage());
    }

    if (const auto written = pattern.writeTo (output); written.failed())
        CommandLine::inputError (written.getErrorMessage());

    std::cout << "wrote " << output.getFullPathName() << "\n";
}
