#pragma once

#include "engine/EngineConstants.h"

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
    std::atomic<float>* mode = nullptr; // the note-on mode, 1 to 4
    std::array<std::atomic<float>*, (std::size_t) EngineConstants::numModules> moduleOnOff {};
    std::array<std::atomic<float>*, (std::size_t) EngineConstants::numModules> moduleNoteNumber {}; // trigger notes
    std::array<std::atomic<float>*, (std::size_t) EngineConstants::numModules> moduleRelease {}; // seconds
};
