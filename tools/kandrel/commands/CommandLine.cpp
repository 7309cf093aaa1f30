/*
 * Sorts a command's arguments into positionals and option values, and turns these into numbers,
 * files, a loaded plug-in and its starting state. The constructor does the parsing against the
 * command's option list; the getters look values up under the first spelling of an option. Wrong
 * usage ends in usageError() with exit code 2, other failures in inputError() with code 1. Neither
 * returns, so the code after such a call relies on the check having passed.
 */
#include "commands/CommandLine.h"

#include "search/BundleSearch.h"

CommandLine::CommandLine (const juce::ArgumentList& args, std::initializer_list<Option> options)
{
    // The first argument is the command's own name.
    for (int i = 1; i < args.size(); ++i)
    {
        const auto text = args[i].text;

        // Text made only of digits, dots and dashes is a positional, so -3.5 counts as a number,
        // while -1e3 is looked up as an option.
        if (! text.startsWith ("-") || text == "-" || text.containsOnly ("-0123456789."))
        {
            positionals.add (text);
            continue;
        }

        const auto name = text.upToFirstOccurrenceOf ("=", false, false);
        // An option's name holds its spellings separated by bars, and any of them matches.
        const auto* option = [&]() -> const Option*
        {
            for (const auto& o : options)
                for (const auto& spelling : juce::StringArray::fromTokens (o.name, "|", {}))
                    if (spelling == name)
                        return &o;

            return nullptr;
        }();

        if (option == nullptr)
            usageError ("unknown option " + name + " (see --help)");

        // Values are filed under the first spelling whatever was typed: for "--output|-o", -o is
        // stored as --output, and has() and get() must ask for that.
        const auto key = option->name.upToFirstOccurrenceOf ("|", false, false);

        if (! option->takesValue)
        {
            if (text.contains ("="))
                usageError ("option " + name + " takes no value");

            // The empty entry only marks the flag as present for has().
            values[key].add ({});
            continue;
        }

        if (text.contains ("="))
        {
            // Only the first equals sign separates, so --module=0=a=b gives the value 0=a=b.
            values[key].add (text.fromFirstOccurrenceOf ("=", false, false));
        }
        else
        {
            if (i + 1 >= args.size())
                usageError ("option " + name + " needs a value");

            // The next argument is taken as the value even if it starts with a dash, and the
            // increment keeps the loop from reading it again.
            values[key].add (args[++i].text);
        }
    }
}

bool CommandLine::has (const juce::String& name) const
{
    return values.count (name) > 0;
}

juce::String CommandLine::get (const juce::String& name, const juce::String& fallback) const
{
    const auto found = values.find (name);
    // When an option is repeated the last value wins. The list is never empty, because a key is
    // created only together with a value.
    return found != values.end() ? found->second[found->second.size() - 1] : fallback;
}

juce::StringArray CommandLine::getAll (const juce::String& name) const
{
    const auto found = values.find (name);
    return found != values.end() ? found->second : juce::StringArray();
}

double CommandLine::getNumber (const juce::String& name, double fallback, double minimum, double maximum) const
{
    return has (name) ? parseNumber (get (name), name, minimum, maximum) : fallback;
}

int CommandLine::getInteger (const juce::String& name, int fallback, int minimum, int maximum) const
{
    if (! has (name))
        return fallback;

    const auto text = get (name).trim();

    // Shuts out forms such as 2.5 or 1e3, which parseNumber() would accept.
    if (! text.containsOnly ("-0123456789") || text.isEmpty())
        usageError (name + " expects a whole number, not \"" + text + "\"");

    return (int) parseNumber (text, name, minimum, maximum);
}

//==============================================================================
void CommandLine::usageError (const juce::String& message)
{
    // fail() throws, and the exception carries the message and exit code up to the console
    // application; the abort guarantees that control never returns to the caller.
    juce::ConsoleApplication::fail ("kandrel: " + message, 2);
    jassertfalse;
    std::abort();
}

