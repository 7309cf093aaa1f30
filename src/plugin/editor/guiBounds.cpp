#include "plugin/editor/guiBounds.h"

#include "engine/EngineConstants.h"
#include "engine/RoutingMode.h"

#include "plugin/ParameterIds.h"
#include "plugin/editor/Palette.h"

#include "plugin/editor/Lettering.h"

namespace
{
// How far the product name leans: a heavy upright face, sheared here so that it is
// oblique whichever face the platform supplies.
constexpr float productNameSlant = 0.21f;

float plainValue (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getValue());
}

// The dial counts the modes the other way round: mode 1 at its far end.
constexpr float dialPosition (float mode)
{
    return RoutingMode::lowest + RoutingMode::highest - mode;
}
} // namespace

guiBounds::guiBounds (juce::AudioProcessorValueTreeState& state, juce::Button::Listener& loadListener)
    : moduleArea (23, 90, 359, 213)
    , moduleGap (7)
    , modeLook (std::make_unique<modeSelector>())
{
    addAndMakeVisible (modeSlider);
    modeSlider.setLookAndFeel (modeLook.get());
    modeSlider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    modeSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);

    modeParameter = state.getParameter (ParameterIds::modeSelect);
    jassert (modeParameter != nullptr);

    modeSlider.setRotaryParameters (juce::MathConstants<float>::pi, 0.0f, true);
    modeSlider.setMouseDragSensitivity (150);
    modeSlider.setRange (RoutingMode::lowest, RoutingMode::highest, 1.0);
    modeSlider.setValue (dialPosition (EngineParameters::defaultMode), juce::sendNotificationAsync);

    // Only the end of a drag writes the mode, so the routing does not flicker through
    // the modes in between while the knob is turned.
    modeSlider.onDragEnd = [this]
    {
        const auto mode = dialPosition ((float) modeSlider.getValue());
        kandrelModule::writeParameter (*modeParameter, modeParameter->getNormalisableRange().convertTo0to1 (mode));
    };

    for (int i = 0; i < EngineConstants::numModules; ++i)
    {
        modules.push_back (std::make_unique<kandrelModule> (state, loadListener, i));
        addAndMakeVisible (*modules.back());
        modules.back()->loadButton.setTooltip (juce::String::fromUTF8 ("Click to load a module file; right-click for the factory modules, your own, "
                                                                       "Edit pattern\xe2\x80\xa6 and more"));
        modules.back()->loadButton.onMenuRequest = [this, i]
        {
            if (onModuleMenu)
                onModuleMenu (i);
        };
    }

    makerName = Lettering::fitToBox (Lettering::outline ("Fennoway", Lettering::script()),
                                     juce::Rectangle<float>::leftTopRightBottom (354.76f, 29.00f, 507.45f, 54.33f));
    productName = Lettering::fitToBaseline (Lettering::outline ("kandrel", Lettering::sans (true), productNameSlant),
                                            32.92f,
                                            311.26f,
                                            20.61f,
                                            52.0f);
    // Laid out upright along x from 0, then turned a quarter clockwise so that it
    // reads downwards from y = 165.69 with its baseline on x = 383.32.
    releaseCaption = Lettering::fitToBaseline (Lettering::outline ("release", Lettering::sans (false)), 0.0f, 219.96f - 165.69f, -12.06f, 0.0f);
    releaseCaption.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi).translated (383.32f, 165.69f));
}

guiBounds::~guiBounds()
{
    while (! modules.empty())
        modules.pop_back();

    modeSlider.setLookAndFeel (nullptr);
}

void guiBounds::paint (juce::Graphics& g)
{
    const auto fill = [&g] (const juce::Path& p, juce::Colour colour)
    {
        g.setColour (colour);
        g.setOpacity (1.0f);
        g.fillPath (p);
    };

    juce::Path ground;
    ground.addRectangle (0.0f, 0.0f, 515.0f, 319.0f);
    fill (ground, Palette::lightRose);

    fill (makerName, Palette::mauve);
    fill (productName, Palette::mauve);

    juce::Path rule;
    rule.startNewSubPath (23.2082f, 78.0f);
    rule.lineTo (491.792f, 78.0f);
    g.setColour (Palette::mauve);
    g.setOpacity (1.0f);
    g.strokePath (rule, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    fill (releaseCaption, Palette::mauve);
}

void guiBounds::resized()
{
    modeSlider.setBounds (402, 79, 113, 233);

    const auto panelHeight = (moduleArea.getHeight() - 3 * moduleGap) / 4;

    for (size_t i = 0; i < modules.size(); ++i)
        modules[i]->setBounds (moduleArea.getX(),
                               moduleArea.getY() + (int) i * (panelHeight + moduleGap),
                               moduleArea.getWidth(),
                               panelHeight);
}

void guiBounds::updateGui (std::vector<juce::String> names)
{
    for (size_t i = 0; i < modules.size() && i < names.size(); ++i)
        modules[i]->loadButton.label.setText (names[i], juce::dontSendNotification);

    updateControls();
}

void guiBounds::updateControls()
{
    for (auto& module : modules)
    {
        module->noteButton.showCurrentNote();
        module->noteButton.repaint();
        module->onOffButton.setToggleState (module->onOffParameter->getValue() != 0.0f, juce::dontSendNotification);
        module->releaseKnob.setValue (plainValue (*module->releaseParameter), juce::dontSendNotification);
    }

    modeSlider.setValue (dialPosition (plainValue (*modeParameter)), juce::dontSendNotification);
}
