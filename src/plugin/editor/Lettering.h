#pragma once

#include <juce_graphics/juce_graphics.h>

//==============================================================================
/** Turns the editor's letterings into outlines fitted to fixed places.

    The artwork fixes where each lettering sits and how large it is, not which face
    draws it. Fitting the ink of the laid-out text to its place keeps the look the same
    whatever the platform's fonts measure.
*/
class Lettering final
{
public:
    /** The platform's plain or bold sans-serif face. */
    static juce::Font sans (bool bold);

    /** The connected brush script shipped with the plug-in for the maker's name.
        Each call parses the face anew: lay the text out once, not on every paint.
    */
    static juce::Font script();

    /** The outline of one line of text, its baseline on y = 0, optionally leant to the
        right by the given horizontal shift per unit of height.
    */
    static juce::Path outline (const juce::String& text, const juce::Font& font, float slant = 0.0f);

    /** The exact extent of a path's curves (juce::Path::getBounds counts the control
        points, which can lie outside the ink).
    */
    static juce::Rectangle<float> inkBounds (const juce::Path& path);

    /** Maps an outline from outline() so that its ink spans left to right, its highest
        point lands on top and its baseline on baseline.
    */
    static juce::Path fitToBaseline (juce::Path path, float left, float right, float top, float baseline);

    /** Maps an outline so that its ink fills the box exactly. */
    static juce::Path fitToBox (juce::Path path, juce::Rectangle<float> box);

    Lettering() = delete;
};
