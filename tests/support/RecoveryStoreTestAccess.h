#pragma once

#include "window/RecoveryStore.h"

/** Lets tests see whether an edit waits for its recovery copy to be written. */
struct RecoveryStoreTestAccess
{
    static bool isWaiting (const RecoveryStore& s) { return s.waiting; }
};
