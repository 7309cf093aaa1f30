#pragma once

#include "render/RenderSession.h"

#include "engine/EngineConstants.h"

#include <array>
#include <map>
#include <optional>

//==============================================================================
/** A render script: the plug-in's set-up and an exact list of host blocks.

    Read from JSON such as
    {"sampleRate": 48000, "maxBlock": 512, "mode": 2,
     "modules": [{"file": "a.kandrelm", "on": true, "triggerNote": 1, "release": 0.5}, null, null, null],
     "blocks": [{"n": 512, "bpm": 120, "timeSig": [4, 4], "ppq": 0.0, "playing": true,
                 "looping": false, "loopStart": 0.0, "loopEnd": 0.0, "events": [[100, "90 3c 64"]]},
                {"bypass": true, "n": 512, "events": []},
                {"prepare": {"sampleRate": 44100, "maxBlock": 1024}}]}
*/
class Scenario final
{
public:
    struct Module
    {
        juce::File file;
        std::optional<bool> on;
        std::optional<float> triggerNote, release;
    };

    struct Step
    {
        bool isPrepare = false;
        double sampleRate = 0.0;
        int maximumBlockSize = 0;
        RenderSession::Block block;
    };

    /** Reads a scenario; on failure the message names the field that is wrong. Module
        paths are relative to the scenario's folder.
    */
    static juce::Result parse (const juce::File& file, Scenario& result);
    static juce::Result parse (const juce::String& json, const juce::File& folder, Scenario& result);

    double sampleRate = 48000.0;
    int maximumBlockSize = 512;
    std::optional<float> mode;
    std::array<std::optional<Module>, (size_t) EngineConstants::numModules> modules;
    std::map<juce::String, float> parameters;
    std::vector<Step> steps;
};
