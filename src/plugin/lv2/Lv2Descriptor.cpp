// The LV2 bundle's entry point. JUCE's LV2 client is compiled in the same binary under
// another name (src/plugin/Plugin.cmake); the descriptor here hands every call on to it,
// except that the control input JUCE reads is first rewritten by Lv2ControlInput, so the
// plug-in hears a complete position whatever the host sends.
//
// JUCE's handle stays the instance's handle: its state interface and its editor (through
// the host's instance-access) take the handle the host holds. Our part of each instance
// is found from that handle in a fixed table, without locks.

#undef lv2_descriptor

#include "plugin/Lv2ControlInput.h"

#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>

extern "C" const LV2_Descriptor* juceLv2Descriptor (uint32_t index);

namespace
{
// The index of the control input (atom:Sequence, lv2:control) among the plug-in's ports:
// after the two audio outputs. cmake/FixLv2Turtle.cmake fails the build if the Turtle
// JUCE writes gives it another.
constexpr uint32_t lv2ControlPortIndex = 2;

const LV2_Descriptor& juceDescriptor()
{
    static const auto* descriptor = juceLv2Descriptor (0);
    return *descriptor;
}

struct Instance
{
    Instance (LV2_Handle handle, const LV2_URID_Map& map, double sampleRate)
        : juceHandle (handle)
        , control (map, sampleRate)
    {
    }

    const LV2_Handle juceHandle;
    Lv2ControlInput control;
    const LV2_Atom_Sequence* hostControl = nullptr;
};

/** Every live instance, by JUCE's handle. Added and removed on the host's instantiate
    and cleanup, looked up from the audio thread: atomic slots, no locks, no allocation.
    More live instances than slots play as JUCE's client alone would. */
class Instances
{
public:
    bool add (Instance* instance) noexcept
    {
        for (auto& slot : slots)
        {
            Instance* expected = nullptr;

            if (slot.compare_exchange_strong (expected, instance, std::memory_order_acq_rel))
                return true;
        }

        return false;
    }

    Instance* find (LV2_Handle handle) const noexcept
    {
        for (const auto& slot : slots)
            if (auto* instance = slot.load (std::memory_order_acquire); instance != nullptr && instance->juceHandle == handle)
                return instance;

        return nullptr;
    }

    std::unique_ptr<Instance> remove (LV2_Handle handle) noexcept
    {
        for (auto& slot : slots)
            if (auto* instance = slot.load (std::memory_order_acquire); instance != nullptr && instance->juceHandle == handle)
            {
                slot.store (nullptr, std::memory_order_release);
                return std::unique_ptr<Instance> (instance);
            }

        return {};
    }

private:
    std::array<std::atomic<Instance*>, 256> slots {};
};

Instances instances;

const LV2_URID_Map* findMap (const LV2_Feature* const* features)
{
    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, LV2_URID__map) == 0)
            return static_cast<const LV2_URID_Map*> ((*feature)->data);

    return nullptr;
}

LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char* bundlePath, const LV2_Feature* const* features)
{
    auto* handle = juceDescriptor().instantiate (&juceDescriptor(), sampleRate, bundlePath, features);

    if (handle != nullptr)
        if (const auto* map = findMap (features))
            if (auto instance = std::make_unique<Instance> (handle, *map, sampleRate); instances.add (instance.get()))
                instance.release();

    return handle;
}

void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    if (port == lv2ControlPortIndex)
        if (auto* instance = instances.find (handle))
            instance->hostControl = static_cast<const LV2_Atom_Sequence*> (data);

    juceDescriptor().connect_port (handle, port, data);
}

void run (LV2_Handle handle, uint32_t numSamples)
{
    if (auto* instance = instances.find (handle))
    {
        const auto* heard = instance->control.process (instance->hostControl, numSamples);
        juceDescriptor().connect_port (handle, lv2ControlPortIndex, const_cast<LV2_Atom_Sequence*> (heard));
    }

    juceDescriptor().run (handle, numSamples);
}

void cleanup (LV2_Handle handle)
{
    const auto instance = instances.remove (handle);
    juceDescriptor().cleanup (handle);
}
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    if (index != 0)
        return nullptr;

    static const LV2_Descriptor descriptor {
        juceDescriptor().URI,
        instantiate,
        connectPort,
        juceDescriptor().activate,
        run,
        juceDescriptor().deactivate,
        cleanup,
        juceDescriptor().extension_data
    };

    return &descriptor;
}
