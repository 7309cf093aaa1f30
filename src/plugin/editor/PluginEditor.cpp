#include "plugin/editor/PluginEditor.h"

#include "plugin/ModuleLibrary.h"
#include "plugin/ParameterIds.h"
#include "plugin/editor/Palette.h"

KandrelAudioProcessorEditor::KandrelAudioProcessorEditor (KandrelAudioProcessor& p)
    : juce::AudioProcessorEditor (&p)
    , audioProcessor (p)
    , gui (p.valueTreeState, p)
    , parameterChanges (p, [this]
                        { gui.updateControls(); })
{
    setSize (515, 319);
    addAndMakeVisible (gui);
    tooltips.toFront (false); // over the content, which is added after it
    loadSaveStateValue = p.valueTreeState.getRawParameterValue (ParameterIds::loadSaveState);
    gui.updateGui (audioProcessor.getPresetNames());

    gui.onModuleMenu = [this] (int moduleIndex)
    { showModuleMenu (moduleIndex); };

    menuLook.setColour (juce::PopupMenu::backgroundColourId, Palette::darkPlum);
    menuLook.setColour (juce::PopupMenu::textColourId, juce::Colours::white);
    menuLook.setColour (juce::PopupMenu::headerTextColourId, Palette::paleRose);
    menuLook.setColour (juce::PopupMenu::highlightedBackgroundColourId, Palette::mauve);
    menuLook.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);

    // A restore on the host's thread or a parameter moved on the audio thread cannot post
    // a message from there; this picks them up within a frame or two.
    startTimerHz (30);
}

KandrelAudioProcessorEditor::~KandrelAudioProcessorEditor()
{
    stopTimer();
    patternWindow.reset();
}

void KandrelAudioProcessorEditor::showModuleMenu (int moduleIndex)
{
    if (! juce::isPositiveAndBelow (moduleIndex, (int) gui.modules.size()))
        return;

    auto menu = std::make_shared<ModuleMenu> (ModuleMenu::forThisMachine());
    const auto loaded = audioProcessor.getModuleTree (moduleIndex).getNumChildren() > 0;
    auto& button = gui.modules[(size_t) moduleIndex]->loadButton;

    auto popup = menu->build (loaded);
    popup.setLookAndFeel (&menuLook);
    popup.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&button),
                         [safe = juce::Component::SafePointer<KandrelAudioProcessorEditor> (this), moduleIndex, menu] (int chosen)
                         {
                             if (safe != nullptr && chosen != 0)
                                 safe->runModuleMenuItem (moduleIndex, *menu, chosen);
                         });
}

void KandrelAudioProcessorEditor::runModuleMenuItem (int moduleIndex, const ModuleMenu& menu, int itemId)
{
    if (! juce::isPositiveAndBelow (moduleIndex, (int) gui.modules.size()))
        return;

    if (const auto file = menu.getFile (itemId); file != juce::File())
    {
        if (audioProcessor.loadModuleFile (moduleIndex, file))
            ModuleLibrary::addRecentFile (file);
    }
    else if (itemId == ModuleMenu::loadFile)
        audioProcessor.buttonClicked (&gui.modules[(size_t) moduleIndex]->loadButton);
    else if (itemId == ModuleMenu::editPattern)
        openPatternWindow (moduleIndex);
    else if (itemId == ModuleMenu::savePatternAs)
    {
        openPatternWindow (moduleIndex);
        patternWindow->chooseFileAndSave();
    }
    else if (itemId == ModuleMenu::unload)
        audioProcessor.unloadModule (moduleIndex);

    refreshIfSignalled();
}

void KandrelAudioProcessorEditor::openPatternWindow (int moduleIndex)
{
    if (patternWindow != nullptr && patternWindow->getModuleIndex() == moduleIndex)
    {
        patternWindow->toFront (true);
        return;
    }

    patternWindow = std::make_unique<PatternWindow> (audioProcessor, moduleIndex);
    patternWindow->onClose = [safe = juce::Component::SafePointer<KandrelAudioProcessorEditor> (this)]
    {
        // Deleted once the close button's click is over, not from inside it.
        juce::MessageManager::callAsync ([safe]
                                         {
                                             if (safe != nullptr)
                                                 safe->patternWindow.reset(); });
    };
    // A host without a display (a render, a test) gets the window without a place on screen.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
    {
        patternWindow->centreAroundComponent (this, patternWindow->getWidth(), patternWindow->getHeight());
        patternWindow->addToDesktop();
    }

    patternWindow->setVisible (true);

    // Undo and redo from the keyboard work at once, without a click into the window first.
    if (patternWindow->isOnDesktop())
        patternWindow->getPanel().grabKeyboardFocus();
}

// Every repaint of the window runs this first, so a paint that comes after the processor
// raised its flag, from whichever thread, shows the new state without waiting for the
// timer. The content component must stay non-opaque: JUCE skips the paint of a component
// that an opaque child covers completely.
void KandrelAudioProcessorEditor::paint (juce::Graphics&)
{
    refreshIfSignalled();
}

void KandrelAudioProcessorEditor::timerCallback()
{
    refreshIfSignalled();
    parameterChanges.deliverPending();

    if (patternWindow != nullptr)
        patternWindow->followModule();
}

void KandrelAudioProcessorEditor::refreshIfSignalled()
{
    if (loadSaveStateValue == nullptr || loadSaveStateValue->load() == 0.0f)
        return;

    loadSaveStateValue->store (0.0f);
    gui.updateGui (audioProcessor.getPresetNames());
    repaint();
}

void KandrelAudioProcessorEditor::resized()
{
    gui.setBounds (0, 0, getWidth(), getHeight());
}
