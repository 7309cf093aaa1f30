#pragma once

//==============================================================================
/** What an incoming message is to the engine, decided once where it enters
    (Sequencer::classify) and passed down with it.
*/
enum class MessageKind
{
    ignored,
    sustainPedal, // controller 64 with a value
    trigger, // a note number that selects modules (any status)
    noteOff, // 0x80, or 0x90 with velocity 0
    noteOn // 0x90 with a velocity above 0
};
