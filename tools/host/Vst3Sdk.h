#pragma once

// The VST3 SDK interfaces as JUCE's hosting compiles them, declarations only: the SDK's
// implementation is already part of the JUCE module code in this library.
#include <juce_audio_processors/juce_audio_processors.h>

#ifndef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY
    #define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#endif
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

// JUCE's own VST3 helpers need the SDK declarations above and, before them, its flag cache.
#include <juce_audio_processors/utilities/juce_FlagCache.h>

#include <juce_audio_processors/format_types/juce_VST3Common.h>
