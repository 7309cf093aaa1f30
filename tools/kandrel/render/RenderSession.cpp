#include "render/RenderSession.h"

RenderSession::RenderSession (PluginHost& hostToUse)
    : host (hostToUse)
{
}

void RenderSession::prepare (double sampleRate, int maximumBlockSize)
{
    host.prepare (sampleRate, maximumBlockSize);
}

size_t RenderSession::play (const Block& block)
{
    if (block.hasPosition)
        host.getPlayHead().setTransport (block.transport);
    else
        host.getPlayHead().setNoPosition();

    host.processBlock (block.numSamples, block.events, output, block.bypassed);

    const auto first = events.size();
    const auto sampleRate = host.getSampleRate();

    for (const auto metadata : output)
    {
        const auto message = metadata.getMessage();
        events.push_back ({ blocksPlayed, metadata.samplePosition, secondsPlayed + metadata.samplePosition / sampleRate, message });
    }

    ++blocksPlayed;
    secondsPlayed += juce::jmax (0, block.numSamples) / sampleRate;
    return first;
}

juce::String RenderSession::toJsonLine (const Event& event)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("block", event.block);
    object->setProperty ("offset", event.offset);
    object->setProperty ("bytes", juce::String::toHexString (event.message.getRawData(), event.message.getRawDataSize()));
    return juce::JSON::toString (juce::var (object), true);
}
