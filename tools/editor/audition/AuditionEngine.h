#pragma once

#include "engine/CycleLayout.h"
#include "engine/Sequencer.h"

#include <array>
#include <atomic>
#include <memory>

//==============================================================================
/** The plug-in's own engine, played the way the plug-in plays it in a host whose transport
    runs from bar 0: one module holding the pattern, switched on, every other parameter at
    the plug-in's default, and a held note at a chosen pitch and velocity from the first
    block on.

    The message thread sets the pattern (heard from the next block, as a load in the
    plug-in), the note and the tempo and starts or stops; the audio thread renders blocks.
    Rendering never allocates, locks or waits once prepared.
*/
class AuditionEngine final
{
public:
    AuditionEngine();

    /** Readies the engine for a sample rate; called while no block is rendered. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** The settings the module plays (message thread; the engine compiles them). */
    void setSettings (const ModuleSettings& settings);

    void setNote (int pitch, int velocity);
    void setTempo (double bpm);

    /** Starts from bar 0 at the next block, with the note struck at its first sample. */
    void start();

    /** Releases the note and silences the module at the next block. */
    void stop();

    /** Lifts the held note's key at that sample of the next block, as a player's hand would:
        the module ends its notes as the plug-in does when its key goes up, while the
        transport runs on. */
    void releaseNote (int offsetInNextBlock);

    /** Every note-off the engine still owes (the rendering thread only). */
    int countOwedNoteOffs() const noexcept { return sequencer->countOwedNoteOffs(); }

    bool isPlaying() const noexcept { return playing.load(); }

    /** Renders one block of the engine's output into midi (cleared first). */
    void renderBlock (juce::MidiBuffer& midi, int numSamples);

    /** Where the transport is, in bars from the start, for a playhead (any thread). */
    double getPositionInBars() const noexcept { return positionInBars.load(); }

    /** The cycle length of the pattern last handed over, in bars (any thread). */
    float getCycleBars() const noexcept;

private:
    std::atomic<float> mode;
    std::array<std::atomic<float>, (size_t) EngineConstants::numModules> onOff, noteNumber, release;
    std::unique_ptr<Sequencer> sequencer;

    std::atomic<int> pitch { 60 }, velocity { 100 }, releaseOffset { -1 };
    std::atomic<double> bpm { EngineConstants::defaultBpm };
    std::atomic<bool> startRequested { false }, stopRequested { false }, playing { false };
    std::atomic<double> positionInBars { 0.0 };
    std::atomic<float> cycleBars { 0.0f };

    double sampleRate = EngineConstants::defaultSampleRate;
    double ppqAtTempo = 0.0, tempoPlaying = EngineConstants::defaultBpm;
    juce::int64 samplesAtTempo = 0;
    int heldPitch = -1;

    double positionAt (juce::int64 samplesSinceTempo) const noexcept;

    static constexpr int beatsPerBar = 4;

public:
    /** The tempi it plays; setTempo keeps to them. */
    static constexpr double minBpm = 20.0, maxBpm = 300.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionEngine)
};
