#include "engine/Sequencer.h"

#include "engine/MidiBytes.h"
#include "engine/RoutingMode.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <limits>

Sequencer::Sequencer (const EngineParameters& parameters)
    : modeParameter (parameters.mode)
    , workRoom (new WorkRoom[(size_t) workRoomSize])
{
    jassert (modeParameter != nullptr);
    static_assert (workRoomForDueEntries * 4 >= MidiController::defaultPoolCapacity);

    auto* dueRoom = &workRoom[(size_t) workRoomForHits].dueEntries[0];

    for (int i = 0; i < numModules; ++i)
    {
        modules.push_back (std::make_unique<SequencerModule> (i,
                                                              parameters.moduleOnOff[(size_t) i],
                                                              parameters.moduleRelease[(size_t) i],
                                                              queueStore,
                                                              &workRoom[(size_t) (i * SequencerModule::maxBeatHits)].hit,
                                                              dueRoom));
        noteNumberParameters.push_back (parameters.moduleNoteNumber[(size_t) i]);
        jassert (noteNumberParameters.back() != nullptr);
    }

    blockEvents.setCapacity (maxEventsMadePerBlock, &workRoom[0].event, workRoomSize);

    // Every key a message can carry exists from the start, so routing never inserts.
    noteToModule.reserve (128);
    noteToModule[0] = nullptr;

    for (int note = 1; note < 128; ++note)
        noteToModule[note] = modules.front().get();
}

//==============================================================================
void Sequencer::prepare (double rate)
{
    for (auto& module : modules)
        module->prepare (rate);

    sampleRate = rate;
    samplesSinceNoteOn = 0;
}

MessageKind Sequencer::classify (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    const auto size = message.getRawDataSize();

    if (size < 2)
        return MessageKind::ignored;

    const auto status = data[0] & 0xf0;

    // A pedal message without its value is nobody's.
    if (status == 0xb0 && data[1] == 64)
        return size >= 3 ? MessageKind::sustainPedal : MessageKind::ignored;

    if (isTriggerMessage (message))
        return MessageKind::trigger;

    if (MidiBytes::isNoteOff (data, size))
        return MessageKind::noteOff;

    return MidiBytes::isNoteOn (data, size) ? MessageKind::noteOn : MessageKind::ignored;
}

void Sequencer::handleMessage (const juce::MidiMessage& message, MessageKind kind)
{
    switch (kind)
    {
        case MessageKind::sustainPedal:
            for (auto& module : modules)
                module->handlePedal (message.getRawData()[2], message.getTimeStamp());
            break;

        case MessageKind::trigger:
            handleTriggerMessage (message);
            break;

        case MessageKind::noteOff:
            routeNoteOff (message);
            break;

        case MessageKind::noteOn:
            routeNoteOn (message);
            break;

        case MessageKind::ignored:
            break;
    }
}

void Sequencer::renderBlock (juce::MidiBuffer& midiMessages, const juce::AudioPlayHead::CurrentPositionInfo& position, int n)
{
    // The kept events and what the buffer holds already count as added first, as they
    // would have been.
    const auto tookHeldEvents = takeShortEvents (midiMessages, blockEvents);

    for (auto& module : modules)
        module->beginBlock (position, n);

    const auto limit = noteOnLimit (blockEvents.size() + (tookHeldEvents ? 0 : midiMessages.getNumEvents()), n);
    limitedLastBlock = limit != std::numeric_limits<int>::max();

    for (auto& module : modules)
        module->finishBlock (blockEvents, n, limit);

    // Only when the owed note-offs alone are more than a host takes (no note starts then).
    if (blockEvents.size() > maxEventsPerBlock)
        keepFirstNoteOffs (blockEvents);

    blockEvents.addTo (midiMessages, maxEventsPerBlock);
    blockEvents.clear();
    advanceNoteOnTimer (std::max (n, 0));
}

void Sequencer::sendKeptEvents (juce::MidiBuffer& buffer)
{
    blockEvents.addTo (buffer, maxEventsPerBlock);
    blockEvents.clear();
}

