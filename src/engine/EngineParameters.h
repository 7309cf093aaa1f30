#pragma once

#include "engine/EngineConstants.h"
#include "engine/RoutingMode.h"

#include <array>
#include <atomic>
#include <cstddef>

//==============================================================================
/** The raw parameter values the engine reads while it plays, owned by whoever hosts the
    engine (the processor binds them to its parameters; tests and benchmarks may use plain
    atomics). Every pointer must be set and outlive the engine.
*/
struct EngineParameters final
{
    std::atomic<float>* mode = nullptr; // the note-on mode (RoutingMode)
    std::array<std::atomic<float>*, (std::size_t) EngineConstants::numModules> moduleOnOff {};
    std::array<std::atomic<float>*, (std::size_t) EngineConstants::numModules> moduleNoteNumber {}; // trigger notes
    std::array<std::atomic<float>*, (std::size_t) EngineConstants::numModules> moduleRelease {}; // seconds

    /** The values they start from: the plug-in's parameter layout, and every other program
        that plays the engine as a freshly loaded plug-in would, take them from here. */
    static constexpr float defaultMode = RoutingMode::random;
    static constexpr float defaultModuleOnOff = 0.0f;
    static constexpr float defaultModuleRelease = 0.0f;
    static constexpr float defaultModuleNoteNumber (int module) { return (float) (module + 1); }
};
