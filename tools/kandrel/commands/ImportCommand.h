#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** kandrel import: turns a MIDI clip into a detailed module file. */
class ImportCommand final
{
public:
    static void run (const juce::ArgumentList& args);

    static const char* const syntax;
    static const char* const description;
    static const char* const help;
};
