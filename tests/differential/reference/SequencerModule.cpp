#include "differential/reference/SequencerModule.h"

#include "differential/IntendedDifferences.h"

#include <cmath>

namespace kandrel::reference
{
SequencerModule::SequencerModule (int index, juce::AudioProcessorValueTreeState& state)
    : moduleIndex (index)
    , onOffParameter (state.getRawParameterValue ("moduleOnOff" + juce::String (index)))
{
    auto* release = state.getRawParameterValue ("moduleRelease" + juce::String (index));
    jassert (release != nullptr && onOffParameter != nullptr);

    voices.reserve ((size_t) numVoices);

    for (int i = 0; i < numVoices; ++i)
    {
        voices.push_back (std::make_unique<MidiVoice> (release));
        freeVoices.push_back (voices.back().get());
    }

    rhythms.reserve ((size_t) numRhythms);

    for (int r = 0; r < numRhythms; ++r)
        rhythms.push_back (std::make_unique<RhythmModule> (r));
}

//==============================================================================
void SequencerModule::giveNoteToVoice (MidiVoice& voice, const juce::MidiMessage& message, int noteNumber)
{
    // The voice's previous note must not reach it any more once it plays another one.
    const auto previous = voice.playedNoteOn.getNoteNumber();

    if (previous != noteNumber && noteToVoice[(size_t) previous] == &voice)
        noteToVoice[(size_t) previous] = nullptr;

    voice.addNoteOn (message, sustainPedalDown);
    noteToVoice[(size_t) noteNumber] = &voice;
}

void SequencerModule::startNote (const juce::MidiMessage& message, int noteNumber)
{
    if (auto* voice = noteToVoice[(size_t) noteNumber])
    {
        voice->addNoteOn (message, sustainPedalDown);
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

void SequencerModule::addMessage (juce::MidiMessage message)
{
    if (message.getRawDataSize() < 3)
        return;

    const auto* data = message.getRawData();
    const auto status = data[0] & 0xf0;
    const int noteNumber = data[1];
    const int value = data[2];

    if (status == 0xb0 && noteNumber == 64)
    {
        sustainPedalDown = value >= 64;

        for (auto& voice : voices)
        {
            voice->sustained = sustainPedalDown;

            if (value <= 63 && ! voice->keyDown)
                voice->startRelease (message.getTimeStamp());
        }

        return;
    }

    if ((status != 0x80 && status != 0x90) || noteNumber > 127)
        return;

    if (status == 0x90 && value >= 1 && value <= 127)
    {
        startNote (message, noteNumber);
        return;
    }

    if (status == 0x80 || value == 0)
    {
        if (auto* voice = noteToVoice[(size_t) noteNumber])
        {
            voice->keyDown = false;

            if (! voice->sustained)
                voice->startRelease (message.getTimeStamp());
        }
    }
}

//==============================================================================
float SequencerModule::layOutRhythms()
{
    return RhythmModule::layOutCycle (rhythms, barOffset.load());
}

void SequencerModule::playBeat (Beat& beat, float rhythmStart, juce::MidiBuffer& midiMessages)
{
    beat.prepareMessages();

    const auto start = beat.startInBars + rhythmStart;
    const auto noteOffBars = start + beat.lengthInBars * beat.noteLength.load();
    const auto holdNoteOff = beat.sustain.load() != 0.0f;

    // Voices of one module normally share their cycle lengths, so the position is worked
    // out again only when they differ.
    float cachedBars = 0.0f, cachedSamples = 0.0f, position = 0.0f;

    for (auto* voice : activeVoices)
    {
        if (! voice->generateNewNotes() || ! (voice->cycleLengthBars > 0.0f) || ! (voice->cycleLengthSamples > 0.0f))
            continue;

        if (voice->cycleLengthBars != cachedBars || voice->cycleLengthSamples != cachedSamples)
        {
            cachedBars = voice->cycleLengthBars;
            cachedSamples = voice->cycleLengthSamples;
            position = start * cachedSamples / cachedBars;
        }

        if (! voice->mayHoldPosition (position))
            continue;

        const auto d = voice->offsetInBlock (position);

        if (! d.has_value())
            continue;

        auto noteOn = beat.noteOnMessage;
        auto noteOff = beat.noteOffMessage;
        voice->modifyMessage (noteOn, *d);
        voice->modifyMessage (noteOff, *d);
        intended::transpose (noteOn, noteOff, voice->playedNoteOn.getNoteNumber(), beat.octave.load(), beat.semitone.load()); // intended difference 2
        voice->queueNote (noteOn, noteOff, *d, holdNoteOff, noteOffBars, midiMessages);
    }
}

void SequencerModule::renderBlock (juce::MidiBuffer& midiMessages, const juce::AudioPlayHead::CurrentPositionInfo& position, int n)
{
    const auto cycleBars = layOutRhythms();

    for (auto& voice : voices)
        voice->advanceRelease (n);

    for (auto* voice : activeVoices)
        voice->updateWindows (position, cycleBars, n);

    for (auto& rhythm : rhythms)
    {
        if (rhythm->rhythmOnOff.load() == 0.0f)
            continue;

        const auto bars = rhythm->numberOfBars.load();
        const auto beatCount = rhythm->numberOfBeats.load();
        const auto lastBeat = std::ceil (rhythm->selectionOfBeats.load());
        const auto rhythmStart = rhythm->rhythmStartInBars.load();

        for (auto& beat : rhythm->beats)
        {
            const auto k = beat->beatNumber;
            beat->startInBars = (float) (k - 1) * bars / beatCount;
            beat->lengthInBars = bars / beatCount;

            if (beat->beatOnOff.load() != 0.0f)
                playBeat (*beat, rhythmStart, midiMessages);

            if ((float) k >= lastBeat)
                break;
        }
    }

    for (auto* voice : activeVoices)
        voice->applyMidiMessages (midiMessages);

    std::size_t kept = 0;

    for (std::size_t i = 0; i < activeVoices.size(); ++i)
    {
        auto* voice = activeVoices[i];

        if (voice->active)
        {
            activeVoices[kept++] = voice;
            continue;
        }

        // A voice stopped in a block that could not place its cycle still owes note-offs;
        // they go out now instead of waiting in an idle voice for its next note.
        if (n > 0 && voice->hasOwedNoteOffs())
        {
            voice->flushOldMessages();
            voice->applyMidiMessages (midiMessages);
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
} // namespace kandrel::reference
