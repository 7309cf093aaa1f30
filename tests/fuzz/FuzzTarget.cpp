#include "FuzzTarget.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Every target runs with JUCE initialised and the fuzzing thread as its message thread.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Kept for the whole run: the fuzzer ends the process without unwinding.
    new juce::ScopedJuceInitialiser_GUI();
    return 0;
}
