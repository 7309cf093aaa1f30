#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** kandrel info: loads the plug-in over VST3 and prints its identity, buses and parameters. */
class InfoCommand final
{
public:
    static void run (const juce::ArgumentList& args);

    static const char* const syntax;
    static const char* const description;
    static const char* const help;
};
