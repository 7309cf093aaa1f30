/*
 * Prints what a host learns from the loaded plug-in: its description, MIDI use, buses, accepted
 * output layouts and parameters. One set of options serves both to find the bundle, whose path is
 * printed, and to load the plug-in. Parameter values are shown in the plug-in's own units,
 * recovered from the text it gives for a normalised value.
 */
#include "commands/InfoCommand.h"

#include "commands/CommandLine.h"

#include <iostream>

const char* const InfoCommand::syntax = "info [--plugin PATH]";
const char* const InfoCommand::description = "Loads the plug-in over VST3 or LV2 and prints its identity, buses and parameters.";
const char* const InfoCommand::help =
    "Loads Kandrel.vst3 (or Kandrel.lv2) the way a host does and prints what the host sees:\n"
    "name, maker, version, category, MIDI in and out, the bus layouts it accepts, and its parameters\n"
    "(ID, range, default, steps). The VST3 wrapper's bypass switch and its hidden\n"
    "stand-ins for MIDI controllers are counted but not listed.\n"
    "\n"
    "The first line after the identity names the bundle that was loaded.\n"
    "\n"
    "  --plugin PATH   the bundle to load (default: the search that kandrel --help\n"
    "                  describes)\n";

namespace
{
juce::String describeLayout (const juce::AudioChannelSet& set)
{
    if (set.isDisabled())
        return "none";

    return set.getDescription().toLowerCase();
}

// Asks the parameter for its text and parses the number at its start, so a unit after the number
// is dropped. A text that does not start with a number gives 0.
juce::String real (juce::AudioProcessorParameter& parameter, float normalised)
{
    const auto value = parameter.getText (normalised, 32).getDoubleValue();

    if (value == std::floor (value))
        return juce::String ((juce::int64) value);

    // Three decimals are written and the trailing zeros cut: 0.25 becomes "0.250" and then "0.25".
    return juce::String (value, 3).trimCharactersAtEnd ("0");
}
} // namespace

void InfoCommand::run (const juce::ArgumentList& args)
{
    const CommandLine options (args, { { "--plugin", true } });

    if (! options.getPositionals().isEmpty())
        CommandLine::usageError ("info takes no file arguments");

    const auto bundle = options.findBundle();
    auto host = options.loadPlugin();
    // The instance and the description are references obtained from the host, so the host has to
    // stay alive until the last line is printed.
    auto& instance = host->getInstance();
    const auto& description = host->getDescription();

    std::cout << description.name << " by " << description.manufacturerName << ", version " << description.version
              << " (" << description.pluginFormatName << ", category " << description.category << ")\n"
              << "bundle: " << bundle.getFullPathName() << "\n"
              << "MIDI: " << (instance.acceptsMidi() ? "takes MIDI in" : "no MIDI in") << ", "
              << (instance.producesMidi() ? "sends MIDI out" : "no MIDI out") << "\n";

    for (const auto isInput : { true, false })
    {
        std::cout << (isInput ? "input buses: " : "output buses: ");

        if (instance.getBusCount (isInput) == 0)
            std::cout << "none";

        for (int i = 0; i < instance.getBusCount (isInput); ++i)
        {
            auto* bus = instance.getBus (isInput, i);
            std::cout << (i > 0 ? ", " : "") << "\"" << bus->getName() << "\" " << describeLayout (bus->getDefaultLayout());
        }

        std::cout << "\n";
    }

    juce::StringArray accepted;

    // Tries each layout on the loaded plug-in instead of asking for a list. A candidate has one
    // output bus and no inputs, and only those that setBusesLayout accepts are named.
    for (const auto& set : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), juce::AudioChannelSet::create5point1() })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (set);

        if (host->setBusesLayout (layout))
            accepted.add (describeLayout (set));
    }

    std::cout << "accepted outputs (of mono, stereo, 5.1): " << accepted.joinIntoString (", ") << "\n";

    const auto parameters = host->getPluginParameters();
    std::cout << "parameters: " << parameters.size() << " of its own (the host sees "
              << instance.getParameters().size() << " with the bypass switch and the MIDI-controller stand-ins)\n";

    for (auto* parameter : parameters)
    {
        // JUCE's default step count stands for a parameter without fixed steps, so any other
        // number is printed as a real count.
        const auto steps = parameter->getNumSteps();
        // The range is the text at normalised 0 and 1. The default goes through the same
        // conversion, so all three numbers are in the same unit.
        std::cout << "  " << parameter->getName (64).paddedRight (' ', 18)
                  << " " << (real (*parameter, 0.0f) + " to " + real (*parameter, 1.0f)).paddedRight (' ', 12)
                  << " default " << real (*parameter, parameter->getDefaultValue()).paddedRight (' ', 4)
                  << (steps != juce::AudioProcessor::getDefaultNumParameterSteps() ? "  " + juce::String (steps) + " steps" : juce::String ("  continuous"))
                  << (parameter->isAutomatable() ? "  automatable" : "  not automatable") << "\n";
    }
}
