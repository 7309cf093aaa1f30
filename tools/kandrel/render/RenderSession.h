#pragma once

#include "PluginHost.h"

#include <vector>

//==============================================================================
/** Plays host blocks through the plug-in and keeps every event it sends back, with the
    block it came in and its place on the timeline of all samples played so far.
*/
class RenderSession final
{
public:
    struct Block
    {
        int numSamples = 0;
        bool bypassed = false;
        bool hasPosition = true;
        TestPlayHead::Transport transport;
        juce::MidiBuffer events;
    };

    struct Event
    {
        int block;
        int offset;
        double seconds;
        juce::MidiMessage message;
    };

    explicit RenderSession (PluginHost& host);

    void prepare (double sampleRate, int maximumBlockSize);

    /** Plays one block; returns the index of the first event it added. */
    size_t play (const Block& block);

    const std::vector<Event>& getEvents() const noexcept { return events; }
    int getNumBlocksPlayed() const noexcept { return blocksPlayed; }
    double getSecondsPlayed() const noexcept { return secondsPlayed; }

    /** One JSON object per event: {"block": 3, "offset": 100, "bytes": "80 3c 00"}. */
    static juce::String toJsonLine (const Event& event);

private:
    PluginHost& host;
    std::vector<Event> events;
    juce::MidiBuffer output;
    int blocksPlayed = 0;
    double secondsPlayed = 0.0;
};
