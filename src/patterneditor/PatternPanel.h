#pragma once

#include "authoring/ModuleInspection.h"
#include "patterneditor/CycleStrip.h"
#include "patterneditor/PatternDocument.h"
#include "patterneditor/StepGrid.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/** A pattern to edit and nothing else around it: the step grid with its row tools and
    interval editing, the strip of what the engine plays, undo and redo, a new rhythm, and
    one file command, "Save pattern as…", that the owner carries out. The plug-in's
    pattern window is one of these over the module it edits.

    Ctrl+Z undoes, Ctrl+Shift+Z (or Ctrl+Y) redoes.
*/
class PatternPanel final : public juce::Component, private juce::ChangeListener
{
public:
    explicit PatternPanel (PatternDocument& document);
    ~PatternPanel() override;

    /** Asked for by the "Save pattern as…" button. */
    std::function<void()> onSaveAs;

    void showMessage (const juce::String& text);

    /** Brings the grid, the strip and the buttons up to date with the document. */
    void refresh();

    void resized() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

    /** The pattern pictures' palette on a look-and-feel: light fields with dark text, so
        that a value box's bar stays a pale wash under its digits. Every pattern window
        uses it. */
    static void setUpColours (juce::LookAndFeel_V4& lookAndFeel);

    static constexpr int defaultWidth = 960, defaultHeight = 520;
    static constexpr int minWidth = 640, minHeight = 300;

private:
    // Tests that drive the panel's parts and read its message.
    friend struct PatternPanelTestAccess;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void report (const juce::Result& result);
    void layOutContent();

    PatternDocument& document;
    ModuleInspection inspection;
    juce::LookAndFeel_V4 lookAndFeel;
    StepGrid grid { document };
    juce::Viewport gridView;
    CycleStrip strip; // no key known here: its velocities are as a key at 127 plays them, its tooltip says
    juce::Label status;
    juce::TextButton undoButton { "Undo" }, redoButton { "Redo" }, addButton { "Add rhythm" },
        saveAsButton { juce::String::fromUTF8 ("Save pattern as\xe2\x80\xa6") };
    int laidOutRows = -1;

    juce::TooltipWindow tooltips { this, 700 }; // the strip's, in a window of its own

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatternPanel)
};
