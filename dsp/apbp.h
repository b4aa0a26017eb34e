// One direction of the mailbox between the ARM side and the DSP: three data
// registers with ready flags and a masked semaphore word. Instance 0 carries
// the ARM's commands to the DSP, instance 1 the DSP's replies.
#pragma once

#include <functional>

#include "dsp/common.h"

namespace Tessarin {
struct Savestate;
}

namespace DspCore {

class Apbp {
public:
    explicit Apbp(u32 index) : index_(index) {}

    void SendData(u32 i, u16 value) {
        DataRegister& reg = data_[i];
        reg.ready = true;
        reg.data = value;
        if (reg.interrupt_disable == 0 && reg.data_handler) reg.data_handler();
    }
    u16 RecvData(u32 i) {
        data_[i].ready = false;
        return data_[i].data;
    }
    u16 PeekData(u32 i) const { return data_[i].data; }
    bool IsDataReady(u32 i) const { return data_[i].ready; }
    u16 GetInterruptDisable(u32 i) const { return data_[i].interrupt_disable; }
    void SetInterruptDisable(u32 i, u16 value) { data_[i].interrupt_disable = value; }
    void SetDataHandler(u32 i, std::function<void()> handler) { data_[i].data_handler = std::move(handler); }

    void SetSemaphore(u16 bits);
    void ClearSemaphore(u16 bits);
    void MaskSemaphore(u16 mask) { semaphore_mask_ = mask; }
    u16 GetSemaphore() const { return semaphore_; }
    u16 GetSemaphoreMask() const { return semaphore_mask_; }
    bool GetSemaphoreSignal() const { return semaphore_signal_; }
    void SetSemaphoreHandler(std::function<void()> handler) { semaphore_handler_ = std::move(handler); }

    void Reset();
    void DoSavestate(Tessarin::Savestate* state);

private:
    struct DataRegister {
        std::function<void()> data_handler;
        bool ready = false;
        u16 data = 0;
        u16 interrupt_disable = 0;
    };

    u32 index_;
    DataRegister data_[3];
    u16 semaphore_ = 0;
    u16 semaphore_mask_ = 0;
    bool semaphore_signal_ = false;
    std::function<void()> semaphore_handler_;
};

} // namespace DspCore
