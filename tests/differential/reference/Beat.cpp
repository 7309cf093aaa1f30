#include "differential/reference/Beat.h"

#include <cmath>
#include <cstdint>

namespace kandrel::reference
{
Beat::Beat (int rhythm, int number)
    : rhythmIndex (rhythm)
    , beatNumber (number)
{
}

int Beat::getTemplateNoteNumber() const
{
    const auto sum = (octave.load() * 12.0f + (float) noteNumber) + semitone.load();
    const auto truncated = std::trunc (sum);

    // Values a 64-bit integer cannot hold are multiples of 128 anyway, as is anything
    // that is not a number at all.
    if (! (std::abs (truncated) < 9.0e18f))
        return 0;

    return (int) ((std::int64_t) truncated & 127);
}

void Beat::prepareMessages()
{
    const auto note = getTemplateNoteNumber();
    noteOnMessage.setNoteNumber (note);
    noteOffMessage.setNoteNumber (note);

    // setVelocity limits the byte to 0..127 itself; clamping first only keeps its debug
    // assertion quiet for the out-of-range values a module file may carry.
    const auto level = velocity.load();
    noteOnMessage.setVelocity (level > 1.0f ? 1.0f : (level >= 0.0f ? level : 0.0f));
}
} // namespace kandrel::reference
