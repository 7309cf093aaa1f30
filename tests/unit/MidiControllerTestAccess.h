#pragma once

#include "engine/MidiController.h"

/** Lets the queue tests put a voice's queues and timing into states that no single public
    operation reaches, such as a note-off already waiting before any note was played. */
struct MidiControllerTestAccess
{
    static MidiController::MessageList& messagesToSend (MidiController& c) { return c.messagesToSend; }
    static TimedNoteOffQueue& timedNoteOffs (MidiController& c) { return c.timedNoteOffs; }
    static void clearResync (MidiController& c) { c.resyncPending = false; }
    static bool heldFlag (const MidiController& c) { return c.hasHeldNoteOffs; }
};
