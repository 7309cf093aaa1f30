#include "window/LibraryPanel.h"

#include "authoring/ModuleInspection.h"
#include "authoring/PatternPicture.h"
#include "authoring/PictureColours.h"
#include "modulefiles/ModuleFile.h"

namespace
{
constexpr int tileGap = 8;
constexpr float pixelsPerWheelStep = 120.0f;
} // namespace

LibraryPanel::LibraryPanel()
{
    addAndMakeVisible (scrollBar);
    scrollBar.addListener (this);
    scrollBar.setAutoHide (true);
}

void LibraryPanel::setFolder (const juce::File& folder)
{
    files = folder.findChildFiles (juce::File::findFiles, false, ModuleFile::filePatterns);
    files.sort();
    pictures.assign ((size_t) files.size(), juce::Image());
    drawn.assign ((size_t) files.size(), false);
    offset = 0;
    resized();
    repaint();
}

juce::Image LibraryPanel::getPicture (int index)
{
    if (! juce::isPositiveAndBelow (index, files.size()))
        return {};

    if (! drawn[(size_t) index])
    {
        drawn[(size_t) index] = true;
        juce::String error;

        if (const auto inspection = ModuleInspection::inspect (files[index], error))
            pictures[(size_t) index] = PatternPicture::draw (*inspection);
    }

    return pictures[(size_t) index];
}

int LibraryPanel::getColumns() const
{
    return juce::jmax (1, (getWidth() - scrollBarWidth + tileGap) / (minTileWidth + tileGap));
}

juce::Rectangle<int> LibraryPanel::getTileBounds (int index) const
{
    const auto columns = getColumns();
    const auto width = (getWidth() - scrollBarWidth - (columns - 1) * tileGap) / columns;
    const auto column = index % columns, row = index / columns;
    return { column * (width + tileGap), titleHeight + row * (tileHeight + tileGap) - offset, width, tileHeight };
}

void LibraryPanel::paint (juce::Graphics& g)
{
    g.fillAll (PictureColours::background.darker (0.03f));
    g.setColour (PictureColours::barLine);
    g.setFont (juce::Font (nameFontHeight, juce::Font::bold));
    g.drawText ("Library", 6, 0, 70, titleHeight, juce::Justification::centredLeft, false);
    g.setFont (juce::Font (nameFontHeight));
    g.drawText (files.isEmpty() ? "no example modules were found" : "click an example to open a copy of it", 80, 0, getWidth() - 84, titleHeight, juce::Justification::centredLeft, true);

    // Tiles scroll under the title, which stays.
    g.reduceClipRegion (getLocalBounds().withTrimmedTop (titleHeight));
    const auto clip = g.getClipBounds();

    for (int i = 0; i < files.size(); ++i)
    {
        const auto tile = getTileBounds (i);

        if (! tile.intersects (clip))
            continue;

        g.setColour (juce::Colours::white.withAlpha (0.8f));
        g.fillRoundedRectangle (tile.toFloat(), 4.0f);
        g.setColour (PictureColours::beatLine);
        g.drawRoundedRectangle (tile.toFloat().reduced (0.5f), 4.0f, 1.0f);

        g.setColour (PictureColours::barLine);
        g.setFont (juce::Font (nameFontHeight, juce::Font::bold));
        g.drawText (files[i].getFileNameWithoutExtension(), tile.withHeight (nameHeight).reduced (6, 0), juce::Justification::centredLeft, true);

        if (const auto picture = getPicture (i); picture.isValid())
            g.drawImage (picture, tile.withTrimmedTop (nameHeight).reduced (4).toFloat(), juce::RectanglePlacement::centred);
    }
}

void LibraryPanel::resized()
{
    const auto rows = (files.size() + getColumns() - 1) / getColumns();
    const auto visible = getHeight() - titleHeight;
    scrollBar.setBounds (getLocalBounds().withTrimmedTop (titleHeight).removeFromRight (scrollBarWidth));
    scrollBar.setRangeLimits (0.0, (double) juce::jmax (rows * (tileHeight + tileGap), visible));
    scrollBar.setCurrentRange ((double) offset, (double) visible);
}

void LibraryPanel::scrollBarMoved (juce::ScrollBar*, double newStart)
{
    offset = juce::roundToInt (newStart);
    repaint();
}

void LibraryPanel::mouseUp (const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown())
        return;

    for (int i = 0; i < files.size(); ++i)
        if (getTileBounds (i).contains (e.getPosition()) && onChoose)
            onChoose (files[i]);
}

juce::String LibraryPanel::getTooltip()
{
    const auto mouse = getMouseXYRelative();

    for (int i = 0; i < files.size(); ++i)
        if (getTileBounds (i).contains (mouse) && mouse.y >= titleHeight)
            return "Opens a copy of " + files[i].getFileName() + " (the example itself stays as it is)";

    return {};
}

void LibraryPanel::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    scrollBar.setCurrentRangeStart (scrollBar.getCurrentRangeStart() - (double) (wheel.deltaY * pixelsPerWheelStep * 4.0f));
}
