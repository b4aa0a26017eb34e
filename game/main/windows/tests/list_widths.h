// The list core's field widths, for the suites that watch a core's stores:
// the plain and extra-page list cores and the menu list keep one layout.
#pragma once

#include "game/main/windows/layout.h"
#include "game/tests/fixture/memory_effect.h"

namespace wintest {

// A core's words and bytes stored at their widths (the parameter copy aside): a page, cursor or count
// stored as a halfword keeps the old word's upper half.
inline void ExpectListCoreWidths(fentest::MemoryWatch& watch, fen::u32 core) {
    using namespace windows;
    watch.ExpectFieldWidths([core](fen::u32 a) -> fen::u32 {
        if (a < core || a >= core + kListSize || (a >= core + kListParams && a < core + kListAttributes)) return 0;
        const fen::u32 o = a - core;
        return o == kListCursorMoved || o == kListExtraPage || o == kListFooterTouchMode ? 1 : 4;
    });
}

} // namespace wintest
