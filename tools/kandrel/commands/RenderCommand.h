#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** kandrel render: plays MIDI through the plug-in over VST3 and writes what it sends.

    The simple form plays a MIDI file on a host transport that follows the file's tempo
    map; the script form plays an exact list of host blocks from a JSON scenario.
*/
class RenderCommand final
{
public:
    static void run (const juce::ArgumentList& args);

    static const char* const syntax;
    static const char* const description;
    static const char* const help;
};
