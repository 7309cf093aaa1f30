#pragma once

#include "engine/EngineParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

//==============================================================================
/** The IDs of the plug-in's parameters, spelled here only, and how the engine is bound
    to their raw values.
*/
struct ParameterIds final
{
    static constexpr const char* loadSaveState = "loadSaveState";
    static constexpr const char* modeSelect = "modeSelect";

    /** Parameter sets for modules 0 to 4 exist; the engine reads the first four. */
    static constexpr int numModuleParameterSets = 5;

    static juce::String moduleOnOff (int module) { return "moduleOnOff" + juce::String (module); }
    static juce::String moduleNoteNumber (int module) { return "moduleNoteNumber" + juce::String (module); }
    static juce::String moduleRelease (int module) { return "moduleRelease" + juce::String (module); }

    /** The engine's view of a parameter set: pointers to the values the state owns. */
    static EngineParameters bindEngine (juce::AudioProcessorValueTreeState& state)
    {
        EngineParameters parameters;
        parameters.mode = state.getRawParameterValue (modeSelect);

        for (int i = 0; i < EngineConstants::numModules; ++i)
        {
            parameters.moduleOnOff[(size_t) i] = state.getRawParameterValue (moduleOnOff (i));
            parameters.moduleNoteNumber[(size_t) i] = state.getRawParameterValue (moduleNoteNumber (i));
            parameters.moduleRelease[(size_t) i] = state.getRawParameterValue (moduleRelease (i));
        }

        return parameters;
    }

    ParameterIds() = delete;
};
