#pragma once

#include <juce_graphics/juce_graphics.h>

/** The editor's colours, all opaque. */
namespace Palette
{
inline const juce::Colour lightRose { 0xffda8497 };
inline const juce::Colour paleRose { 0xffe4a7b4 };
inline const juce::Colour mauve { 0xffac6675 };
inline const juce::Colour roseBrown { 0xffb76e7e };
inline const juce::Colour darkPlum { 0xff7e4d58 };
} // namespace Palette
