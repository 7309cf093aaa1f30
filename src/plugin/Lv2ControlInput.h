#pragma once

#include "plugin/Lv2Transport.h"

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <vector>

//==============================================================================
/** The LV2 control input as the plug-in hears it: the host's events, with the host's
    time:Position objects replaced by one complete position at the start of every block
    once the host has sent any.

    JUCE's LV2 client reads a block's transport only from time:beat, and only in a block
    whose input carries a position; hosts that send bar and beat, or a position only
    when something changes, would leave the plug-in without one. Lv2Transport works out
    the position from what the host did send; this class writes it as the time:Position
    that JUCE's client reads (speed, frame, beat in quarter notes, metre and tempo) and
    copies every other event (MIDI, parameter changes) as it came, in order.

    The rewritten sequence lives in a buffer made once, at construction: process() never
    allocates. A block whose events would not fit is handed on as the host sent it.
*/
class Lv2ControlInput final
{
public:
    /** Room for the rewritten events of one block: some 10,000 MIDI events. */
    static constexpr std::size_t capacityBytes = 256 * 1024;

    /** Maps the URIDs it reads and writes: call where the host allows mapping. */
    Lv2ControlInput (const LV2_URID_Map& map, double sampleRate);

    /** The input to hand the plug-in for a block of numSamples, given the host's. */
    const LV2_Atom_Sequence* process (const LV2_Atom_Sequence* hostInput, std::uint32_t numSamples) noexcept;

    /** The properties of a time:Position object that Lv2Transport reads, or nothing when
        the atom is not one. */
    std::optional<Lv2Transport::HostPosition> readPosition (const LV2_Atom& atom) const noexcept;

private:
    struct Urids
    {
        explicit Urids (const LV2_URID_Map& map);

        LV2_URID atomSequence, atomObject, atomBlank, atomInt, atomLong, atomFloat, atomDouble;
        LV2_URID position, frame, speed, bar, barBeat, beat, beatUnit, beatsPerBar, beatsPerMinute;
    };

    bool write (const LV2_Atom_Sequence* hostInput, const std::optional<Lv2Transport::Position>& position) noexcept;
    std::optional<double> numberOf (const LV2_Atom* atom) const noexcept;

    const Urids urids;
    const double sampleRate;
    Lv2Transport transport;
    std::vector<std::uint64_t> buffer; // 64-bit words: atoms are 8-byte aligned

    JUCE_DECLARE_NON_COPYABLE (Lv2ControlInput)
};
