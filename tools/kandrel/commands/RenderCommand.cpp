/*
 * Turns a MIDI file or a JSON scenario into blocks for the hosted plug-in and writes out what the
 * plug-in sends back. Both forms follow one order: check the options, load the plug-in, build a
 * project state, hand that state over, then prepare a session and play. The simple form works out
 * its blocks from the file's tempo map and decides itself when to stop, while the script form
 * plays the listed steps as they are. Input and output are both kept as messages timed in seconds,
 * so the MIDI file, the picture and the summary share one timeline.
 */
#include "commands/RenderCommand.h"

#include "authoring/MidiFileCheck.h"
#include "authoring/RenderTail.h"
#include "authoring/SoundingPitches.h"
#include "commands/CommandLine.h"
#include "engine/EngineConstants.h"
#include "pictures/PianoRoll.h"
#include "plugin/ParameterIds.h"
#include "render/ProjectState.h"
#include "render/RenderSession.h"
#include "render/Scenario.h"

#include <iostream>
#include <set>

const char* const RenderCommand::syntax = "render (--module I=FILE ... IN.mid | --script SCENARIO.json) [-o OUT.mid] [--events EVENTS.jsonl] [--piano-roll OUT.png]";
const char* const RenderCommand::description = "Plays MIDI through the plug-in over VST3 or LV2 and writes the notes it generates.";
const char* const RenderCommand::help =
    "Loads Kandrel.vst3 (or Kandrel.lv2) as a host does, restores a project state made from the given module\n"
    "files and settings, plays the input through it block by block and collects its MIDI.\n"
    "\n"
    "Simple form: kandrel render --module 0=FILE [--module 1=FILE ...] IN.mid -o OUT.mid\n"
    "  --module I=FILE     load a module file (.kandrelk or .kandrelm) into module I (0-3);\n"
    "                      a module given a file is switched on\n"
    "  --off I             leave module I switched off\n"
    "  --trigger I=NOTE    trigger note of module I (1-127)\n"
    "  --release I=SECONDS release time of module I (0-10)\n"
    "  --mode M            note routing mode 1-4 (1 random, 2 in turn, 3 random but staying\n"
    "                      with the module while notes follow closely, 4 random)\n"
    "  --rate HZ           sample rate (default 48000)\n"
    "  --block N           block size in samples (default 512)\n"
    "  --tail-bars N       at most this many bars after the last input event (default 8)\n"
    "  The transport plays from 0 with the input file's tempo map (120 bpm 4/4 without one)\n"
    "  and goes on after the last input event until every voice has fallen silent (at most\n"
    "  --tail-bars), then stops, so that the plug-in sends its final note-offs. OUT.mid has\n"
    "  the input's resolution and tempo map.\n"
    "\n"
    "Script form: kandrel render --script SCENARIO.json\n"
    "  Plays exactly the host blocks the scenario lists, each with its own play-head\n"
    "  position and input events; see tools/kandrel/README.md for the format. Fields\n"
    "  left out keep the plug-in's defaults (a module is only switched on with \"on\": true).\n"
    "  OUT.mid then places the events on a 120 bpm timeline of the samples played.\n"
    "\n"
    "Both forms:\n"
    "  -o, --output FILE   write the generated MIDI as a standard MIDI file\n"
    "  --events FILE       write every output event as a JSON line\n"
    "                      {\"block\": 3, \"offset\": 100, \"bytes\": \"80 3c 00\"}\n"
    "  --piano-roll FILE   draw input and output notes into a PNG picture\n"
    "  --plugin PATH       the bundle to load\n"
    "\n"
    "Exit status: 0 done, 1 unreadable input or plug-in, 2 bad usage or malformed scenario.\n";

