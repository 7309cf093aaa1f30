/*
 * Picks a module for each note-on according to the mode parameter and remembers it per key in
 * noteToModule, so that the later note-off reaches the same module. Held trigger notes fill
 * activeModules, which narrows the candidates. Before a key is given to a module again, the voice
 * it still holds is stopped. The hold in mode 3 depends on sampleRate being set and on
 * advanceNoteOnTimer being called as blocks pass. Settings are swapped through atomic stores, with
 * the loaded flag deciding whether a module may be chosen.
 */
#include "differential/reference/Sequencer.h"

#include <cmath>
#include <limits>

namespace kandrel::reference
{
Sequencer::Sequencer (juce::AudioProcessorValueTreeState& state)
    : modeParameter (state.getRawParameterValue ("modeSelect"))
{
    for (int i = 0; i < numModules; ++i)
    {
        modules.push_back (std::make_unique<SequencerModule> (i, state));
        noteNumberParameters.push_back (state.getRawParameterValue ("moduleNoteNumber" + juce::String (i)));
    }

    // Every key a message can carry exists from the start, so routing never inserts.
    noteToModule.reserve (128);
    // Key 0 starts without a module, while keys 1 to 127 start on the first one, so a note-off
    // that comes before any note-on is still passed to that module.
    noteToModule[0] = nullptr;

    for (int note = 1; note < 128; ++note)
        noteToModule[note] = modules.front().get();
}

void Sequencer::seed (std::uint32_t value)
{
    generator.seed (value);
    // Drops any state the distribution holds, so that the draws depend on the seed alone.
    distribution.reset();
}

SequencerModule** Sequencer::findModuleEntry (const juce::MidiMessage& message)
{
    // A one-byte message has no key number to look up. A second byte above 127 has no entry
    // either, and both cases return null.
    if (message.getRawDataSize() < 2)
        return nullptr;

    const auto found = noteToModule.find ((int) message.getRawData()[1]);
    return found != noteToModule.end() ? &found->second : nullptr;
}

bool Sequencer::isEligible (const SequencerModule& module) const
{
    return module.moduleLoaded.load() && module.onOffParameter->load() != 0.0f;
}

//==============================================================================
bool Sequencer::isTriggerMessage (const juce::MidiMessage& message)
{
    if (message.getRawDataSize() < 2)
        return false;

    const auto secondByte = (float) message.getRawData()[1];

    for (auto* parameter : noteNumberParameters)
        if (secondByte == parameter->load())
            return true;

    return false;
}

void Sequencer::handleTriggerMessage (const juce::MidiMessage& message)
{
    keyboardState.processNextMidiEvent (message);

    // The list is rebuilt from the keys now held, so several triggers can be active together, and
    // releasing the last one leaves it empty.
    activeModules.clear();

    for (size_t i = 0; i < noteNumberParameters.size(); ++i)
    {
        const auto note = std::trunc (noteNumberParameters[i]->load());

        if (note >= 0.0f && note <= 127.0f && keyboardState.isNoteOnForChannels (127, (int) note))
            activeModules.push_back (modules[i].get());
    }
}

//==============================================================================
void Sequencer::routeNoteOff (juce::MidiMessage message)
{
    // The entry is left in place after a note-off; the next note-on for this key uses it to find a
    // voice that may still be sounding.
    if (auto* entry = findModuleEntry (message))
        if (auto* module = *entry)
            module->addMessage (message);
}

void Sequencer::routeNoteOn (juce::MidiMessage message)
{
    const auto mode = modeParameter->load();

    // Modes 1 and 4 share one path. A mode value outside 1 to 4 drops the note.
    if (mode == 1.0f || mode == 4.0f)
        noteOnModeRandomSelection (message);
    else if (mode == 2.0f)
        noteOnModeRoundRobin (message);
    else if (mode == 3.0f)
        noteOnModeRandomHold (message);
}

Sequencer::ModuleList Sequencer::eligibleModules()
{
    ModuleList result;

    for (auto* module : activeModules)
        if (isEligible (*module))
            result.push_back (module);

    // Without a usable trigger choice, every eligible module becomes a candidate. This also covers
    // a held trigger whose module is not loaded or is switched off.
    if (result.empty())
        for (auto& module : modules)
            if (isEligible (*module))
                result.push_back (module.get());

    return result;
}

SequencerModule* Sequencer::drawModule (const ModuleList& candidates)
{
    // One value is drawn even when there is nothing to choose from.
    const auto r = distribution (generator);

    if (candidates.empty())
        return nullptr;

    const auto last = (int) candidates.size() - 1;
    // With three candidates last is 2, so a draw of 0.2 gives 0.4 and index 0, while 0.3 gives 0.6
    // and index 1. Rounding gives the first and last candidates half the span of a middle one.
    const auto index = juce::jlimit (0, last, (int) std::round ((float) last * r));
    return candidates[(size_t) index];
}

void Sequencer::sendToModule (SequencerModule& module, const juce::MidiMessage& message)
{
    module.addMessage (message);

    if (auto* entry = findModuleEntry (message))
        *entry = &module;
}

void Sequencer::noteOnModeRandomSelection (juce::MidiMessage message)
{
    // Has to come before the new choice is stored, because sendToModule overwrites the entry
    // through which the old voice is found.
    forceNoteOff (message);

    if (auto* module = drawModule (eligibleModules()))
        sendToModule (*module, message);
}

void Sequencer::noteOnModeRoundRobin (juce::MidiMessage message)
{
    forceNoteOff (message);
    const auto candidates = eligibleModules();

    if (candidates.empty())
        return;

    // The index counts positions in the candidate list, not module numbers, and that list can
    // shrink between notes. After three candidates have been served it stands at 3 and restarts at
    // 0.
    if (roundRobinIndex < 0 || roundRobinIndex >= (int) candidates.size())
        roundRobinIndex = 0;

    sendToModule (*candidates[(size_t) roundRobinIndex], message);
    ++roundRobinIndex;
}

void Sequencer::noteOnModeRandomHold (juce::MidiMessage message)
{
    // At 48000 Hz the hold lasts 96000 samples, and each held note restarts it, so notes less than
    // two seconds apart stay on one module. Eligibility is tested again because the module may
    // have been cleared or switched off since. A change of trigger notes does not end the hold.
    if (2.0 * sampleRate > samplesSinceNoteOn && lastChosenModule != nullptr && isEligible (*lastChosenModule))
    {
        forceNoteOff (message);
        sendToModule (*lastChosenModule, message);
        samplesSinceNoteOn = 0;
        return;
    }

    samplesSinceNoteOn = 0;
    forceNoteOff (message);

    if (auto* module = drawModule (eligibleModules()))
    {
        sendToModule (*module, message);
        lastChosenModule = module;
    }
}

void Sequencer::forceNoteOff (juce::MidiMessage message)
{
    auto* entry = findModuleEntry (message);

    if (entry == nullptr || *entry == nullptr)
        return;

    // A found entry guarantees that the message has a second byte and that it is below 128, so it
    // can be used as an index here.
    if (auto* voice = (*entry)->noteToVoice[(size_t) message.getRawData()[1]])
        voice->stopVoice (0);

    *entry = nullptr;
}

//==============================================================================
void Sequencer::allNotesOff (juce::MidiBuffer& midiMessages, int n)
{
    const auto numSamples = std::max (n, 0);

    for (auto& module : modules)
    {
        for (auto& voice : module->voices)
        {
            voice->blockLength = numSamples;
            voice->flushOldMessages();
            voice->applyMidiMessages (midiMessages);

            // An empty block has no sample to place a note-off on, so none is added then. Channel
            // and key come from the note-on the voice played and must be read before resetState.
            if (voice->active && n > 0)
                midiMessages.addEvent (juce::MidiMessage::noteOff (voice->playedNoteOn.getChannel(),
                                                                   voice->playedNoteOn.getNoteNumber(),
                                                                   (juce::uint8) 0),
                                       0);

            voice->resetState();
        }

        module->releaseAllVoices();
    }

    // Entries are emptied, not erased: findModuleEntry never inserts, so an erased key could no
    // longer remember its module.
    for (auto& entry : noteToModule)
        entry.second = nullptr;

    keyboardState.reset();
    activeModules.clear();
    samplesSinceNoteOn = 0;
    // The timer at 0 would otherwise read as a fresh hold; the null pointer makes the next note in
    // mode 3 draw anew.
    lastChosenModule = nullptr;
}

void Sequencer::replaceModuleState (std::unordered_map<juce::String, float>& settings, int moduleIndex)
{
    if (moduleIndex < 0 || moduleIndex >= (int) modules.size())
        return;

    auto& module = *modules[(size_t) moduleIndex];

    for (auto& rhythm : module.rhythms)
        rhythm->replaceModuleState (settings);

    // A missing type reads as 0 and is treated as a detailed file. Types other than 0 and 1 leave
    // the module as it was.
    const auto type = settings["fileType"];

    if (type == 0.0f)
    {
        module.barOffset.store (settings["barOffset"]);
        // Set after the other stores, so a module loaded for the first time becomes eligible only
        // once its settings are in place.
        module.moduleLoaded.store (true);
    }
    else if (type == 1.0f)
    {
        // A grid file describes rhythms 0 to 4 only. Rhythms past those, left switched on
        // by a detailed file loaded before, would still be chained into the cycle and
        // stretch the one-bar grid with silent bars; a grid file defines the whole module.
        for (auto& rhythm : module.rhythms)
            if (rhythm->rhythmIndex > lastGridRhythm)
                rhythm->rhythmOnOff.store (0.0f);

        // Grid rhythms add no length in layOutCycle, so an offset of 1 passed to it comes back as
        // a cycle of one bar.
        module.barOffset.store (1.0f);
        module.moduleLoaded.store (true);
    }
}

void Sequencer::clearModuleState (int moduleIndex)
{
    if (moduleIndex < 0 || moduleIndex >= (int) modules.size())
        return;

    auto& module = *modules[(size_t) moduleIndex];

    // Unloaded first, so that no note is routed to the module while it is emptied.
    module.moduleLoaded.store (false);
    module.barOffset.store (0.0f);

    for (auto& rhythm : module.rhythms)
    {
        for (auto* field : { &rhythm->rhythmOnOff, &rhythm->numberOfBeats, &rhythm->numberOfBars, &rhythm->selectionOfBeats, &rhythm->fileType, &rhythm->rhythmStartInBars })
            field->store (0.0f);

        for (auto& beat : rhythm->beats)
            for (auto* field : { &beat->beatOnOff, &beat->velocity, &beat->noteLength, &beat->semitone, &beat->octave, &beat->sustain })
                field->store (0.0f);
    }
}

void Sequencer::advanceNoteOnTimer (int n)
{
    const auto numSamples = std::max (n, 0);
    // Comparing with the remaining room avoids an overflowing sum: with 100 counts left, a block
    // of 512 sets the maximum.
    const auto headroom = std::numeric_limits<int>::max() - samplesSinceNoteOn;
    samplesSinceNoteOn = numSamples > headroom ? std::numeric_limits<int>::max() : samplesSinceNoteOn + numSamples;
}
} // namespace kandrel::reference