void Sequencer::sendKeptEvents (const juce::MidiBuffer& held, juce::MidiBuffer& destination, int roomBytes)
{
    blockEvents.addTo (held, destination, maxEventsPerBlock, roomBytes);
    blockEvents.clear();
}

bool Sequencer::takeShortEvents (juce::MidiBuffer& source, BlockEvents& destination)
{
    for (const auto metadata : source)
        if (metadata.numBytes > 3)
            return false;

    for (const auto metadata : source)
        destination.add (metadata.data, metadata.numBytes, metadata.samplePosition);

    source.clear();
    return true;
}

int Sequencer::countOwedNoteOffs() const noexcept
{
    int count = 0;

    for (auto& module : modules)
        count += module->countOwedNoteOffs();

    return count;
}

int Sequencer::noteOnLimit (int eventsSoFar, int n)
{
    constexpr auto noLimit = std::numeric_limits<int>::max();
    auto owed = eventsSoFar;
    int beats = 0;

    for (auto& module : modules)
    {
        owed += module->countOwedNoteOffs();
        beats += module->countFoundBeats();
    }

    // Counted generously: every owed note-off may fall due, and every beat may bring its
    // own note-off into the block. Almost every block fits by this count alone.
    if (owed + 2 * beats <= maxEventsPerBlock || n <= 0)
        return noLimit;

    // A closer count: only the waiting note-offs that the block's windows cover.
    owed = eventsSoFar;

    for (auto& module : modules)
        owed += module->countNoteOffsThisBlockMaySend();

    if (owed + 2 * beats <= maxEventsPerBlock)
        return noLimit;

    // A host drops whatever passes its limit, note-offs included, which leaves notes
    // hanging. So the latest note-ons of the block stay unplayed instead.
    std::array<int, 256> buckets {};

    for (auto& module : modules)
        module->countBeatsByOffset (buckets, n);

    auto room = maxEventsPerBlock - owed;

    for (size_t b = 0; b < buckets.size(); ++b)
    {
        if (2 * buckets[b] > room)
        {
            // The first offset of bucket b: the smallest d with d * buckets / n >= b.
            return (int) (((juce::int64) b * n + (juce::int64) buckets.size() - 1) / (juce::int64) buckets.size());
        }

        room -= 2 * buckets[b];
    }

    return noLimit;
}

void Sequencer::keepFirstNoteOffs (BlockEvents& events)
{
    // Once a note has had its note-off, a further one before the note starts again says
    // nothing new to a host.
    std::bitset<16 * 128> ended;
    events.sortByTime();
    events.keepOnly ([&ended] (const BlockEvents::Event& event)
                     {
                         const auto* data = event.bytes;
                         const auto size = event.size == 3 ? 3 : 0; // note messages only
                         const auto note = (size_t) ((data[0] & 0x0f) * 128 + (data[1] & 0x7f));

                         if (MidiBytes::isNoteOff (data, size))
                         {
                             if (ended[note])
                                 return false;

                             ended[note] = true;
                         }
                         else if (MidiBytes::isNoteOn (data, size))
                         {
                             ended[note] = false;
                         }

                         return true; });
}

SequencerModule** Sequencer::findModuleEntry (const juce::MidiMessage& message)
{
    if (message.getRawDataSize() < 2)
        return nullptr;

    const auto found = noteToModule.find ((int) message.getRawData()[1]);
    return found != noteToModule.end() ? &found->second : nullptr;
}

bool Sequencer::isEligible (const SequencerModule& module) const
{
    return module.isLoaded() && module.isSwitchedOn();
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
    triggerKeys.follow (message);

    // Only channels 1 to 7 narrow the choice; a trigger held on a later one is still kept.
    constexpr int firstSevenChannels = 0x7f;
    activeModules.clear();

    for (size_t i = 0; i < noteNumberParameters.size(); ++i)
    {
        const auto note = std::trunc (noteNumberParameters[i]->load());

        if (note >= 0.0f && note <= 127.0f && triggerKeys.isHeldOnAnyOf (firstSevenChannels, (int) note))
            activeModules.push_back (modules[i].get());
    }
}

