#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/** The example modules as tiles, each with its name and its pattern picture (the picture
    kandrel inspect draws), in rows as wide as the panel, scrolled up and down; a click on
    a tile chooses it. Tiles are wide enough for a picture's text to be read, and names are
    written at the window's own text size.

    A picture is drawn the first time its tile is shown and kept.
*/
class LibraryPanel final : public juce::Component, public juce::TooltipClient, private juce::ScrollBar::Listener
{
public:
    LibraryPanel();

    /** Shows the module files of a folder, in name order. */
    void setFolder (const juce::File& folder);

    const juce::Array<juce::File>& getFiles() const noexcept { return files; }

    /** The picture of an example (drawn now if it was not yet), or an invalid image for a
        file that cannot be read. */
    juce::Image getPicture (int index);

    /** The tile of an example in this component's coordinates, as scrolled now. */
    juce::Rectangle<int> getTileBounds (int index) const;

    std::function<void (const juce::File&)> onChoose;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    juce::String getTooltip() override;

    static constexpr int minTileWidth = 700, tileHeight = 220, titleHeight = 24, nameHeight = 22, scrollBarWidth = 10;
    static constexpr float nameFontHeight = 15.0f;

private:
    void scrollBarMoved (juce::ScrollBar*, double newStart) override;

    juce::Array<juce::File> files;
    std::vector<juce::Image> pictures;
    std::vector<bool> drawn;
    int getColumns() const;

    juce::ScrollBar scrollBar { true };
    int offset = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryPanel)
};
