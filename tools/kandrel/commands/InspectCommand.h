#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** kandrel inspect: shows what the engine will play from module files, and what in them
    silently changes that.
*/
class InspectCommand final
{
public:
    static void run (const juce::ArgumentList& args);

    static const char* const syntax;
    static const char* const description;
    static const char* const help;
};
