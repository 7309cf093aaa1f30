#pragma once

#include "audition/ClipRenderer.h"
#include "patterneditor/MenuComboBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/** The pattern as a MIDI clip for a host: how many bars it holds the note for, a button
    that exports it to a .mid file, and a handle that drags it out of the window onto a
    host's track. Both make the clip with ClipRenderer, from the pattern, note, velocity
    and tempo the window plays.

    A dragged clip is written to a folder of its own under the temporary folder and left
    there, since a host may keep reading the file it was given.
*/
class ClipPanel final : public juce::Component
{
public:
    ClipPanel();
    ~ClipPanel() override;

    /** The clip the window would play now (the panel sets the bars). */
    std::function<ClipRenderer::Request()> describeClip;

    /** The name a clip's file takes, without extension. */
    std::function<juce::String()> nameClip;

    /** The folder a chosen export starts in. */
    std::function<juce::File()> exportFolder;

    std::function<void (const juce::String&)> onMessage;

    int getBars() const;
    void setBars (int bars);

    /** The clip as it would be made now. */
    ClipRenderer::Request currentClip() const;

    /** Writes the clip to a file (".mid" added when it has no extension) and says so. */
    bool exportTo (const juce::File& target);

    /** Writes the clip to be dragged and gives its file, or none (having said why). */
    juce::File writeDragFile();

    /** The folder dragged clips are written under. */
    static juce::File dragFolder();

    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    static constexpr int preferredWidth = 270;

private:
    // Tests that drag the clip out by its handle.
    friend struct ClipPanelTestAccess;

    void chooseExportFile();
    void say (const juce::String& text);

    MenuComboBox barsBox;
    juce::TextButton exportButton { "Export MIDI" }, dragHandle { "Drag clip" };
    std::unique_ptr<juce::FileChooser> chooser;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClipPanel)
};
