#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** kandrel screenshot: the plug-in's editor, hosted over VST3 in a desktop window with
    module files loaded, written as a PNG picture.
*/
class ScreenshotCommand final
{
public:
    static void run (const juce::ArgumentList& args);

    static const char* const syntax;
    static const char* const description;
    static const char* const help;
};
