#include "render/Scenario.h"

#include "engine/RoutingMode.h"

namespace
{
// Reading stops at the first fault; the message says where it is.
struct Fault
{
    juce::String message;
};

bool isNumber (const juce::var& v)
{
    return v.isInt() || v.isInt64() || v.isDouble();
}

double readNumber (const juce::var& object, const char* name, const juce::String& path, double fallback, double minimum, double maximum)
{
    const auto* dynamicObject = object.getDynamicObject();

    if (dynamicObject == nullptr || ! dynamicObject->hasProperty (name))
        return fallback;

    const auto& value = dynamicObject->getProperty (name);

    if (! isNumber (value))
        throw Fault { path + name + ": expected a number" };

    const auto number = (double) value;

    if (! (number >= minimum && number <= maximum))
        throw Fault { path + name + ": " + value.toString() + " is outside " + juce::String (minimum) + " to " + juce::String (maximum) };

    return number;
}

int readInteger (const juce::var& object, const char* name, const juce::String& path, int fallback, int minimum, int maximum)
{
    const auto number = readNumber (object, name, path, fallback, minimum, maximum);

    if (number != std::floor (number))
        throw Fault { path + name + ": expected a whole number" };

    return (int) number;
}

bool readBool (const juce::var& object, const char* name, const juce::String& path, bool fallback)
{
    const auto* dynamicObject = object.getDynamicObject();

    if (dynamicObject == nullptr || ! dynamicObject->hasProperty (name))
        return fallback;

    const auto& value = dynamicObject->getProperty (name);

    if (! value.isBool())
        throw Fault { path + name + ": expected true or false" };

    return (bool) value;
}

void checkKeys (const juce::var& object, const juce::String& path, std::initializer_list<const char*> allowed)
{
    for (const auto& property : object.getDynamicObject()->getProperties())
    {
        const auto name = property.name.toString();

        if (std::none_of (allowed.begin(), allowed.end(), [&] (const char* a)
                          { return name == a; }))
            throw Fault { path + name + ": unknown field" };
    }
}

juce::MidiMessage readMessage (const juce::var& text, const juce::String& path)
{
    if (! text.isString())
        throw Fault { path + ": expected the bytes as a hex string such as \"90 3c 64\"" };

    juce::MemoryBlock bytes;
    const auto tokens = juce::StringArray::fromTokens (text.toString(), " ", {});

    for (const auto& token : tokens)
    {
        if (token.length() != 2 || ! token.containsOnly ("0123456789abcdefABCDEF"))
            throw Fault { path + ": \"" + token + "\" is not a hex byte" };

        const auto byte = (juce::uint8) token.getHexValue32();
        bytes.append (&byte, 1);
    }

    const auto* data = static_cast<const juce::uint8*> (bytes.getData());
    const auto size = (int) bytes.getSize();

    if (size == 0 || data[0] < 0x80)
        throw Fault { path + ": a MIDI message starts with a status byte (80 to ff)" };

    const auto isSysEx = data[0] == 0xf0;

    if (isSysEx ? data[size - 1] != 0xf7 : size != juce::MidiMessage::getMessageLengthFromFirstByte (data[0]))
        throw Fault { path + ": wrong number of bytes for status " + tokens[0] };

    for (int i = 1; i < (isSysEx ? size - 1 : size); ++i)
        if (data[i] >= 0x80)
            throw Fault { path + ": data byte " + tokens[i] + " is above 7f" };

    return juce::MidiMessage (data, size);
}

RenderSession::Block readBlock (const juce::var& entry, const juce::String& path, int maximumBlockSize)
{
    checkKeys (entry, path, { "n", "bypass", "bpm", "timeSig", "ppq", "playing", "looping", "loopStart", "loopEnd", "noPosition", "timeInSamples", "events" });

    if (! entry.getDynamicObject()->hasProperty ("n"))
        throw Fault { path + "n: missing (the block's length in samples)" };

    RenderSession::Block block;
    block.numSamples = readInteger (entry, "n", path, 0, 0, maximumBlockSize);
    block.bypassed = readBool (entry, "bypass", path, false);
    block.hasPosition = ! readBool (entry, "noPosition", path, false);

    auto& transport = block.transport;
    transport.bpm = readNumber (entry, "bpm", path, transport.bpm, -1.0e6, 1.0e6);
    transport.ppqPosition = readNumber (entry, "ppq", path, 0.0, -1.0e9, 1.0e9);
    transport.playing = readBool (entry, "playing", path, false);
    transport.looping = readBool (entry, "looping", path, false);
    transport.loopStart = readNumber (entry, "loopStart", path, 0.0, -1.0e9, 1.0e9);
    transport.loopEnd = readNumber (entry, "loopEnd", path, 0.0, -1.0e9, 1.0e9);
    transport.timeInSamples = (juce::int64) readNumber (entry, "timeInSamples", path, 0.0, 0.0, 1.0e15);

    const auto signature = entry["timeSig"];

    if (! signature.isVoid())
    {
        if (! signature.isArray() || signature.size() != 2 || ! isNumber (signature[0]) || ! isNumber (signature[1]))
            throw Fault { path + "timeSig: expected [numerator, denominator]" };

        transport.timeSigNumerator = (int) signature[0];
        transport.timeSigDenominator = (int) signature[1];
    }

    const auto events = entry["events"];

    if (! events.isVoid() && ! events.isArray())
        throw Fault { path + "events: expected a list of [offset, \"hex bytes\"]" };

    for (int i = 0; i < events.size(); ++i)
    {
        const auto eventPath = path + "events[" + juce::String (i) + "]";
        const auto& event = events[i];

        if (! event.isArray() || event.size() != 2 || ! isNumber (event[0]))
            throw Fault { eventPath + ": expected [offset, \"hex bytes\"]" };

        const auto offset = (double) event[0];

        if (offset != std::floor (offset) || offset < 0 || offset >= block.numSamples)
            throw Fault { eventPath + ": offset " + event[0].toString() + " is not a sample of a block of " + juce::String (block.numSamples) };

        block.events.addEvent (readMessage (event[1], eventPath), (int) offset);
    }

    return block;
}

void readModules (const juce::var& modules, const juce::File& folder, Scenario& result)
{
    if (modules.isVoid())
        return;

    if (! modules.isArray() || modules.size() > 4)
        throw Fault { "modules: expected a list of up to four modules (null for none)" };

    for (int i = 0; i < modules.size(); ++i)
    {
        const auto& entry = modules[i];
        const auto path = "modules[" + juce::String (i) + "].";

        if (entry.isVoid())
            continue;

        if (! entry.isObject())
            throw Fault { "modules[" + juce::String (i) + "]: expected an object or null" };

        checkKeys (entry, path, { "file", "on", "triggerNote", "release" });
        Scenario::Module module;

        if (entry.getDynamicObject()->hasProperty ("file"))
        {
            if (! entry["file"].isString())
                throw Fault { path + "file: expected a path" };

            module.file = folder.getChildFile (entry["file"].toString());
        }

        if (entry.getDynamicObject()->hasProperty ("on"))
            module.on = readBool (entry, "on", path, false);

        if (entry.getDynamicObject()->hasProperty ("triggerNote"))
            module.triggerNote = (float) readNumber (entry, "triggerNote", path, 1.0, 1.0, 127.0);

        if (entry.getDynamicObject()->hasProperty ("release"))
            module.release = (float) readNumber (entry, "release", path, 0.0, 0.0, 10.0);

        result.modules[(size_t) i] = module;
    }
}
} // namespace