void CommandLine::inputError (const juce::String& message)
{
    juce::ConsoleApplication::fail ("kandrel: " + message, 1);
    jassertfalse;
    std::abort();
}

std::pair<int, juce::String> CommandLine::splitIndexed (const juce::String& text, const juce::String& option)
{
    const auto index = text.upToFirstOccurrenceOf ("=", false, false).trim();

    // "1=a=b" gives index 1 and the value a=b; "4=x" fails on the digit and "10=x" on the length.
    if (! text.contains ("=") || index.length() != 1 || ! index.containsOnly ("0123"))
        usageError (option + " expects INDEX=VALUE with a module index 0 to 3, not \"" + text + "\"");

    return { index.getIntValue(), text.fromFirstOccurrenceOf ("=", false, false) };
}

std::map<int, juce::File> CommandLine::getModuleFiles() const
{
    std::map<int, juce::File> files;

    for (const auto& entry : getAll ("--module"))
    {
        const auto [index, path] = splitIndexed (entry, "--module");

        // Refused here because the assignment below would silently replace the first file.
        if (files.count (index) > 0)
            usageError ("module " + juce::String (index) + " is given two files");

        files[index] = resolve (path);
    }

    return files;
}

juce::File CommandLine::resolve (const juce::String& path)
{
    // An absolute path replaces the working directory; a relative one is taken from it.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path.unquoted());
}

void CommandLine::writeFile (const juce::File& file, const juce::String& text)
{
    // Missing parent folders are created first, and line ends are written as \n on every platform.
    if (! file.getParentDirectory().createDirectory() || ! file.replaceWithText (text, false, false, "\n"))
        inputError ("cannot write " + file.getFullPathName());
}

double CommandLine::parseNumber (const juce::String& text, const juce::String& what, double minimum, double maximum)
{
    const auto trimmed = text.trim();
    // getDoubleValue() gives 0 for a word and reads 12abc as 12, so the characters are checked
    // beforehand.
    const auto valid = trimmed.isNotEmpty()
                       && trimmed.containsOnly ("+-0123456789.eE")
                       && (trimmed.containsAnyOf ("0123456789"));

    if (! valid)
        usageError (what + " expects a number, not \"" + text + "\"");

    const auto value = trimmed.getDoubleValue();

    // Both bounds are allowed; the negated form would also refuse a NaN.
    if (! (value >= minimum && value <= maximum))
        usageError (what + " must be between " + juce::String (minimum) + " and " + juce::String (maximum) + ", not " + trimmed);

    return value;
}

//==============================================================================
juce::File CommandLine::findBundle() const
{
    // A given path skips the search, and a wrong one shows up only when loadPlugin() tries it.
    if (has ("--plugin"))
        return resolve (get ("--plugin"));

    const auto places = BundleSearch::forThisProgram();
    const auto found = BundleSearch::find (places);

    if (found == juce::File())
    {
        juce::StringArray tried;

        for (const auto& candidate : BundleSearch::candidates (places))
            tried.add ("  " + candidate.getFullPathName());

        inputError ("found no plug-in bundle; looked for\n" + tried.joinIntoString ("\n") + "\ngive the bundle with --plugin PATH");
    }

    return found;
}

std::unique_ptr<PluginHost> CommandLine::loadPlugin() const
{
    juce::String error;
    auto host = PluginHost::load (findBundle(), error);

    if (host == nullptr)
        inputError ("cannot load the plug-in: " + error);

    return host;
}

std::unique_ptr<ProjectState> CommandLine::startState (PluginHost& host)
{
    // Starting from the plug-in's current state means that whatever a command leaves alone keeps
    // the plug-in's own value.
    auto state = ProjectState::fromPluginState (host.getComponentState());

    if (state == nullptr)
        inputError ("the plug-in's state is not the Kandrel state tree; is this the right bundle?");

    return state;
}
