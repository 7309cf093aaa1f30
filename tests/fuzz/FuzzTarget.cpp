#include "FuzzTarget.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// Kept for the whole run, and reachable so that the leak check at exit passes it by: the
// fuzzer ends the process without unwinding.
juce::ScopedJuceInitialiser_GUI* juceInitialiser = nullptr;
} // namespace

// Every target runs with JUCE initialised and the fuzzing thread as its message thread.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    return 0;
}
