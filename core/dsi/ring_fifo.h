// A fixed-capacity ring FIFO of N entries, as the DSi's units keep them
// inside their objects (no allocation). Callers test fullness and emptiness
// themselves; the savestate order is count, read position, write position,
// then the entries.
#pragma once

#include "core/savestate.h"
#include "core/types.h"

namespace Tessarin {

template <typename T, u32 N>
struct RingFifo {
    static_assert((N & (N - 1)) == 0, "the positions wrap by masking");

    T entries[N] = {};
    u32 count = 0;
    u32 readPos = 0;
    u32 writePos = 0;

    static constexpr u32 Capacity() { return N; }
    u32 Level() const { return count; }
    bool IsEmpty() const { return count == 0; }
    bool IsFull() const { return count >= N; }

    void Clear() {
        count = 0;
        readPos = 0;
        writePos = 0;
        entries[0] = 0;
    }
    void Push(T value) {
        entries[writePos] = value;
        writePos = (writePos + 1) & (N - 1);
        count++;
    }
    T Pop() {
        T value = entries[readPos];
        readPos = (readPos + 1) & (N - 1);
        count--;
        return value;
    }
    T Peek() const { return entries[readPos]; }
    // The entry before the read position: the one popped last.
    T Previous() const { return entries[(readPos - 1) & (N - 1)]; }

    void DoSavestate(Savestate* state) {
        state->Var(count);
        state->Var(readPos);
        state->Var(writePos);
        SavestateBytes(state, entries, sizeof entries);
        if (!state->saving) {
            // A damaged state must not index past the entries.
            readPos &= N - 1;
            writePos &= N - 1;
            if (count > N) count = N;
        }
    }
};

} // namespace Tessarin
