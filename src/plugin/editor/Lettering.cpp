/*
 * Lays text out at a height of 100 units, turns the glyphs into a path and maps that path onto
 * target coordinates. Fonts from sans() and script() carry that height into outline(), whose
 * result suits either fit function. Both of those measure the path with inkBounds() and return an
 * empty path when there is no extent to scale by.
 */
#include "plugin/editor/Lettering.h"

#include "KandrelFonts.h"

#include <limits>

namespace
{
// Glyphs are laid out large and scaled down afterwards, so that the face's hinting at
// small sizes plays no part in the fitted shapes.
constexpr float layoutHeight = 100.0f;
} // namespace

juce::Font Lettering::sans (bool bold)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), layoutHeight, bold ? juce::Font::bold : juce::Font::plain);
}

juce::Font Lettering::script()
{
    const auto typeface = juce::Typeface::createSystemTypefaceFor (KandrelFonts::KaushanScriptRegular_otf,
                                                                   (size_t) KandrelFonts::KaushanScriptRegular_otfSize);
    return juce::Font (typeface).withHeight (layoutHeight);
}

juce::Path Lettering::outline (const juce::String& text, const juce::Font& font, float slant)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);

    juce::Path p;
    glyphs.createPath (p);

    // Ink above the baseline has negative y, so the negated factor leans it right: with slant 0.2,
    // a point at y = -70 moves by 14.
    if (slant != 0.0f)
        p.applyTransform (juce::AffineTransform::shear (-slant, 0.0f));

    return p;
}

juce::Rectangle<float> Lettering::inkBounds (const juce::Path& path)
{
    auto minX = std::numeric_limits<float>::max();
    auto minY = minX;
    auto maxX = std::numeric_limits<float>::lowest();
    auto maxY = maxX;

    for (juce::PathFlatteningIterator it (path, {}, 0.01f); it.next();)
    {
        minX = juce::jmin (minX, it.x1, it.x2);
        maxX = juce::jmax (maxX, it.x1, it.x2);
        minY = juce::jmin (minY, it.y1, it.y2);
        maxY = juce::jmax (maxY, it.y1, it.y2);
    }

    // No segment was visited, so the limits still hold their inverted starting values.
    if (minX > maxX)
        return {};

    return { minX, minY, maxX - minX, maxY - minY };
}

juce::Path Lettering::fitToBaseline (juce::Path path, float left, float right, float top, float baseline)
{
    const auto ink = inkBounds (path);

    if (ink.getWidth() <= 0.0f || ink.getY() >= 0.0f)
        return {};

    // Ink from x = 10 to 60 with its top at y = -70, fitted to left 100, right 200, top 20 and
    // baseline 55, scales by 2 and 0.5: the top lands on -35 + 55 = 20, and descenders fall below
    // 55.
    const auto scaleX = (right - left) / ink.getWidth();
    const auto scaleY = (baseline - top) / -ink.getY();
    path.applyTransform (juce::AffineTransform::translation (-ink.getX(), 0.0f)
                             .scaled (scaleX, scaleY)
                             .translated (left, baseline));
    return path;
}

juce::Path Lettering::fitToBox (juce::Path path, juce::Rectangle<float> box)
{
    const auto ink = inkBounds (path);

    if (ink.isEmpty())
        return {};

    path.applyTransform (juce::AffineTransform::fromTargetPoints (ink.getTopLeft(), box.getTopLeft(), ink.getTopRight(), box.getTopRight(), ink.getBottomLeft(), box.getBottomLeft()));
    return path;
}
