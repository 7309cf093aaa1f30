#include "commands/ExportCommand.h"

#include "commands/CommandLine.h"
#include "notation/PatternNotation.h"

#include <iostream>

const char* const ExportCommand::syntax = "export FILE.kandrelk|.kandrelm [-o PATTERN.txt]";
const char* const ExportCommand::description = "Writes the pattern of a module file in the notation, to edit and make again.";
const char* const ExportCommand::help =
    "Reads the module file with the plug-in's own reading code and writes its pattern in the\n"
    "notation of tools/kandrel/PATTERNS.md, to stdout or to the -o file. kandrel make on that\n"
    "text gives a module file that the plug-in plays identically. Keys the engine never reads\n"
    "are left out, with a warning on stderr.\n"
    "\n"
    "  -o, --output FILE   write the pattern here instead of to stdout (.txt is added to a\n"
    "                      name without an extension)\n"
    "\n"
    "Exit status: 0 done, 1 the file cannot be read as a module file or holds a value the\n"
    "notation cannot (the reason goes to stderr; nothing is written), 2 bad usage.\n";

void ExportCommand::run (const juce::ArgumentList& args)
{
    const CommandLine options (args, { { "-o|--output", true } });

    if (options.getPositionals().size() != 1)
        CommandLine::usageError ("export takes one module file");

    const auto file = CommandLine::resolve (options.getPositionals()[0]);

    if (! file.existsAsFile())
        CommandLine::inputError (file.getFullPathName() + ": no such file");

    if (! ModuleFile::kindForExtension (file.getFileExtension()).has_value())
        CommandLine::inputError (file.getFullPathName() + ": not a module file (the plug-in loads .kandrelk and .kandrelm files)");

    ModuleFile::Contents contents;

    if (const auto read = ModuleFile::read (file, contents); read.failed())
        CommandLine::inputError (read.getErrorMessage());

    // The engine's rule: a "fileType" setting in the file wins over the extension.
    const auto& reading = contents.reading;

    if (reading.settings.kind == ModuleSettings::Kind::none)
        CommandLine::inputError (file.getFullPathName() + ": its \"fileType\" of " + ModuleFile::formatNumber (reading.fileType)
                                 + " makes the plug-in play nothing from it");

    ModulePattern pattern;
    juce::StringArray warnings;

    if (const auto made = ModulePattern::fromSettings (reading, pattern, warnings); made.failed())
        CommandLine::inputError (file.getFullPathName() + ": " + made.getErrorMessage());

    pattern.description = contents.description;

    for (const auto& warning : warnings)
        std::cerr << "kandrel: warning: " << warning << "\n";

    const auto text = PatternNotation::print (pattern);

    if (options.has ("-o"))
        CommandLine::writeFile (PatternNotation::textFileFor (CommandLine::resolve (options.get ("-o"))), text);
    else
        std::cout << text;
}
