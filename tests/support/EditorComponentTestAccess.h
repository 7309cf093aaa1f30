#pragma once

#include "window/EditorComponent.h"

/** Lets tests and benchmarks reach the editor window's parts, to drive them as a person
    would and to read what they show; nothing else needs them, the window lays them out. */
struct EditorComponentTestAccess
{
    static CycleStrip& strip (EditorComponent& e) { return e.strip; }
    static AuditionEngine& auditionEngine (EditorComponent& e) { return e.engine; }

    static juce::Button& undoButton (EditorComponent& e) { return e.undoButton; }
    static juce::Button& redoButton (EditorComponent& e) { return e.redoButton; }
    static juce::Button& playButton (EditorComponent& e) { return e.playButton; }
    static juce::Button& saveButton (EditorComponent& e) { return e.saveButton; }
    static LibraryPanel& library (EditorComponent& e) { return e.library; }
    static ClipPanel& clipPanel (EditorComponent& e) { return e.clipPanel; }
    static juce::Viewport& gridView (EditorComponent& e) { return e.gridView; }
    static juce::Label& nameField (EditorComponent& e) { return e.nameField; }
    static juce::Slider& velocitySlider (EditorComponent& e) { return e.velocitySlider; }
    static StatusLine& statusLine (EditorComponent& e) { return e.status; }
    static ReportPanel& reportPanel (EditorComponent& e) { return e.reportPanel; }
    static ShortcutSheet& shortcutSheet (EditorComponent& e) { return e.shortcutSheet; }
    static SplitBar& splitBar (EditorComponent& e) { return e.split; }
    static juce::Label& emptyGridHint (EditorComponent& e) { return e.emptyHint; }

    /** Every command of the toolbar, in its order. */
    static juce::Array<juce::Component*> toolbarCommands (EditorComponent& e)
    {
        return { &e.newButton, &e.openButton, &e.recentButton, &e.libraryButton, &e.importButton, &e.exportButton, &e.saveButton, &e.saveAsButton, &e.undoButton, &e.redoButton, &e.addButton, &e.midiOutButton, &e.playButton, &e.keysButton };
    }

    /** A cell, its centre and the strip in the window's coordinates (for driving the window). */
    static juce::Rectangle<int> cellBounds (const EditorComponent& e, int rhythm, int beat)
    {
        return e.getLocalArea (&e.grid, e.grid.getCellBounds (rhythm, beat));
    }

    static juce::Point<int> cellCentre (const EditorComponent& e, int rhythm, int beat) { return cellBounds (e, rhythm, beat).getCentre(); }
    static juce::Rectangle<int> stripBounds (const EditorComponent& e) { return e.strip.getBounds(); }
};
