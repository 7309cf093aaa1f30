#pragma once

#include <cstddef>
#include <cstdint>

// The entry points libFuzzer calls. FuzzTarget.cpp, linked into every target, initialises
// JUCE; each target defines LLVMFuzzerTestOneInput.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);
