#include "plugin/Lv2ControlInput.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/time/time.h>

#include <cstring>

namespace
{
LV2_URID mapped (const LV2_URID_Map& map, const char* uri)
{
    return map.map (map.handle, uri);
}

bool isSequence (const LV2_Atom_Sequence* sequence, LV2_URID sequenceType) noexcept
{
    return sequence != nullptr && sequence->atom.type == sequenceType && sequence->atom.size >= sizeof (LV2_Atom_Sequence_Body);
}
} // namespace

Lv2ControlInput::Urids::Urids (const LV2_URID_Map& map)
    : atomSequence (mapped (map, LV2_ATOM__Sequence))
    , atomObject (mapped (map, LV2_ATOM__Object))
    , atomBlank (mapped (map, LV2_ATOM__Blank))
    , atomInt (mapped (map, LV2_ATOM__Int))
    , atomLong (mapped (map, LV2_ATOM__Long))
    , atomFloat (mapped (map, LV2_ATOM__Float))
    , atomDouble (mapped (map, LV2_ATOM__Double))
    , position (mapped (map, LV2_TIME__Position))
    , frame (mapped (map, LV2_TIME__frame))
    , speed (mapped (map, LV2_TIME__speed))
    , bar (mapped (map, LV2_TIME__bar))
    , barBeat (mapped (map, LV2_TIME__barBeat))
    , beat (mapped (map, LV2_TIME__beat))
    , beatUnit (mapped (map, LV2_TIME__beatUnit))
    , beatsPerBar (mapped (map, LV2_TIME__beatsPerBar))
    , beatsPerMinute (mapped (map, LV2_TIME__beatsPerMinute))
{
}

Lv2ControlInput::Lv2ControlInput (const LV2_URID_Map& map, double rate)
    : urids (map)
    , sampleRate (rate)
    , buffer (capacityBytes / sizeof (std::uint64_t))
{
}

std::optional<double> Lv2ControlInput::numberOf (const LV2_Atom* atom) const noexcept
{
    if (atom == nullptr)
        return std::nullopt;

    if (atom->type == urids.atomDouble && atom->size >= sizeof (double))
        return reinterpret_cast<const LV2_Atom_Double*> (atom)->body;

    if (atom->type == urids.atomFloat && atom->size >= sizeof (float))
        return (double) reinterpret_cast<const LV2_Atom_Float*> (atom)->body;

    if (atom->type == urids.atomLong && atom->size >= sizeof (std::int64_t))
        return (double) reinterpret_cast<const LV2_Atom_Long*> (atom)->body;

    if (atom->type == urids.atomInt && atom->size >= sizeof (std::int32_t))
        return (double) reinterpret_cast<const LV2_Atom_Int*> (atom)->body;

    return std::nullopt;
}

std::optional<Lv2Transport::HostPosition> Lv2ControlInput::readPosition (const LV2_Atom& atom) const noexcept
{
    if ((atom.type != urids.atomObject && atom.type != urids.atomBlank) || atom.size < sizeof (LV2_Atom_Object_Body))
        return std::nullopt;

    const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&atom);

    if (object->body.otype != urids.position)
        return std::nullopt;

    const LV2_Atom *frame = nullptr, *speed = nullptr, *bar = nullptr, *barBeat = nullptr, *beat = nullptr,
                   *beatUnit = nullptr, *beatsPerBar = nullptr, *beatsPerMinute = nullptr;

    LV2_Atom_Object_Query query[] { { urids.frame, &frame },
                                    { urids.speed, &speed },
                                    { urids.bar, &bar },
                                    { urids.barBeat, &barBeat },
                                    { urids.beat, &beat },
                                    { urids.beatUnit, &beatUnit },
                                    { urids.beatsPerBar, &beatsPerBar },
                                    { urids.beatsPerMinute, &beatsPerMinute },
                                    LV2_ATOM_OBJECT_QUERY_END };
    lv2_atom_object_query (object, query);

    Lv2Transport::HostPosition sent;

    if (const auto f = numberOf (frame))
        sent.frame = (juce::int64) *f;

    sent.speed = numberOf (speed);
    sent.bar = numberOf (bar);
    sent.barBeat = numberOf (barBeat);
    sent.beat = numberOf (beat);
    sent.beatUnit = numberOf (beatUnit);
    sent.beatsPerBar = numberOf (beatsPerBar);
    sent.beatsPerMinute = numberOf (beatsPerMinute);
    return sent;
}

const LV2_Atom_Sequence* Lv2ControlInput::process (const LV2_Atom_Sequence* hostInput, std::uint32_t numSamples) noexcept
{
    const auto hasEvents = isSequence (hostInput, urids.atomSequence);

    if (hasEvents)
    {
        LV2_ATOM_SEQUENCE_FOREACH (hostInput, event)
        {
            if (const auto sent = readPosition (event->body))
                transport.take (*sent, sampleRate);
        }
    }

    const auto position = transport.playBlock ((int) numSamples, sampleRate);

    if (! hasEvents || ! write (hostInput, position))
        return hostInput;

    return reinterpret_cast<const LV2_Atom_Sequence*> (buffer.data());
}

bool Lv2ControlInput::write (const LV2_Atom_Sequence* hostInput, const std::optional<Lv2Transport::Position>& position) noexcept
{
    LV2_Atom_Forge forge;
    std::memset (&forge, 0, sizeof (forge));
    forge.Int = urids.atomInt;
    forge.Long = urids.atomLong;
    forge.Float = urids.atomFloat;
    forge.Double = urids.atomDouble;
    forge.Object = urids.atomObject;
    forge.Sequence = urids.atomSequence;
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (buffer.data()), capacityBytes);

    LV2_Atom_Forge_Frame sequence;

    if (lv2_atom_forge_sequence_head (&forge, &sequence, 0) == 0)
        return false;

    if (position.has_value())
    {
        LV2_Atom_Forge_Frame object;
        auto ok = lv2_atom_forge_frame_time (&forge, 0) != 0
                  && lv2_atom_forge_object (&forge, &object, 0, urids.position) != 0;

        ok = ok && lv2_atom_forge_key (&forge, urids.speed) && lv2_atom_forge_float (&forge, (float) position->speed);

        if (position->frame.has_value())
            ok = ok && lv2_atom_forge_key (&forge, urids.frame) && lv2_atom_forge_long (&forge, *position->frame);

        ok = ok && lv2_atom_forge_key (&forge, urids.beat) && lv2_atom_forge_double (&forge, position->quarters)
             && lv2_atom_forge_key (&forge, urids.beatUnit) && lv2_atom_forge_int (&forge, (std::int32_t) position->beatUnit)
             && lv2_atom_forge_key (&forge, urids.beatsPerBar) && lv2_atom_forge_float (&forge, (float) position->beatsPerBar)
             && lv2_atom_forge_key (&forge, urids.beatsPerMinute) && lv2_atom_forge_double (&forge, position->beatsPerMinute);

        if (! ok)
            return false;

        lv2_atom_forge_pop (&forge, &object);
    }

    LV2_ATOM_SEQUENCE_FOREACH (hostInput, event)
    {
        if (readPosition (event->body).has_value())
            continue;

        if (lv2_atom_forge_frame_time (&forge, event->time.frames) == 0
            || lv2_atom_forge_write (&forge, &event->body, (std::uint32_t) sizeof (LV2_Atom) + event->body.size) == 0)
            return false;
    }

    lv2_atom_forge_pop (&forge, &sequence);
    return true;
}