namespace
{
constexpr int numModules = EngineConstants::numModules;

using TimedMessages = std::vector<std::pair<double, juce::MidiMessage>>;

// A default-constructed File means that this output was not asked for, and writeOutputs skips it.
struct Outputs
{
    juce::File midi, events, pianoRoll;
};

// A failure counts as unreadable input here, while setParameter below reports one as bad usage.
// Callers carry on without checking a result, so both rely on the error call to end the command.
void loadModule (ProjectState& state, int index, const juce::File& file)
{
    const auto result = state.loadModule (index, file);

    if (result.failed())
        CommandLine::inputError (result.getErrorMessage());
}

void setParameter (ProjectState& state, const juce::String& id, float value)
{
    const auto result = state.setParameter (id, value);

    if (result.failed())
        CommandLine::usageError (result.getErrorMessage());
}

// Writes two tracks, the tempo map's meta events first and the notes second, using the map's own
// resolution so that ticks and tempo agree.
void writeMidiFile (const TimedMessages& events, const TempoMap& tempoMap, const juce::File& file)
{
    juce::MidiMessageSequence track;

    for (const auto& [seconds, message] : events)
    {
        auto copy = message;
        // MIDI files store whole ticks, so the converted time is rounded. At 120 bpm and 960 ticks
        // per quarter note, 0.5 s becomes tick 960.
        copy.setTimeStamp (std::round (tempoMap.secondsToTick (seconds)));
        track.addEvent (copy);
    }

    // Links each note-on to its note-off. JUCE also inserts a note-off where the same channel and
    // pitch starts again before it was ended, so the file can hold more events than were
    // collected.
    track.updateMatchedPairs();

    juce::MidiFile midiFile;
    midiFile.setTicksPerQuarterNote (tempoMap.getTicksPerQuarterNote());
    midiFile.addTrack (tempoMap.toMetaTrack());
    midiFile.addTrack (track);

    file.getParentDirectory().createDirectory();
    // FileOutputStream opens an existing file at its end, so without this the new data would be
    // appended to the old.
    file.deleteFile();
    juce::FileOutputStream stream (file);

    if (! stream.openedOk() || ! midiFile.writeTo (stream))
        CommandLine::inputError ("cannot write " + file.getFullPathName());
}

// Each output is independent of the others and written in turn; a failure in one leaves those
// before it on disk. endSeconds is where the picture ends notes that are still sounding.
void writeOutputs (const RenderSession& session, const TimedMessages& input, const TempoMap& tempoMap, const Outputs& outputs, double endSeconds)
{
    TimedMessages output;

    for (const auto& event : session.getEvents())
        output.emplace_back (event.seconds, event.message);

    if (outputs.midi != juce::File())
    {
        writeMidiFile (output, tempoMap, outputs.midi);
        std::cout << "wrote " << outputs.midi.getFullPathName() << "\n";
    }

    if (outputs.events != juce::File())
    {
        juce::String lines;

        for (const auto& event : session.getEvents())
            lines << RenderSession::toJsonLine (event) << "\n";

        outputs.events.getParentDirectory().createDirectory();

        // The explicit line ending keeps the file the same on every platform.
        if (! outputs.events.replaceWithText (lines, false, false, "\n"))
            CommandLine::inputError ("cannot write " + outputs.events.getFullPathName());

        std::cout << "wrote " << outputs.events.getFullPathName() << "\n";
    }

    if (outputs.pianoRoll != juce::File())
    {
        const auto image = PianoRoll::draw (PianoRoll::pairNotes (input, endSeconds),
                                            PianoRoll::pairNotes (output, endSeconds),
                                            tempoMap,
                                            endSeconds);
        const auto result = PianoRoll::writePng (image, outputs.pianoRoll);

        if (result.failed())
            CommandLine::inputError (result.getErrorMessage());

        std::cout << "wrote " << outputs.pianoRoll.getFullPathName() << "\n";
    }
}

int countNoteOns (const TimedMessages& events)
{
    // isNoteOn is false for a note-on with velocity 0, which MIDI uses as a note-off, so such
    // messages are not counted as notes.
    return (int) std::count_if (events.begin(), events.end(), [] (const auto& e)
                                { return e.second.isNoteOn(); });
}

void printSummary (const juce::String& what, const TimedMessages& input, const RenderSession& session, const TempoMap& tempoMap)
{
    TimedMessages output;

    for (const auto& event : session.getEvents())
        output.emplace_back (event.seconds, event.message);

    // Counts bars from 0, using the bar length in force at that tick. In 4/4 at 120 bpm and 960
    // ticks per quarter note, 3 s is tick 5760, and 5760 / 3840 prints as 1.5.
    const auto bars = [&] (double seconds)
    {
        const auto tick = tempoMap.secondsToTick (seconds);
        return juce::String (tick / tempoMap.getBarLengthInTicks (tick), 1);
    };

    // The last element is also the latest one because both callers add the input in playing order.
    const auto lastIn = input.empty() ? 0.0 : input.back().first;
    const auto lastOut = output.empty() ? 0.0 : output.back().first;

    std::cout << what << "\n"
              << "  in:  " << countNoteOns (input) << " notes, " << input.size() << " events, last at bar " << bars (lastIn)
              << " (" << juce::String (lastIn, 2) << " s)\n"
              << "  out: " << countNoteOns (output) << " notes, " << output.size() << " events, last at bar " << bars (lastOut)
              << " (" << juce::String (lastOut, 2) << " s), " << session.getNumBlocksPlayed() << " blocks\n";
}

//==============================================================================
Outputs readOutputs (const CommandLine& options)
{
    Outputs outputs;

    if (options.has ("-o"))
        outputs.midi = CommandLine::resolve (options.get ("-o"));

    if (options.has ("--events"))
        outputs.events = CommandLine::resolve (options.get ("--events"));

    if (options.has ("--piano-roll"))
        outputs.pianoRoll = CommandLine::resolve (options.get ("--piano-roll"));

    return outputs;
}

// Plays a scenario. It is parsed completely before the plug-in is loaded, so a malformed one is
// reported without starting the host.
void runScript (const CommandLine& options)
{
    // Refused rather than ignored, since otherwise a setting given on the command line would seem
    // to apply while the scenario's own value was used.
    for (const auto* simpleOnly : { "--module", "--off", "--trigger", "--release", "--mode", "--rate", "--block", "--tail-bars" })
        if (options.has (simpleOnly))
            CommandLine::usageError (juce::String (simpleOnly) + " belongs to the simple form; a scenario sets this itself");

    if (! options.getPositionals().isEmpty())
        CommandLine::usageError ("the script form takes no MIDI file (\"" + options.getPositionals()[0] + "\")");

    const auto scriptFile = CommandLine::resolve (options.get ("--script"));

    if (! scriptFile.existsAsFile())
        CommandLine::inputError (scriptFile.getFullPathName() + ": no such file");

    Scenario scenario;
    const auto parsed = Scenario::parse (scriptFile, scenario);

    if (parsed.failed())
        CommandLine::usageError (scriptFile.getFileName() + ": " + parsed.getErrorMessage());

    const auto outputs = readOutputs (options);
    auto host = options.loadPlugin();
    auto state = CommandLine::startState (*host);

    // The position in the list is the module's index; an empty entry leaves that module as the
    // start state has it.
    for (size_t i = 0; i < scenario.modules.size(); ++i)
    {
        const auto& module = scenario.modules[i];

        if (! module.has_value())
            continue;

        const auto index = (int) i;

        // Unlike the simple form, giving a file does not set the on/off parameter here; only an
        // explicit value in the scenario does. The settings below follow the load, so they are
        // applied to the state that already has the file.
        if (module->file != juce::File())
            loadModule (*state, (int) i, module->file);

        if (module->on.has_value())
            setParameter (*state, ParameterIds::moduleOnOff (index), *module->on ? 1.0f : 0.0f);

        if (module->triggerNote.has_value())
            setParameter (*state, ParameterIds::moduleNoteNumber (index), *module->triggerNote);

        if (module->release.has_value())
            setParameter (*state, ParameterIds::moduleRelease (index), *module->release);
    }

    if (scenario.mode.has_value())
        setParameter (*state, ParameterIds::modeSelect, *scenario.mode);

    // Set after the named fields, so if both address the same parameter, this value is the later
    // one.
    for (const auto& [id, value] : scenario.parameters)
        setParameter (*state, id, value);

    // The plug-in gets the finished state in one piece, before the session is prepared and the
    // first block is played. Changes made to the state object after this would not be part of what
    // was handed over.
    host->setComponentState (state->toBlock());

    RenderSession session (*host);
    session.prepare (scenario.sampleRate, scenario.maximumBlockSize);
    TimedMessages input;

    for (const auto& step : scenario.steps)
    {
        // Such a step plays no block. It prepares the same session again, so later blocks run with
        // the new rate and size while the collected input carries on.
        if (step.isPrepare)
        {
            session.prepare (step.sampleRate, step.maximumBlockSize);
            continue;
        }

        // Must run before play, while getSecondsPlayed still gives the start of this block. The
        // rate is asked of the host because a prepare step may have changed it. At 48000 Hz,
        // offset 4800 in a block starting at 2 s gives 2.1 s.
        for (const auto metadata : step.block.events)
            input.emplace_back (session.getSecondsPlayed() + metadata.samplePosition / host->getSampleRate(), metadata.getMessage());

        session.play (step.block);
    }

    // The blocks may carry any play-head position, even jumping ones, so the output is laid out by
    // time played instead, at 960 ticks per quarter note.
    const TempoMap timeline (960);
    writeOutputs (session, input, timeline, outputs, session.getSecondsPlayed());
    printSummary ("rendered " + scriptFile.getFileName() + " through Kandrel", input, session, timeline);
}

//==============================================================================
struct InputEvent
{
    // Counted from the start of the transport, not from the start of a block.
    juce::int64 sample;
    juce::MidiMessage message;
};

// Plays one MIDI file from position 0 in equal blocks until the tail rule ends it, then plays one
// more block with the transport stopped.
void runSimple (const CommandLine& options)
{
    if (options.getPositionals().size() != 1)
        CommandLine::usageError (options.getPositionals().isEmpty() ? "render needs an input MIDI file (or --script)"
                                                                    : "render takes one input MIDI file");

    if (! options.has ("--module"))
        CommandLine::usageError ("render needs at least one --module I=FILE");

    const auto sampleRate = options.getNumber ("--rate", 48000.0, 1000.0, 768000.0);
    const auto blockSize = options.getInteger ("--block", 512, 1, 1 << 16);
    const auto tailBars = options.getNumber ("--tail-bars", RenderTail::defaultTailBars, 0.0, 1000.0);
    const auto outputs = readOutputs (options);

    const auto moduleFiles = options.getModuleFiles();

    // Used twice, for the on/off parameter and for the summary. An index without a matching
    // --module has no effect, since only modules given a file are looked up here.
    std::set<int> off;

    for (const auto& entry : options.getAll ("--off"))
        off.insert ((int) CommandLine::parseNumber (entry, "--off", 0, numModules - 1));

    // Every option is checked before anything is read.
    std::vector<std::pair<juce::String, float>> settings;

    // Parsed into parameter ids and values now, but applied only once the state exists and the
    // module files are in it.
    for (const auto& entry : options.getAll ("--trigger"))
    {
        const auto [index, value] = CommandLine::splitIndexed (entry, "--trigger");
        settings.emplace_back (ParameterIds::moduleNoteNumber (index), (float) CommandLine::parseNumber (value, "--trigger", 1, 127));
    }

    for (const auto& entry : options.getAll ("--release"))
    {
        const auto [index, value] = CommandLine::splitIndexed (entry, "--release");
        settings.emplace_back (ParameterIds::moduleRelease (index), (float) CommandLine::parseNumber (value, "--release", 0, 10));
    }

    if (options.has ("--mode"))
        settings.emplace_back (ParameterIds::modeSelect, (float) options.getInteger ("--mode", (int) RoutingMode::random, (int) RoutingMode::lowest, (int) RoutingMode::highest));

    const auto inputFile = CommandLine::resolve (options.getPositionals()[0]);
    juce::MidiFile midiFile;

    if (const auto read = MidiFileCheck::read (inputFile, midiFile); read.failed())
        CommandLine::inputError (inputFile.getFullPathName() + ": " + read.getErrorMessage());

    // A positive time format is ticks per quarter note; a negative one means SMPTE frames, which
    // have no beats to place on a tempo map.
    if (midiFile.getTimeFormat() <= 0)
        CommandLine::inputError (inputFile.getFullPathName() + ": timed in SMPTE frames; only files timed in beats can follow a host tempo");

    const auto tempoMap = TempoMap::fromMidiFile (midiFile);

    auto host = options.loadPlugin();
    auto state = CommandLine::startState (*host);

    for (const auto& [index, file] : moduleFiles)
    {
        loadModule (*state, index, file);
        setParameter (*state, ParameterIds::moduleOnOff (index), off.count (index) > 0 ? 0.0f : 1.0f);
    }

    // Comes after the files are loaded, so trigger, release and mode from the command line are the
    // last values set.
    for (const auto& [id, value] : settings)
        setParameter (*state, id, value);

    // The input as a host would play it: every track's channel messages on one timeline.
    std::vector<InputEvent> events;
    TimedMessages input;
    // Both are tracked through the whole input and show what is still held after its last event.
    int heldKeys = 0;
    bool pedalDown = false;

    for (int t = 0; t < midiFile.getNumTracks(); ++t)
    {
        for (const auto* holder : *midiFile.getTrack (t))
        {
            const auto& message = holder->message;

            // Tempo and time signature are already in the tempo map, and the other meta events are
            // not meant for a plug-in. Everything else is passed on.
            if (message.isMetaEvent())
                continue;

            // Ticks go through seconds to the nearest sample. At 120 bpm, 960 ticks per quarter
            // note and 48000 Hz, tick 480 is 0.25 s, or sample 12000.
            const auto seconds = tempoMap.tickToSeconds (message.getTimeStamp());
            events.push_back ({ (juce::int64) std::llround (seconds * sampleRate), message });
        }
    }

    // The tracks were appended one after another, so they need merging by time. The sort must be
    // stable: a note-off written before a note-on at the same sample has to stay before it.
    std::stable_sort (events.begin(), events.end(), [] (const InputEvent& a, const InputEvent& b)
                      { return a.sample < b.sample; });

    for (const auto& event : events)
    {
        // Derived from the rounded sample, so the picture and the summary show the time at which
        // the event is really played.
        input.emplace_back (event.sample / sampleRate, event.message);
        // One count for all channels and pitches. A velocity-0 note-on counts as a note-off, and
        // surplus note-offs can take it below zero, which is why the test further down is <= 0.
        heldKeys += event.message.isNoteOn() ? 1 : (event.message.isNoteOff() ? -1 : 0);

        if (event.message.isSustainPedalOn())
            pedalDown = true;
        else if (event.message.isSustainPedalOff())
            pedalDown = false;
    }

    // Read back from the state, so release times not given as options count too. Modules that are
    // switched off are included.
    float longestRelease = 0.0f;

    for (int i = 0; i < numModules; ++i)
        longestRelease = juce::jmax (longestRelease, state->getParameter (ParameterIds::moduleRelease (i), 0.0f));

    host->setComponentState (state->toBlock());

    RenderSession session (*host);
    session.prepare (sampleRate, blockSize);

    // The tail is measured from the last input event, or from sample 0 when the file has none.
    const RenderTail tail (tempoMap, events.empty() ? (juce::int64) 0 : events.back().sample, sampleRate, blockSize, longestRelease, tailBars);
    // Keys still down or the pedal still held keep voices playing; only the tail limit ends them.
    const auto canEndEarly = heldKeys <= 0 && ! pedalDown;

    // Describes the transport at the block's first sample, so a tempo or signature change inside a
    // block shows up in the next one. The position is in quarter notes: tick 1440 at 960 per
    // quarter note gives 1.5.
    const auto blockAt = [&] (juce::int64 start, bool playing)
    {
        RenderSession::Block block;
        const auto tick = tempoMap.secondsToTick (start / sampleRate);
        const auto signature = tempoMap.getTimeSignatureAtTick (tick);
        block.numSamples = blockSize;
        block.transport.bpm = tempoMap.getBpmAtTick (tick);
        block.transport.timeSigNumerator = signature.numerator;
        block.transport.timeSigDenominator = signature.denominator;
        block.transport.ppqPosition = tick / tempoMap.getTicksPerQuarterNote();
        block.transport.playing = playing;
        block.transport.timeInSamples = start;
        return block;
    };

    juce::int64 start = 0;
    size_t next = 0;
    SoundingPitches sounding;

    for (;;)
    {
        auto block = blockAt (start, true);

        // Takes the events before the block's end and makes their positions relative to its start.
        // With 512-sample blocks, sample 600 falls in the block at 512 with offset 88, while
        // sample 1024 waits for the next block. Sorted input keeps the offsets from being
        // negative.
        for (; next < events.size() && events[next].sample < start + blockSize; ++next)
            block.events.addEvent (events[next].message, (int) (events[next].sample - start));

        // Bound before play is called and read after it, so it has to refer to the session's
        // growing list, not to a copy.
        const auto& played = session.getEvents();

        // play returns the index of the first event this block added, so each output event is
        // followed once.
        for (auto i = session.play (block); i < played.size(); ++i)
            sounding.follow (played[i].message);

        start += blockSize;

        // The end is not considered while input remains, even if nothing is sounding during a long
        // rest.
        if (next < events.size())
            continue;

        // start is already the end of the block just played, so the tail is judged by what has
        // been heard so far.
        if (tail.endsAt (start, sounding.count(), canEndEarly))
            break;
    }

    // The transport stops: the plug-in sends a note-off for everything still sounding.
    session.play (blockAt (start, false));

    // The end time is taken after the stopping block, so it covers the final note-offs.
    writeOutputs (session, input, tempoMap, outputs, session.getSecondsPlayed());

    juce::StringArray loaded;

    for (const auto& [index, file] : moduleFiles)
        loaded.add (juce::String (index) + " " + file.getFileName() + (off.count (index) > 0 ? " (off)" : ""));

    printSummary ("rendered " + inputFile.getFileName() + " through Kandrel (modules " + loaded.joinIntoString (", ")
                      + "; mode " + juce::String (state->getParameter (ParameterIds::modeSelect, EngineParameters::defaultMode)) + ")",
                  input,
                  session,
                  tempoMap);
}
} // namespace

void RenderCommand::run (const juce::ArgumentList& args)
{
    // The flag beside each name marks an option that takes a value. An option with two spellings
    // is looked up by the first, as in has ("-o").
    const CommandLine options (args,
                               { { "--module", true },
                                 { "--off", true },
                                 { "--trigger", true },
                                 { "--release", true },
                                 { "--mode", true },
                                 { "--rate", true },
                                 { "--block", true },
                                 { "--tail-bars", true },
                                 { "--script", true },
                                 { "-o|--output", true },
                                 { "--events", true },
                                 { "--piano-roll", true },
                                 { "--plugin", true } });

    if (options.has ("--script"))
        runScript (options);
    else
        runSimple (options);
}
