/*
 * Starts the tool: the first argument picks a command from a table, and its run function gets the
 * whole argument list. The same table feeds the printed overview, so a new entry there becomes
 * both callable and listed. Version and help requests are answered before JUCE is initialised. A
 * failure raised inside a command is caught around the call and becomes the exit status of the
 * process.
 */
#include "commands/CommandLine.h"
#include "commands/ExportCommand.h"
#include "commands/ImportCommand.h"
#include "commands/InfoCommand.h"
#include "commands/InspectCommand.h"
#include "commands/MakeCommand.h"
#include "commands/RenderCommand.h"
#include "commands/ScreenshotCommand.h"
#include "modulefiles/SafeXmlReader.h"
#include "search/BundleSearch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <iostream>

namespace
{
const char* const overview =
    "kandrel: plays MIDI through the Kandrel plug-in, and reads and makes its module files.\n"
    "\n"
    "Usage: kandrel COMMAND [OPTIONS]\n"
    "  or:  kandrel --version\n"
    "\n"
    "kandrel COMMAND --help lists a command's options.\n";

struct CommandEntry
{
    const char* name;
    const char* syntax;
    const char* description;
    const char* help;
    void (*run) (const juce::ArgumentList&);
};

// The texts are copied from other source files while the program starts. That relies on their
// being initialised from literals, which happens before any code runs; a text built at run time
// could be copied while its pointer is still null.
const CommandEntry commands[] = {
    { "render", RenderCommand::syntax, RenderCommand::description, RenderCommand::help, RenderCommand::run },
    { "inspect", InspectCommand::syntax, InspectCommand::description, InspectCommand::help, InspectCommand::run },
    { "make", MakeCommand::syntax, MakeCommand::description, MakeCommand::help, MakeCommand::run },
    { "export", ExportCommand::syntax, ExportCommand::description, ExportCommand::help, ExportCommand::run },
    { "import", ImportCommand::syntax, ImportCommand::description, ImportCommand::help, ImportCommand::run },
    { "screenshot", ScreenshotCommand::syntax, ScreenshotCommand::description, ScreenshotCommand::help, ScreenshotCommand::run },
    { "info", InfoCommand::syntax, InfoCommand::description, InfoCommand::help, InfoCommand::run },
};

/** The arguments decoded as the UTF-8 they are: JUCE's own constructor takes every byte
    for a character of its own, which changes a name such as "Café" or a path with an
    accent. Bytes that are not UTF-8 are still taken one by one. */
juce::ArgumentList readArguments (int argc, char* argv[])
{
    juce::StringArray arguments;

    for (int i = 0; i < argc; ++i)
    {
        const auto length = std::strlen (argv[i]);
        arguments.add (SafeXmlReader::isValidUtf8 (argv[i], length) ? juce::String::fromUTF8 (argv[i], (int) length)
                                                                    : juce::String (argv[i]));
    }

    // The program name is kept apart from the arguments, so args[0] in main is the command. With
    // no arguments at all, StringArray returns an empty string and remove does nothing.
    const auto program = arguments[0];
    arguments.remove (0);
    return { program, arguments };
}

void printOverview (std::ostream& out)
{
    out << overview << "\nCommands:\n";

    for (const auto& command : commands)
        out << "  " << juce::String (command.syntax) << "\n      " << command.description << "\n";

    out << "\n"
        << BundleSearch::describe (BundleSearch::thisSystem());
}
} // namespace

int main (int argc, char* argv[])
{
    const auto args = readArguments (argc, argv);

    if (args.size() == 0)
    {
        // Without a command the overview counts as an error message: it goes to stderr with status
        // 2, whereas a request for help gets it on stdout with status 0.
        printOverview (std::cerr);
        return 2;
    }

    const auto name = args[0].text;

    if (name == "--version")
    {
        std::cout << "kandrel " << KANDREL_VERSION << "\n";
        return 0;
    }

    if (name == "--help" || name == "-h" || name == "help")
    {
        printOverview (std::cout);
        return 0;
    }

    for (const auto& command : commands)
    {
        if (name != command.name)
            continue;

        // Checked before the command reads its options, so --help works even next to arguments the
        // command would refuse.
        if (args.containsOption ("--help|-h"))
        {
            std::cout << "Usage: kandrel " << command.syntax << "\n\n"
                      << command.description << "\n\n"
                      << command.help;
            return 0;
        }

        // Plug-in hosting needs JUCE's message thread, which this thread becomes.
        juce::ScopedJuceInitialiser_GUI juce;
        PluginHost::installLenientXErrorHandler();

        // The command's own objects, a loaded plug-in included, are destroyed inside this call,
        // while JUCE is still initialised. The result is 0 unless a failure was raised, and then
        // that failure's code, such as 2 for bad usage.
        return juce::ConsoleApplication::invokeCatchingFailures ([&]
                                                                 {
                                                                     command.run (args);
                                                                     return 0; });
    }

    std::cerr << "kandrel: unknown command \"" << name << "\"\n\n";
    printOverview (std::cerr);
    return 2;
}
