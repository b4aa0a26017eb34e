// One of the DSP's two audio serial ports: a transmit FIFO of output samples
// and a receive FIFO of microphone samples, 16 words each. The ports do not
// run on DSP cycles; the console clocks port 0 once per output sample. A port
// raises its line (port 0: 11, port 1: 12) when transmit runs empty or
// receive fills up.
#pragma once

#include <deque>
#include <functional>

#include "dsp/core_timing.h"

namespace Tessarin {
struct Savestate;
}

namespace DspCore {

class Btdmp : public CoreTiming::Callbacks {
public:
    static constexpr std::size_t kFifoWords = 16;

    Btdmp(CoreTiming& timing, u32 index) : index_(index) { timing.RegisterCallbacks(this); }

    void OnTick() override {}
    u64 SkippableTicks() override { return ~0ull; }
    void SkipTicks(u64) override {}

    void SetTransmitSetup(u16 v) { transmit_setup = v; }
    u16 GetTransmitSetup() const { return transmit_setup; }
    void SetTransmitEnable(u16 v) { transmit_enable = v; }
    u16 GetTransmitEnable() const { return transmit_enable; }
    u16 GetTransmitFull() const { return transmit_full; }
    u16 GetTransmitEmpty() const { return transmit_empty; }
    void SetReceiveSetup(u16 v) { receive_setup = v; }
    u16 GetReceiveSetup() const { return receive_setup; }
    void SetReceiveEnable(u16 v);
    u16 GetReceiveEnable() const { return receive_enable; }
    u16 GetReceiveFull() const { return receive_full; }
    u16 GetReceiveNotEmpty() const { return !receive_empty; }

    void Send(u16 value);
    u16 Receive();
    void FlushTransmit(u16);
    void FlushReceive(u16);
    u16 ReadTransmitFlush() const { return 0; }
    u16 ReadReceiveFlush() const { return 0; }

    void SampleClock(s16 out[2], u16 input);
    void Reset();
    void DoSavestate(Tessarin::Savestate* state);
    void SetInterruptHandler(std::function<void()> handler) { interrupt_handler_ = std::move(handler); }
    void SetMicEnableHandler(std::function<void(bool)> handler) { mic_enable_handler_ = std::move(handler); }
    // Stored for the host; the port never calls it.
    void SetAudioHandler(std::function<void()> handler) { audio_handler_ = std::move(handler); }

    u16 transmit_setup = 0;
    u16 transmit_spare_a = 0x1000;
    u16 transmit_spare_b = 0;
    u16 transmit_enable = 0;
    bool transmit_empty = true;
    bool transmit_full = false;
    std::deque<u16> transmit_fifo;
    u16 receive_setup = 0;
    u16 receive_spare_a = 0x1000;
    u16 receive_spare_b = 0;
    u16 receive_enable = 0;
    bool receive_empty = true;
    bool receive_full = false;
    std::deque<u16> receive_fifo;

private:
    u32 index_;
    std::function<void()> interrupt_handler_;
    std::function<void(bool)> mic_enable_handler_;
    std::function<void()> audio_handler_;
};

} // namespace DspCore
