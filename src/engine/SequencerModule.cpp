#include "engine/SequencerModule.h"

#include <algorithm>
#include <cmath>
#include <limits>

SequencerModule::SequencerModule (int index,
                                  std::atomic<float>* onOff,
                                  std::atomic<float>* release,
                                  MessagePool& queueStore,
                                  BeatHit* hitScratch,
                                  TimedNoteOffQueue::EntryNumber* dueScratch)
    : moduleIndex (index)
    , onOffParameter (onOff)
    , beatHits (hitScratch)
{
    jassert (release != nullptr && onOffParameter != nullptr);

    voices.reserve ((size_t) numVoices);

    for (int i = 0; i < numVoices; ++i)
    {
        voices.push_back (std::make_unique<MidiVoice> (release, queueStore, dueScratch));
        freeVoices.push_back (voices.back().get());
    }

    compilePattern (ModuleSettings {});
}

//==============================================================================
void SequencerModule::giveNoteToVoice (MidiVoice& voice, const juce::MidiMessage& message, int noteNumber)
{
    // The voice's previous note must not reach it any more once it plays another one.
    const auto previous = voice.getPlayedNoteOn().getNoteNumber();

    if (previous != noteNumber && noteToVoice[(size_t) previous] == &voice)
        noteToVoice[(size_t) previous] = nullptr;

    voice.press (message, sustainPedalDown);
    noteToVoice[(size_t) noteNumber] = &voice;
}

void SequencerModule::startNote (const juce::MidiMessage& message, int noteNumber)
{
    if (auto* voice = noteToVoice[(size_t) noteNumber])
    {
        voice->press (message, sustainPedalDown);
        activeVoices.remove (voice);
        freeVoices.remove (voice);
        activeVoices.push_back (voice);
        return;
    }

    if (! freeVoices.empty())
    {
        auto* voice = freeVoices.front();
        giveNoteToVoice (*voice, message, noteNumber);
        freeVoices.pop_front();
        activeVoices.push_back (voice);
        return;
    }

    if (! activeVoices.empty())
    {
        // All voices in use: the one in use longest is taken over; the note-offs it owed
        // go out when it restarts.
        auto* voice = activeVoices.front();
        giveNoteToVoice (*voice, message, noteNumber);
        activeVoices.pop_front();
        activeVoices.push_back (voice);
    }
}

void SequencerModule::prepare (double rate)
{
    for (auto& voice : voices)
        voice->prepare (rate);
}

void SequencerModule::handlePedal (int value, double timestamp)
{
    sustainPedalDown = value >= 64;

    for (auto& voice : voices)
        voice->setSustain (sustainPedalDown, timestamp);
}

void SequencerModule::handleNoteOn (const juce::MidiMessage& message)
{
    const int noteNumber = message.getRawData()[1];

    if (noteNumber <= 127)
        startNote (message, noteNumber);
}

void SequencerModule::handleNoteOff (int noteNumber, double timestamp)
{
    if (noteNumber < 0 || noteNumber > 127)
        return;

    if (auto* voice = noteToVoice[(size_t) noteNumber])
        voice->release (timestamp);
}

void SequencerModule::stopNote (int noteNumber)
{
    if (noteNumber < 0 || noteNumber > 127)
        return;

    if (auto* voice = noteToVoice[(size_t) noteNumber])
        voice->stopVoice (0);
}

void SequencerModule::allNotesOff (BlockEvents& events, int n, bool firstNoteOffsOnly)
{
    for (auto& voice : voices)
        voice->flushEverything (events, n, firstNoteOffsOnly);

    releaseAllVoices();
}

//==============================================================================
void SequencerModule::compilePattern (const ModuleSettings& settings)
{
    patterns.beginWrite().compile (settings);
    patterns.publish();
}

void SequencerModule::load (const ModuleSettings& settings)
{
    moduleLoaded.store (true);
    compilePattern (settings);
}

void SequencerModule::unload()
{
    moduleLoaded.store (false);
    compilePattern (ModuleSettings {});
}

int SequencerModule::findBeats (MidiVoice& voice, const CompiledPattern& pattern, BeatHit* hits) const
{
    const auto cycleBars = voice.getCycleLengthBars();
    const auto cycleSamples = voice.getCycleLengthSamples();

    // Without finite lengths no start has a position that a window can hold.
    if (! voice.generateNewNotes() || ! (cycleBars > 0.0f) || ! (cycleSamples > 0.0f)
        || ! std::isfinite (cycleBars) || ! std::isfinite (cycleSamples))
        return 0;

    int count = 0;

    for (int w = 0; w < voice.getNumWindows(); ++w)
    {
        const auto& window = voice.getWindow (w);

        if (! (window.end > window.start))
            continue;

        for (auto i = pattern.firstAtOrAfter (window.start, cycleSamples, cycleBars); i < pattern.numPlaceable; ++i)
        {
            const auto& beat = pattern.beats[(size_t) i];
            const auto position = CompiledPattern::positionOf (beat.startInBars, cycleSamples, cycleBars);

            if (! (position < window.end))
                break;

            // A position that an earlier window holds is played there, once.
            bool heardEarlier = false;

            for (int e = 0; e < w && ! heardEarlier; ++e)
            {
                const auto& earlier = voice.getWindow (e);
                heardEarlier = earlier.end > earlier.start && position >= earlier.start && position < earlier.end;
            }

            if (heardEarlier)
                continue;

            if (const auto d = voice.offsetInBlock (position))
                hits[count++] = { beat.order, (juce::uint16) i, *d };
        }
    }

    // A block plays the beats it finds in pattern order.
    std::sort (hits, hits + count, [] (const BeatHit& a, const BeatHit& b)
               { return a.order < b.order; });
    return count;
}

