#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/** A count and its noun, in the singular for exactly one and the plural otherwise: "1 hit",
    "2 hits", "0 hits", "1.5 steps". Every message that counts something words it here.
*/
class Plural final
{
public:
    /** A whole count: "1 step", "12 steps". */
    static juce::String count (int n, const juce::String& singular, const juce::String& plural);

    /** A count that may have a fraction, written as the module file writes numbers. */
    static juce::String count (float n, const juce::String& singular, const juce::String& plural);

    /** The noun alone, as the count would take it ("hit" for 1, "hits" otherwise). */
    static const juce::String& noun (float n, const juce::String& singular, const juce::String& plural);

private:
    Plural() = delete;
};
