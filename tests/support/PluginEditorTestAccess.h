#pragma once

#include "plugin/editor/PluginEditor.h"

/** Lets tests reach the pattern window the plug-in's window opened, which nothing else
    needs: the window shows it, and closes it with itself. */
struct PluginEditorTestAccess
{
    static PatternWindow* patternWindow (KandrelAudioProcessorEditor& editor) { return editor.patternWindow.get(); }
};
