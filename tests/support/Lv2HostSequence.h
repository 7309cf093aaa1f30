#pragma once

#include <lv2/atom/forge.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kandrel::test
{
/** A host's URID map: each URI a number of its own. */
class UridMap
{
public:
    UridMap()
    {
        feature.handle = this;
        feature.map = [] (LV2_URID_Map_Handle handle, const char* uri)
        {
            auto& known = static_cast<UridMap*> (handle)->uris;
            return known.emplace (uri, (LV2_URID) known.size() + 1).first->second;
        };
    }

    LV2_URID operator() (const char* uri) { return feature.map (feature.handle, uri); }

    LV2_URID_Map feature;

private:
    std::map<std::string, LV2_URID> uris;
};

/** Writes a host's control sequence: MIDI, parameter changes and positions at frames. */
class HostSequence
{
public:
    explicit HostSequence (UridMap& mapToUse, size_t capacity = 4096)
        : map (mapToUse)
        , buffer (capacity / 8)
    {
        lv2_atom_forge_init (&forge, &map.feature);
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (buffer.data()), capacity);
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
    }

    HostSequence& midi (int64_t frame, std::vector<uint8_t> bytes)
    {
        lv2_atom_forge_frame_time (&forge, frame);
        lv2_atom_forge_atom (&forge, (uint32_t) bytes.size(), map (LV2_MIDI__MidiEvent));
        lv2_atom_forge_write (&forge, bytes.data(), (uint32_t) bytes.size());
        return *this;
    }

    HostSequence& parameter (int64_t frame, const char* property, float value)
    {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, frame);
        lv2_atom_forge_object (&forge, &object, 0, map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, map (property));
        lv2_atom_forge_key (&forge, map (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &object);
        return *this;
    }

    /** A position as a host that counts bars and beats in ticks writes it. */
    HostSequence& barAndBeat (int64_t frame, int64_t hostFrame, int64_t bar, float barBeat, float beatsPerBar, int beatUnit, float speed = 1.0f)
    {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, frame);
        lv2_atom_forge_object (&forge, &object, 0, map (LV2_TIME__Position));
        lv2_atom_forge_key (&forge, map (LV2_TIME__frame));
        lv2_atom_forge_long (&forge, hostFrame);
        lv2_atom_forge_key (&forge, map (LV2_TIME__speed));
        lv2_atom_forge_float (&forge, speed);
        lv2_atom_forge_key (&forge, map (LV2_TIME__barBeat));
        lv2_atom_forge_float (&forge, barBeat);
        lv2_atom_forge_key (&forge, map (LV2_TIME__bar));
        lv2_atom_forge_long (&forge, bar);
        lv2_atom_forge_key (&forge, map (LV2_TIME__beatUnit));
        lv2_atom_forge_int (&forge, beatUnit);
        lv2_atom_forge_key (&forge, map (LV2_TIME__beatsPerBar));
        lv2_atom_forge_float (&forge, beatsPerBar);
        lv2_atom_forge_key (&forge, map (LV2_TIME__beatsPerMinute));
        lv2_atom_forge_float (&forge, 120.0f);
        lv2_atom_forge_pop (&forge, &object);
        return *this;
    }

    const LV2_Atom_Sequence* get()
    {
        if (! closed)
            lv2_atom_forge_pop (&forge, &sequence);

        closed = true;
        return reinterpret_cast<const LV2_Atom_Sequence*> (buffer.data());
    }

private:
    UridMap& map;
    std::vector<uint64_t> buffer;
    LV2_Atom_Forge forge;
    LV2_Atom_Forge_Frame sequence;
    bool closed = false;
};
} // namespace kandrel::test
