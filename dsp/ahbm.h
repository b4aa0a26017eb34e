// The DSP's bus master onto the ARM-side system bus: three channels moving
// bursts of 1, 4 or 8 units of 8, 16 or 32 bits. A read fetches a whole burst
// at its first access and hands it out one unit per access; a write collects
// a whole burst before it goes out. The bus is reached through six host
// callbacks taking ARM-side byte addresses.
#pragma once

#include <deque>
#include <functional>

#include "dsp/common.h"

namespace Tessarin {
struct Savestate;
}

namespace DspCore {

class Ahbm {
public:
    static constexpr std::size_t kMaxBurstUnits = 8;

    struct Channel {
        u16 unit_size = 0;
        u16 burst_size = 0;
        u16 direction = 0;
        u16 dma_channel_mask = 0;
        std::deque<u32> burst_queue;
        u32 burst_address = 0;
    };

    struct BusCallbacks {
        std::function<u8(u32)> read8;
        std::function<void(u32, u8)> write8;
        std::function<u16(u32)> read16;
        std::function<void(u32, u16)> write16;
        std::function<u32(u32)> read32;
        std::function<void(u32, u32)> write32;
    };

    u16 GetBusyFlag() const { return busy_flag; }
    void SetUnitSize(u16 c, u16 v) { channel[c].unit_size = v; }
    u16 GetUnitSize(u16 c) const { return channel[c].unit_size; }
    void SetBurstSize(u16 c, u16 v) { channel[c].burst_size = v; }
    u16 GetBurstSize(u16 c) const { return channel[c].burst_size; }
    void SetDirection(u16 c, u16 v) { channel[c].direction = v; }
    u16 GetDirection(u16 c) const { return channel[c].direction; }
    void SetDmaChannelMask(u16 c, u16 v) { channel[c].dma_channel_mask = v; }
    u16 GetDmaChannelMask(u16 c) const { return channel[c].dma_channel_mask; }

    u32 BurstUnits(u16 c) const;
    u32 Read32(u16 c, u32 address);
    u16 Read16(u16 c, u32 address) {
        u32 v = Read32(c, address);
        return static_cast<u16>(address & 1 ? v >> 16 : v);
    }
    void QueueWrite(u16 c, u32 address, u32 value);
    void Write16(u16 c, u32 address, u16 value) { QueueWrite(c, address, value); }
    void Write32(u16 c, u32 address, u32 value) { QueueWrite(c, address, address & 1 ? value >> 16 : value); }
    u16 ChannelForDma(u16 dma_channel) const;

    void SetBusCallbacks(BusCallbacks callbacks) { bus = std::move(callbacks); }
    void Reset();
    void DoSavestate(Tessarin::Savestate* state);

    u16 busy_flag = 0;
    Channel channel[3];
    BusCallbacks bus;
};

} // namespace DspCore
