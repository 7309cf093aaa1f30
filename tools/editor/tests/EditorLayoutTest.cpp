#include "support/EditorComponentTestAccess.h"
#include "window/EditorComponent.h"

#include <gtest/gtest.h>

namespace
{
/** Every component under a parent, depth first. */
void collect (juce::Component& parent, juce::Array<juce::Component*>& all)
{
    for (auto* child : parent.getChildren())
    {
        all.add (child);
        collect (*child, all);
    }
}

class EditorLayout : public ::testing::Test
{
protected:
    const juce::ScopedJuceInitialiser_GUI gui;
    juce::File settings = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kandrel-editor-layout-" + juce::Uuid().toString() + ".settings");
    void TearDown() override { settings.deleteFile(); }
};

//==============================================================================
TEST_F (EditorLayout, EveryCommandAndSettingIsWholeOnScreenAtEveryWidth)
{
    EditorComponent editor (false, settings);
    const auto commands = EditorComponentTestAccess::toolbarCommands (editor);
    ASSERT_GE (commands.size(), 14);

    for (const auto width : { EditorComponent::minWidth, 800, 1024, 1280, 1920 })
    {
        editor.setSize (width, EditorComponent::minHeight);
        SCOPED_TRACE ("width " + std::to_string (width));

        // The toolbar's commands and the settings row's boxes and labels.
        auto controls = commands;

        for (auto* child : editor.getChildren())
            if (child->getY() < EditorComponentTestAccess::gridView (editor).getY() && child->isVisible() && ! commands.contains (child))
                controls.add (child);

        ASSERT_GE (controls.size(), commands.size() + 12) << "the six settings and their labels";

        for (int i = 0; i < controls.size(); ++i)
        {
            const auto* control = controls[i];
            const auto name = (control->getName().isNotEmpty() ? control->getName() : juce::String (typeid (*control).name())).toStdString();
            EXPECT_TRUE (control->isVisible()) << name;
            EXPECT_TRUE (editor.getLocalBounds().contains (control->getBounds())) << name << " at " << control->getBounds().toString();
            EXPECT_GE (control->getHeight(), 20) << name;

            if (const auto* button = dynamic_cast<const juce::TextButton*> (control))
            {
                EXPECT_GE (button->getWidth(), juce::Font (16.0f).getStringWidth (button->getButtonText())) << "a squeezed button: " << name;
            }

            for (int j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE (control->getBounds().intersects (controls[j]->getBounds())) << name << " and " << controls[j]->getName();
        }

        // Nothing below the toolbar and settings is hidden behind them.
        EXPECT_GT (EditorComponentTestAccess::gridView (editor).getHeight(), StepGrid::rowHeight);
        EXPECT_TRUE (EditorComponentTestAccess::library (editor).isVisible());
        EXPECT_LE (EditorComponentTestAccess::library (editor).getBottom(), EditorComponentTestAccess::statusLine (editor).getY());
    }
}

TEST_F (EditorLayout, TheSplitBarSharesTheRoomBetweenGridAndLibrary)
{
    EditorComponent editor (false, settings);
    auto& document = editor.getDocument();

    for (int i = 1; i < 12; ++i)
        ASSERT_TRUE (document.addRhythm().wasOk());

    document.dispatchPendingMessages();
    auto& split = EditorComponentTestAccess::splitBar (editor);
    auto& library = EditorComponentTestAccess::library (editor);
    const auto grid = EditorComponentTestAccess::gridView (editor).getHeight(), shelf = library.getHeight();

    // A drag up by 40 gives the library 40; down by as much gives it back.
    ASSERT_GT (grid, StepGrid::rulerHeight + 3 * StepGrid::rowHeight + 40);
    split.onDragStart();
    split.onDrag (-40);
    EXPECT_EQ (library.getHeight(), shelf + 40);
    EXPECT_EQ (EditorComponentTestAccess::gridView (editor).getHeight(), grid - 40);
    split.onDrag (0);
    EXPECT_EQ (library.getHeight(), shelf);

    // Dragged all the way either way, both stay in sight: the library as a row of tiles
    // scrolled, the grid as three rows.
    split.onDragStart();
    split.onDrag (-5000);
    EXPECT_GE (EditorComponentTestAccess::gridView (editor).getHeight(), StepGrid::rulerHeight + 3 * StepGrid::rowHeight);
    EXPECT_EQ (split.getBottom(), library.getY());
    split.onDragStart();
    split.onDrag (5000);
    EXPECT_GE (library.getHeight(), LibraryPanel::titleHeight + 100);
    EXPECT_TRUE (library.isVisible());

    // The choice holds when the window is resized.
    const auto chosen = library.getHeight();
    editor.setSize (editor.getWidth() - 100, editor.getHeight() + 40);
    EXPECT_EQ (library.getHeight(), chosen);
}

TEST_F (EditorLayout, EveryButtonAndBoxSaysWhatItDoes)
{
    EditorComponent editor (false, settings);
    juce::Array<juce::Component*> all;
    collect (editor, all);
    int checked = 0;

    for (auto* component : all)
    {
        const auto isControl = dynamic_cast<juce::Button*> (component) != nullptr || dynamic_cast<juce::ComboBox*> (component) != nullptr
                               || dynamic_cast<juce::Slider*> (component) != nullptr
                               || (dynamic_cast<juce::Label*> (component) != nullptr && dynamic_cast<juce::Label*> (component)->isEditableOnSingleClick());

        // The parts inside a box (a slider's text, the combo box's label) are the box's.
        if (! isControl || dynamic_cast<juce::Slider*> (component->getParentComponent()) != nullptr
            || dynamic_cast<juce::ComboBox*> (component->getParentComponent()) != nullptr
            || component->findParentComponentOfClass<juce::ScrollBar>() != nullptr || dynamic_cast<juce::ScrollBar*> (component) != nullptr)
            continue;

        auto* tip = dynamic_cast<juce::TooltipClient*> (component);
        ASSERT_NE (tip, nullptr) << component->getName();
        EXPECT_TRUE (tip->getTooltip().isNotEmpty()) << "no tooltip on " << component->getName() << " " << typeid (*component).name();
        ++checked;
    }

    EXPECT_GE (checked, 14 + 6 + 2) << "the toolbar, the settings, the status line's and the panels' buttons";

    // The grid's own controls, drawn rather than made of components, each say what they do.
    using Field = StepGrid::RowField;
    juce::StringArray tips;

    for (const auto field : { Field::onOff, Field::steps, Field::bars, Field::played, Field::menu, Field::none })
        tips.addIfNotAlreadyThere (editor.getGrid().describeControl (field));

    tips.removeEmptyStrings();
    EXPECT_EQ (tips.size(), 6);
}

TEST_F (EditorLayout, AnEmptyGridSaysWhatToDoFirst)
{
    EditorComponent editor (false, settings);
    auto& document = editor.getDocument();
    auto& hint = EditorComponentTestAccess::emptyGridHint (editor);
    editor.setSize (EditorComponent::defaultWidth, EditorComponent::defaultHeight);

    // What each state of the grid says, if anything, and that the hint leaves the cells clear.
    const auto expectHint = [&] (const char* says)
    {
        document.dispatchPendingMessages();
        EXPECT_EQ (hint.isVisible(), says != nullptr);

        if (says == nullptr)
            return;

        EXPECT_TRUE (hint.getText().contains (says)) << hint.getText();
        const auto& rhythms = document.getPattern().rhythms;
        EXPECT_TRUE (hint.getBounds().intersects (rhythms.empty() ? EditorComponentTestAccess::gridView (editor).getBounds() : EditorComponentTestAccess::stripBounds (editor)));

        for (const auto& rhythm : rhythms)
            EXPECT_FALSE (hint.getBounds().intersects (EditorComponentTestAccess::cellBounds (editor, rhythm.index, 1))) << "over rhythm " << rhythm.index;
    };

    {
        SCOPED_TRACE ("a new module's empty row");
        expectHint ("click a cell");
    }
    {
        SCOPED_TRACE ("a step on");
        ASSERT_TRUE (document.toggleStep (0, 5).wasOk());
        expectHint (nullptr);
    }
    {
        SCOPED_TRACE ("no rows");
        ASSERT_TRUE (document.removeRhythm (0).wasOk());
        ASSERT_TRUE (document.getPattern().rhythms.empty());
        expectHint ("Add rhythm");
    }
    {
        SCOPED_TRACE ("a row added, empty");
        ASSERT_TRUE (document.addRhythm().wasOk());
        expectHint ("click a cell");
    }
    {
        SCOPED_TRACE ("a step on, then off again");
        ASSERT_TRUE (document.toggleStep (document.getPattern().rhythms.front().index, 1).wasOk());
        expectHint (nullptr);
        ASSERT_TRUE (document.toggleStep (document.getPattern().rhythms.front().index, 1).wasOk());
        expectHint ("click a cell");
    }
}
} // namespace
