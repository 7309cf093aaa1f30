#pragma once

#include <juce_graphics/juce_graphics.h>

//==============================================================================
/** The colours of the tool's pictures (the piano roll and the pattern picture), taken
    from the editor's palette so that they read as one family.
*/
struct PictureColours final
{
    static inline const juce::Colour background { 0xfff7f0f2 };
    static inline const juce::Colour barLine { 0xff7e4d58 };
    static inline const juce::Colour beatLine { 0xffdcc5cb };
    static inline const juce::Colour input { 0xff3d5a80 };
    static inline const juce::Colour output { 0xffac6675 };
};