//==============================================================================
void Sequencer::routeNoteOff (juce::MidiMessage message)
{
    if (auto* entry = findModuleEntry (message))
        if (auto* module = *entry)
            module->handleNoteOff (message.getRawData()[1], message.getTimeStamp());
}

void Sequencer::routeNoteOn (juce::MidiMessage message)
{
    const auto mode = modeParameter->load();

    if (mode == RoutingMode::random || mode == RoutingMode::alsoRandom)
        noteOnModeRandomSelection (message);
    else if (mode == RoutingMode::inTurn)
        noteOnModeRoundRobin (message);
    else if (mode == RoutingMode::randomHold)
        noteOnModeRandomHold (message);
}

Sequencer::ModuleList Sequencer::eligibleModules()
{
    ModuleList result;

    for (auto* module : activeModules)
        if (isEligible (*module))
            result.push_back (module);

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
    const auto index = juce::jlimit (0, last, (int) std::round ((float) last * r));
    return candidates[(size_t) index];
}

void Sequencer::sendToModule (SequencerModule& module, const juce::MidiMessage& message)
{
    module.handleNoteOn (message);

    if (auto* entry = findModuleEntry (message))
        *entry = &module;
}

void Sequencer::noteOnModeRandomSelection (juce::MidiMessage message)
{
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

    if (roundRobinIndex < 0 || roundRobinIndex >= (int) candidates.size())
        roundRobinIndex = 0;

    sendToModule (*candidates[(size_t) roundRobinIndex], message);
    ++roundRobinIndex;
}

void Sequencer::noteOnModeRandomHold (juce::MidiMessage message)
{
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

    (*entry)->stopNote (message.getRawData()[1]);
    *entry = nullptr;
}

//==============================================================================
void Sequencer::allNotesOff (juce::MidiBuffer& midiMessages, int n)
{
    allNotesOff (n);
    blockEvents.addTo (midiMessages);
    blockEvents.clear();
}

void Sequencer::allNotesOff (int n)
{
    limitedLastBlock = countOwedNoteOffs() > maxEventsPerBlock;
    blockEvents.clear();

    // More note-offs than a host takes in a block: each note's first is enough, as nothing
    // starts in between. Voices that can tell their notes' first note-offs apart without
    // going through every one send only those, and drop their queues at once: so even a
    // full store of owed note-offs costs little here. The host's own events stay as they
    // are, ahead of ours at each sample, as addEvent would have put them.
    for (auto& module : modules)
        module->allNotesOff (blockEvents, n, limitedLastBlock);

    if (limitedLastBlock)
    {
        keepFirstNoteOffs (blockEvents);
        queueStore.releaseEverything();
    }

    for (auto& entry : noteToModule)
        entry.second = nullptr;

    triggerKeys.clear();
    activeModules.clear();
    samplesSinceNoteOn = 0;
    lastChosenModule = nullptr;
}

void Sequencer::replaceModuleState (int moduleIndex, const ModuleSettings& settings)
{
    if (moduleIndex < 0 || moduleIndex >= (int) modules.size() || settings.kind == ModuleSettings::Kind::none)
        return;

    const std::lock_guard<std::mutex> lock (loadLock);
    modules[(size_t) moduleIndex]->load (settings);
}

void Sequencer::clearModuleState (int moduleIndex)
{
    if (moduleIndex < 0 || moduleIndex >= (int) modules.size())
        return;

    const std::lock_guard<std::mutex> lock (loadLock);
    auto& module = *modules[(size_t) moduleIndex];

    module.unload();
}

void Sequencer::advanceNoteOnTimer (int n)
{
    const auto numSamples = std::max (n, 0);
    const auto headroom = std::numeric_limits<int>::max() - samplesSinceNoteOn;
    samplesSinceNoteOn = numSamples > headroom ? std::numeric_limits<int>::max() : samplesSinceNoteOn + numSamples;
}
