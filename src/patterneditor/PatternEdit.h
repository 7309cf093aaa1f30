#pragma once

#include "notation/ModulePattern.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

//==============================================================================
/** One undoable change of a pattern: the pattern before and after it.

    Every edit of the document is one of these, whatever it changes, so undo and redo give
    back the very pattern the user had, bit for bit. Two changes of one gesture (a drag
    over many velocities) coalesce into one, so one undo takes the whole gesture back.
*/
class PatternEdit final : public juce::UndoableAction
{
public:
    using Apply = std::function<void (const ModulePattern&)>;

    PatternEdit (ModulePattern before, ModulePattern after, Apply apply);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override;
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* nextAction) override;

private:
    ModulePattern before, after;
    Apply apply;
};
