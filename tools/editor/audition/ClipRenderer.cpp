#include "audition/ClipRenderer.h"

#include "audition/AuditionEngine.h"
#include "authoring/RenderTail.h"
#include "authoring/SoundingPitches.h"
#include "authoring/TempoMap.h"

#include <cmath>

namespace
{
/** The clip's tempo and metre, as its first track records them. */
juce::MidiMessageSequence metaTrack (double bpm)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60.0e6 / bpm)));
    track.addEvent (juce::MidiMessage::timeSignatureMetaEvent (ClipRenderer::beatsPerBar, 4));
    return track;
}

TempoMap tempoMapFor (double bpm)
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote (ClipRenderer::ticksPerQuarterNote);
    file.addTrack (metaTrack (bpm));
    return TempoMap::fromMidiFile (file);
}
} // namespace

double ClipRenderer::recordableBpm (double bpm)
{
    return tempoMapFor (juce::jlimit (AuditionEngine::minBpm, AuditionEngine::maxBpm, bpm)).getBpmAtTick (0.0);
}

std::vector<ClipRenderer::Event> ClipRenderer::renderEvents (const Request& request)
{
    const auto map = tempoMapFor (recordableBpm (request.bpm));

    AuditionEngine engine;
    engine.prepare (sampleRate, blockSize);
    engine.setSettings (request.settings);
    engine.setNote (request.pitch, request.velocity);
    engine.setTempo (map.getBpmAtTick (0.0));
    engine.start();

    // The key goes up after the bars, at the sample a host plays the note-off of a clip
    // holding the note that long.
    const auto bars = juce::jlimit (1, maxBars, request.bars);
    const auto liftTick = bars * map.getBarLengthInTicks (0.0);
    const auto lift = (juce::int64) std::llround (map.tickToSeconds (liftTick) * sampleRate);

    // Then on as the render goes on after its input, with the module's release time.
    const RenderTail tail (map, lift, sampleRate, blockSize, EngineParameters::defaultModuleRelease, RenderTail::defaultTailBars);

    std::vector<Event> events;
    juce::MidiBuffer block;
    juce::int64 start = 0;
    double secondsPlayed = 0.0;
    SoundingPitches sounding;

    const auto collect = [&]
    {
        for (const auto metadata : block)
        {
            const auto message = metadata.getMessage();
            // Counted as the render counts them: the seconds of the blocks played, then the offset.
            events.push_back ({ start + metadata.samplePosition, secondsPlayed + metadata.samplePosition / sampleRate, message });
            sounding.follow (message);
        }

        start += blockSize;
        secondsPlayed += blockSize / sampleRate;
    };

    for (;;)
    {
        if (lift >= start && lift < start + blockSize)
            engine.releaseNote ((int) (lift - start));

        engine.renderBlock (block, blockSize);
        collect();

        if (start <= lift)
            continue;

        if (tail.endsAt (start, sounding.count(), true))
            break;
    }

    // The transport stops: a note-off for everything still sounding.
    engine.stop();
    engine.renderBlock (block, blockSize);
    collect();
    return events;
}

juce::MidiFile ClipRenderer::render (const Request& request)
{
    const auto bpm = recordableBpm (request.bpm);
    const auto map = tempoMapFor (bpm);
    juce::MidiMessageSequence track;

    for (const auto& event : renderEvents (request))
    {
        auto message = event.message;
        message.setTimeStamp (std::round (map.secondsToTick (event.seconds)));
        track.addEvent (message);
    }

    track.updateMatchedPairs();

    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerQuarterNote);
    file.addTrack (map.toMetaTrack());
    file.addTrack (track);
    return file;
}

juce::Result ClipRenderer::write (const Request& request, const juce::File& target)
{
    const auto clip = render (request);

    if (! target.getParentDirectory().createDirectory() || (target.exists() && ! target.deleteFile()))
        return juce::Result::fail ("cannot write " + target.getFullPathName());

    juce::FileOutputStream stream (target);

    if (! stream.openedOk() || ! clip.writeTo (stream))
        return juce::Result::fail ("cannot write " + target.getFullPathName());

    return juce::Result::ok();
}
