// The DSP's DMA unit: eight channels copying 16- or 32-bit units between data
// memory and the ARM-side bus (through the bus master), walking source and
// destination through three nested counts. A transfer runs to its end inside
// the register write that starts it and raises line 15.
#pragma once

#include <functional>

#include "dsp/common.h"

namespace Tessarin {
struct Savestate;
}

namespace DspCore {

class Ahbm;
struct MemoryCallbacks;

class Dma {
public:
    static constexpr unsigned kChannels = 8;
    static constexpr u16 kStartControl = 0x40C0;

    struct Channel {
        u16 source_low = 0, source_high = 0;
        u16 dest_low = 0, dest_high = 0;
        u16 length0 = 0, length1 = 0, length2 = 0;
        u16 source_step0 = 0, dest_step0 = 0;
        u16 source_step1 = 0, dest_step1 = 0;
        u16 source_step2 = 0, dest_step2 = 0;
        u16 source_space = 0, dest_space = 0;
        u16 wide = 0;
        u16 spare_word = 0;
        u16 control = 0;
        u32 current_source = 0, current_dest = 0;
        u16 counter0 = 0, counter1 = 0, counter2 = 0;
        u16 running = 0;
        u16 bus_channel = 0;
    };

    Dma(MemoryCallbacks& memory, Ahbm& ahbm) : memory_(memory), ahbm_(ahbm) {}

    void EnableChannels(u16 value);
    u16 GetChannelEnable() const { return channel_enable; }
    void SelectChannel(u16 value) { selected_channel = value; }
    u16 GetSelectedChannel() const { return selected_channel; }
    void SetControl(u16 value);
    u16 GetControl() const { return Selected() ? Selected()->control : 0; }

    // A register field of the selected channel. The selection register takes
    // any value; with no channel behind it the registers read 0 and ignore
    // writes.
    u16 GetField(u16 Channel::*field) const { return Selected() ? Selected()->*field : 0; }
    void SetField(u16 Channel::*field, u16 value) {
        if (Channel* ch = Selected()) ch->*field = value;
    }

    void RunChannel(u16 c);
    void Reset();
    void SetInterruptHandler(std::function<void()> handler) { interrupt_handler_ = std::move(handler); }
    void DoSavestate(Tessarin::Savestate* state);

    u16 channel_enable = 0;
    u16 selected_channel = 0;
    Channel channel[kChannels];

private:
    Channel* Selected() { return selected_channel < kChannels ? &channel[selected_channel] : nullptr; }
    const Channel* Selected() const { return selected_channel < kChannels ? &channel[selected_channel] : nullptr; }
    void TransferUnit(Channel& ch);
    u16 DataRead(u32 byte_address);
    void DataWrite(u32 byte_address, u16 value);

    MemoryCallbacks& memory_;
    Ahbm& ahbm_;
    std::function<void()> interrupt_handler_;
};

} // namespace DspCore