void SequencerModule::playBeat (MidiVoice& voice, const CompiledPattern::PlayedBeat& beat, int offset, BlockEvents& events)
{
    // The beat's note and its note-off carry the played note moved by the beat's offsets,
    // so a held note-off is matched against the notes that really sound.
    const auto note = voice.transposedNote (beat.octaveInSemitones, beat.semitone);
    auto noteOn = juce::MidiMessage::noteOn (1, note, beat.velocity);
    auto noteOff = juce::MidiMessage::noteOff (1, note, (juce::uint8) 0);
    voice.scaleVelocity (noteOn);
    voice.scaleVelocity (noteOff);
    voice.queueNote (noteOn, noteOff, offset, beat.sustain, beat.noteOffBars, events);
}

void SequencerModule::playFoundBeats (const CompiledPattern& pattern, int noteOnLimit, BlockEvents& events)
{
    const auto numActive = (int) activeVoices.size();
    bool queuesHaveRoom = true;

    for (int r = 0; r < numActive; ++r)
        queuesHaveRoom = queuesHaveRoom && activeVoices[(size_t) r]->getNumFreeQueueEntries() >= 2 * blockCounts[(size_t) r];

    if (queuesHaveRoom)
    {
        // No queue can overflow, so nothing reaches events yet and each voice can
        // take all its beats at once.
        for (int r = 0; r < numActive; ++r)
        {
            const auto* hits = beatHits + r * EngineConstants::maxPatternBeats;

            for (int i = 0; i < blockCounts[(size_t) r]; ++i)
                if (hits[i].offset < noteOnLimit)
                    playBeat (*activeVoices[(size_t) r], pattern.beats[hits[i].beat], hits[i].offset, events);
        }

        return;
    }

    // A full queue sends its oldest note-off at once, so the voices take the block's beats
    // in turn, beat by beat in pattern order, as the events they send early must be ordered.
    std::array<int, numVoices> next {};

    for (;;)
    {
        int chosen = -1;

        for (int r = 0; r < numActive; ++r)
        {
            if (next[(size_t) r] >= blockCounts[(size_t) r])
                continue;

            const auto order = beatHits[r * EngineConstants::maxPatternBeats + next[(size_t) r]].order;

            if (chosen < 0 || order < beatHits[chosen * EngineConstants::maxPatternBeats + next[(size_t) chosen]].order)
                chosen = r;
        }

        if (chosen < 0)
            return;

        const auto& hit = beatHits[chosen * EngineConstants::maxPatternBeats + next[(size_t) chosen]++];

        if (hit.offset < noteOnLimit)
            playBeat (*activeVoices[(size_t) chosen], pattern.beats[hit.beat], hit.offset, events);
    }
}

void SequencerModule::beginBlock (const juce::AudioPlayHead::CurrentPositionInfo& position, int n)
{
    const auto& pattern = patterns.acquire();
    blockPattern = &pattern;

    for (auto& voice : voices)
        voice->advanceRelease (n);

    for (auto* voice : activeVoices)
        voice->updateWindows (position, pattern.cycleBars, n);

    blockCounts.fill (0);

    for (size_t r = 0; r < activeVoices.size(); ++r)
        blockCounts[r] = findBeats (*activeVoices[r], pattern, beatHits + r * (size_t) EngineConstants::maxPatternBeats);
}

int SequencerModule::countFoundBeats() const noexcept
{
    int count = 0;

    for (size_t r = 0; r < activeVoices.size(); ++r)
        count += blockCounts[r];

    return count;
}

int SequencerModule::countOwedNoteOffs() const noexcept
{
    // Each busy voice may also end its played note at once.
    auto count = (int) activeVoices.size();

    for (auto& voice : voices)
        count += voice->countOwedNoteOffs();

    return count;
}

int SequencerModule::countNoteOffsThisBlockMaySend()
{
    int count = 0;

    // A voice that stops in this block sends everything it owes.
    for (auto& voice : voices)
        count += voice->isActive() ? voice->countNoteOffsThisBlockMaySend() : voice->countOwedNoteOffs();

    return count;
}

void SequencerModule::finishBlock (BlockEvents& events, int n, int noteOnLimit)
{
    jassert (blockPattern != nullptr);
    playFoundBeats (*blockPattern, noteOnLimit, events);

    for (auto* voice : activeVoices)
        voice->applyMidiMessages (events);

    std::size_t kept = 0;

    for (std::size_t i = 0; i < activeVoices.size(); ++i)
    {
        auto* voice = activeVoices[i];

        if (voice->isActive())
        {
            activeVoices[kept++] = voice;
            continue;
        }

        // A voice stopped in a block that could not place its cycle still owes note-offs;
        // they go out now instead of waiting in an idle voice for its next note.
        if (n > 0 && voice->hasOwedNoteOffs())
        {
            voice->flushOldMessages();
            voice->applyMidiMessages (events);
        }

        freeVoices.push_back (voice);
    }

    while (activeVoices.size() > kept)
        activeVoices.erase (activeVoices.size() - 1);
}

void SequencerModule::releaseAllVoices()
{
    for (auto* voice : activeVoices)
        freeVoices.push_back (voice);

    activeVoices.clear();
    noteToVoice.fill (nullptr);
}
