#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

TEST (Processor, HasSeventeenParameters)
{
    KandrelAudioProcessor p;
    EXPECT_EQ (p.getParameters().size(), 17);
}
