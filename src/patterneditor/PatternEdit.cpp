#include "patterneditor/PatternEdit.h"

PatternEdit::PatternEdit (ModulePattern b, ModulePattern a, Apply f)
    : before (std::move (b))
    , after (std::move (a))
    , apply (std::move (f))
{
}

bool PatternEdit::perform()
{
    apply (after);
    return true;
}

bool PatternEdit::undo()
{
    apply (before);
    return true;
}

int PatternEdit::getSizeInUnits()
{
    return (int) (sizeof (ModulePattern::Rhythm) * (before.rhythms.size() + after.rhythms.size()) / 1024) + 1;
}

juce::UndoableAction* PatternEdit::createCoalescedAction (juce::UndoableAction* nextAction)
{
    // Only called for actions of one transaction: the gesture's first pattern and its last.
    if (auto* next = dynamic_cast<PatternEdit*> (nextAction))
        return new PatternEdit (before, next->after, apply);

    return nullptr;
}
