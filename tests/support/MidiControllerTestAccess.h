#pragma once

#include "engine/MidiController.h"

/** Lets the queue tests read a voice's queues and timing, and put them into states that no
    single public operation reaches, such as a note-off already waiting before any note was
    played. */
struct MidiControllerTestAccess
{
    static MidiController::MessageList& messagesToSend (MidiController& c) { return c.messagesToSend; }
    static TimedNoteOffQueue& timedNoteOffs (MidiController& c) { return c.timedNoteOffs; }
    static void clearResync (MidiController& c) { c.resyncPending = false; }
    static bool heldFlag (const MidiController& c) { return c.hasHeldNoteOffs; }

    /** The queues, to read: messages about to be sent, note-offs waiting for their cycle
        position, note-offs held until a later note releases them. */
    static const MidiController::MessageList& messagesToSend (const MidiController& c) { return c.messagesToSend; }
    static const TimedNoteOffQueue& timedNoteOffs (const MidiController& c) { return c.timedNoteOffs; }
    static const MidiController::MessageList& heldNoteOffs (const MidiController& c) { return c.heldNoteOffs; }

    static int blockLength (const MidiController& c) { return c.blockLength; }
    static bool cycleAnchorSet (const MidiController& c) { return c.cycleAnchorSet; }
    static double cycleAnchorPpq (const MidiController& c) { return c.cycleAnchorPpq; }
    static bool resyncPending (const MidiController& c) { return c.resyncPending; }
    static int resyncOffset (const MidiController& c) { return c.resyncOffset; }
};
