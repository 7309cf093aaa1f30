#pragma once

#include "PluginHost.h"
#include "render/ProjectState.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>

//==============================================================================
/** The options of one command, read from JUCE's argument list.

    Accepts "--name value" and "--name=value"; an option not declared for the command,
    a missing value or a bad number is a usage error (exit status 2). Everything that
    is not an option is a positional argument.
*/
class CommandLine final
{
public:
    struct Option
    {
        juce::String name;
        bool takesValue;
    };

    /** Reads the arguments after the command name. */
    CommandLine (const juce::ArgumentList& args, std::initializer_list<Option> options);

    bool has (const juce::String& name) const;
    juce::String get (const juce::String& name, const juce::String& fallback = {}) const;
    juce::StringArray getAll (const juce::String& name) const;
    const juce::StringArray& getPositionals() const noexcept { return positionals; }

    double getNumber (const juce::String& name, double fallback, double minimum, double maximum) const;
    int getInteger (const juce::String& name, int fallback, int minimum, int maximum) const;

    /** The files of the --module INDEX=FILE options, by module index; a module given two
        files is a usage error. */
    std::map<int, juce::File> getModuleFiles() const;

    //==============================================================================
    [[noreturn]] static void usageError (const juce::String& message);
    [[noreturn]] static void inputError (const juce::String& message);

    /** Splits "I=VALUE" with a module index 0 to 3 (a usage error otherwise). */
    static std::pair<int, juce::String> splitIndexed (const juce::String& text, const juce::String& option);

    /** A path as the user typed it, relative to the working folder. */
    static juce::File resolve (const juce::String& path);

    /** Writes a whole file in one go, replacing it (exit status 1 when it cannot). */
    static void writeFile (const juce::File& file, const juce::String& text);

    /** Parses a number; fails with a usage error that names what it was for. */
    static double parseNumber (const juce::String& text, const juce::String& what, double minimum, double maximum);

    //==============================================================================
    /** The bundle from --plugin, else the first that BundleSearch finds (exit status 1
        when there is none). */
    juce::File findBundle() const;

    /** Loads the plug-in (exit status 1 when it cannot). */
    std::unique_ptr<PluginHost> loadPlugin() const;

    /** The loaded plug-in's state, to build a project on (exit status 1 when it is not
        Kandrel's state tree).
    */
    static std::unique_ptr<ProjectState> startState (PluginHost& host);

private:
    std::map<juce::String, juce::StringArray> values;
    juce::StringArray positionals;
};
