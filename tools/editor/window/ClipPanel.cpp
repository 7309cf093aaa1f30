#include "window/ClipPanel.h"

#include "notation/Plural.h"

namespace
{
constexpr int barChoices[] = { 1, 2, 4, 8, 16, 32 };
constexpr int defaultBars = 4;
constexpr int dragThreshold = 4;
} // namespace

ClipPanel::ClipPanel()
{
    for (const auto bars : barChoices)
        barsBox.addItem (Plural::count (bars, "bar", "bars"), bars);

    barsBox.setSelectedId (defaultBars, juce::dontSendNotification);
    barsBox.setTooltip ("How long the clip holds the note: the pattern plays for this many bars");
    exportButton.setTooltip ("Writes the pattern, played for the note, velocity, tempo and bars, as a MIDI file");
    dragHandle.setTooltip ("Drag onto a host's track to drop the pattern there as a MIDI clip");
    exportButton.onClick = [this]
    { chooseExportFile(); };

    for (auto* component : std::initializer_list<juce::Component*> { &barsBox, &exportButton, &dragHandle })
    {
        component->setWantsKeyboardFocus (false);
        addAndMakeVisible (component);
    }

    dragHandle.addMouseListener (this, false);
}

ClipPanel::~ClipPanel()
{
    dragHandle.removeMouseListener (this);
}

int ClipPanel::getBars() const
{
    return barsBox.getSelectedId() > 0 ? barsBox.getSelectedId() : defaultBars;
}

void ClipPanel::setBars (int bars)
{
    barsBox.setSelectedId (bars, juce::dontSendNotification);
}

ClipRenderer::Request ClipPanel::currentClip() const
{
    auto request = describeClip ? describeClip() : ClipRenderer::Request {};
    request.bars = getBars();
    return request;
}

void ClipPanel::say (const juce::String& text)
{
    if (onMessage)
        onMessage (text);
}

bool ClipPanel::exportTo (const juce::File& chosen)
{
    const auto target = chosen.getFileExtension().isEmpty() ? chosen.withFileExtension (".mid") : chosen;
    const auto clip = currentClip();
    const auto written = ClipRenderer::write (clip, target);
    say (written.failed() ? written.getErrorMessage()
                          : "Exported " + target.getFileName() + ": " + Plural::count (clip.bars, "bar", "bars")
                                + " at " + juce::String (ClipRenderer::recordableBpm (clip.bpm), 2) + " bpm");
    return written.wasOk();
}

void ClipPanel::chooseExportFile()
{
    const auto name = (nameClip ? nameClip() : juce::String ("clip")) + ".mid";
    const auto folder = exportFolder ? exportFolder() : juce::File();
    chooser = std::make_unique<juce::FileChooser> ("Export the pattern as a MIDI clip", folder == juce::File() ? juce::File (name) : folder.getChildFile (name), "*.mid");
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting,
                          [this] (const juce::FileChooser& c)
                          {
                              if (c.getResult() != juce::File())
                                  exportTo (c.getResult());
                          });
}

juce::File ClipPanel::dragFolder()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kandrel-editor-clips");
}

juce::File ClipPanel::writeDragFile()
{
    // A folder a drag keeps the clip's own name in, and never shares with an earlier one.
    const auto folder = dragFolder().getNonexistentChildFile ("clip", {}, false);
    const auto file = folder.getChildFile ((nameClip ? nameClip() : juce::String ("clip")) + ".mid");

    if (const auto written = ClipRenderer::write (currentClip(), file); written.failed())
    {
        say (written.getErrorMessage());
        return {};
    }

    return file;
}

void ClipPanel::mouseDown (const juce::MouseEvent& e)
{
    // Each press may start a drag of its own, whether or not the last one reported its end.
    if (e.eventComponent == &dragHandle)
        dragging = false;
}

void ClipPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (e.eventComponent != &dragHandle || dragging || e.getDistanceFromDragStart() < dragThreshold)
        return;

    const auto file = writeDragFile();

    if (file == juce::File())
        return;

    dragging = true;
    const auto started = juce::DragAndDropContainer::performExternalDragDropOfFiles ({ file.getFullPathName() }, false, &dragHandle, [safe = juce::Component::SafePointer<ClipPanel> (this)]
                                                                                     {
                                                                                          if (safe != nullptr)
                                                                                              safe->dragging = false; });
    say (started ? "Dragging " + file.getFileName() + ": drop it on a host's track" : "The clip could not be dragged; Export MIDI writes it to a file");

    if (! started)
        dragging = false;
}

void ClipPanel::mouseUp (const juce::MouseEvent& e)
{
    if (e.eventComponent == &dragHandle && ! dragging && e.getDistanceFromDragStart() < dragThreshold)
        say ("Drag this button onto a host's track to drop the clip there");
}

void ClipPanel::resized()
{
    auto area = getLocalBounds();
    barsBox.setBounds (area.removeFromLeft (80).reduced (2, 0));
    exportButton.setBounds (area.removeFromLeft (area.getWidth() / 2 + 6).reduced (2, 0));
    dragHandle.setBounds (area.reduced (2, 0));
}
