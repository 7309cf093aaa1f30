#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace kandrel::test
{
/** A play head whose answer the test sets before each block; nullopt means "no position". */
class FakePlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! position.has_value())
            return {};
        return *position;
    }

    std::optional<PositionInfo> position;
};

} // namespace kandrel::test
