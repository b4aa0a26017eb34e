// Fixed-capacity FIFO of N entries of one width, as the DSi units keep them
// (microphone samples, SD/MMC data, AES blocks). Callers check fullness and
// emptiness themselves; a savestate stores the count and both positions
// before the entries.
#pragma once

#include <algorithm>

#include "core/savestate.h"
#include "core/types.h"

namespace Tessarin {

template <typename T, u32 N>
struct RingFifo {
    T entries[N] = {};
    u32 count = 0;
    u32 readPos = 0;
    u32 writePos = 0;

    static constexpr u32 kCapacity = N;

    bool IsEmpty() const { return count == 0; }
    bool IsFull() const { return count >= N; }
    u32 Level() const { return count; }

    void Push(T value) {
        entries[writePos] = value;
        writePos = (writePos + 1) % N;
        count++;
    }

    T Pop() {
        T value = entries[readPos];
        readPos = (readPos + 1) % N;
        count--;
        return value;
    }

    // The entry just before the read position: what a port that is read
    // while empty hands out again.
    T LastPopped() const { return entries[(readPos + N - 1) % N]; }

    void Clear() {
        count = readPos = writePos = 0;
        entries[0] = T{};
    }

    void DoSavestate(Savestate* state) {
        state->Var(count);
        state->Var(readPos);
        state->Var(writePos);
        SavestateBytes(state, entries, sizeof(entries));
        if (!state->saving) {
            // A state from elsewhere must not index past the entries.
            count = std::min(count, N);
            readPos %= N;
            writePos %= N;
        }
    }
};

} // namespace Tessarin
