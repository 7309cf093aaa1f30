#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** kandrel export: writes the pattern notation of a module file, so it can be edited and made again. */
class ExportCommand final
{
public:
    static void run (const juce::ArgumentList& args);

    static const char* const syntax;
    static const char* const description;
    static const char* const help;
};