juce::Result Scenario::parse (const juce::File& file, Scenario& result)
{
    if (! file.existsAsFile())
        return juce::Result::fail (file.getFullPathName() + ": no such file");

    return parse (file.loadFileAsString(), file.getParentDirectory(), result);
}

juce::Result Scenario::parse (const juce::String& json, const juce::File& folder, Scenario& result)
{
    juce::var root;
    const auto parsed = juce::JSON::parse (json, root);

    if (parsed.failed())
        return juce::Result::fail ("not valid JSON: " + parsed.getErrorMessage());

    try
    {
        if (! root.isObject())
            throw Fault { "the scenario must be a JSON object" };

        checkKeys (root, {}, { "sampleRate", "maxBlock", "mode", "modules", "parameters", "blocks" });
        result = {};
        result.sampleRate = readNumber (root, "sampleRate", {}, 48000.0, 1000.0, 768000.0);
        result.maximumBlockSize = readInteger (root, "maxBlock", {}, 512, 1, 1 << 20);

        if (root.getDynamicObject()->hasProperty ("mode"))
            result.mode = (float) readNumber (root, "mode", {}, RoutingMode::random, RoutingMode::lowest, RoutingMode::highest);

        readModules (root["modules"], folder, result);

        const auto parameters = root["parameters"];

        if (! parameters.isVoid())
        {
            if (! parameters.isObject())
                throw Fault { "parameters: expected an object of parameter IDs and values" };

            for (const auto& property : parameters.getDynamicObject()->getProperties())
            {
                if (! isNumber (property.value))
                    throw Fault { "parameters." + property.name.toString() + ": expected a number" };

                result.parameters[property.name.toString()] = (float) (double) property.value;
            }
        }

        const auto blocks = root["blocks"];

        if (! blocks.isArray())
            throw Fault { "blocks: missing (a list of host blocks)" };

        auto maximumBlockSize = result.maximumBlockSize;

        for (int i = 0; i < blocks.size(); ++i)
        {
            const auto& entry = blocks[i];
            const auto path = "blocks[" + juce::String (i) + "].";

            if (! entry.isObject())
                throw Fault { "blocks[" + juce::String (i) + "]: expected an object" };

            Step step;
            const auto prepare = entry["prepare"];

            if (! prepare.isVoid())
            {
                if (! prepare.isObject() || entry.getDynamicObject()->getProperties().size() != 1)
                    throw Fault { path + "prepare: expected {\"sampleRate\": ..., \"maxBlock\": ...} on its own" };

                checkKeys (prepare, path + "prepare.", { "sampleRate", "maxBlock" });
                step.isPrepare = true;
                step.sampleRate = readNumber (prepare, "sampleRate", path + "prepare.", result.sampleRate, 1000.0, 768000.0);
                step.maximumBlockSize = readInteger (prepare, "maxBlock", path + "prepare.", maximumBlockSize, 1, 1 << 20);
                maximumBlockSize = step.maximumBlockSize;
            }
            else
            {
                step.block = readBlock (entry, path, maximumBlockSize);
            }

            result.steps.push_back (std::move (step));
        }
    }
    catch (const Fault& fault)
    {
        return juce::Result::fail (fault.message);
    }

    return juce::Result::ok();
}
