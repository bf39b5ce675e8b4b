#pragma once

#include <cstdint>

namespace garvo
{
// Implemented by a processor that wants to know which of its output buses a host has given
// buffers: LV2 hosts may leave optional ports unconnected, and the plug-in wrapper (our patched
// copy of JUCE's) reports it before each block. Bit b stands for output bus b.
class OutputPortConnections
{
public:
    // Audio thread, before each processBlock.
    virtual void setConnectedOutputBuses(std::uint32_t busMask) noexcept = 0;

protected:
    ~OutputPortConnections() = default;
};
} // namespace garvo
