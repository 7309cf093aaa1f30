#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** kandrel make: writes a module file from a pattern in the notation or from a generator. */
class MakeCommand final
{
public:
    static void run (const juce::ArgumentList& args);

    static const char* const syntax;
    static const char* const description;
    static const char* const help;
};
