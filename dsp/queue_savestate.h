// A queue in a savestate: a count byte, then the entries from front to back.
#pragma once

#include <cstddef>
#include <deque>

#include "core/savestate.h"

namespace DspCore {

// Saving copies the queue and leaves it as it was; loading rebuilds it. A
// state with more than `capacity` entries is refused, and the queue never
// grows past `capacity` all the same: extra entries are read and dropped.
template <typename T>
void QueueSavestate(Tessarin::Savestate* state, std::deque<T>& queue, std::size_t capacity, const char* what) {
    if (state->saving) {
        Tessarin::u8 count = static_cast<Tessarin::u8>(queue.size());
        state->Var(count);
        for (T entry : queue) state->Var(entry);
        return;
    }
    Tessarin::u8 count = 0;
    state->Var(count);
    SavestateCheck(state, count <= capacity, what);
    queue.clear();
    for (unsigned i = 0; i < count; ++i) {
        T entry{};
        state->Var(entry);
        if (queue.size() < capacity) queue.push_back(entry);
    }
}

} // namespace DspCore
