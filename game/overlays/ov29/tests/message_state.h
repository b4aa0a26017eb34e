// The message state as its initialiser leaves it, and the words the tag
// formatter and the log read behind pool words: one layout for every fixture
// that runs the real message routines.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "game/overlays/ov29/messages/messages_layout.h"
#include "core/nds.h"

namespace ov29msg {
using fen::u32;

// The holder behind its four pool words, its state block cleared, no row
// window open.
inline void PlantMessageState(Tessarin::NDS& nds, u32 holder, u32 state) {
    using namespace ov29;
    for (u32 pool : {kHolderPool, kMuteAHolderPool, kWordsCC0HolderPool, kWordsCD4HolderPool})
        nds.ARM9Write32(pool, holder);
    for (u32 i = 0; i < 12; i++) nds.ARM9Write8(holder + i, 0);
    nds.ARM9Write32(holder + kHolderState, state);
    for (u32 i = 0; i < kSecondBytes; i++) nds.ARM9Write8(state + i, 0);
    nds.ARM9Write8(state + kSsRowWindow, static_cast<Tessarin::u8>(kNoWindowWord));
}

// The real message log's own bytes, which its tests check: the holder, its
// state block, and the mode-state bytes it keeps (+0x1D8..+0x1DB, +0x78B..+0x78C).
inline std::vector<std::pair<u32, u32>> LogOwnRanges(u32 holder, u32 state, u32 modeState) {
    using namespace ov29;
    return {{holder, holder + 12},
            {state, state + kSecondBytes},
            {modeState + kMsHalf1D8, modeState + kMsHalf1DA + 2},
            {modeState + kMsByte78B, modeState + kMsByte78C + 1}};
}

// The formatter's control tags, 16 bytes apart from `tags`, and the log's
// separator "[CR]".
inline void PlantLogTags(Tessarin::NDS& nds, u32 tags, u32 separator) {
    const auto string = [&nds](u32 at, const std::string& s) {
        for (u32 i = 0; i <= s.size(); i++)
            nds.ARM9Write8(at + i, i < s.size() ? static_cast<unsigned char>(s[i]) : 0);
    };
    const std::pair<u32, const char*> words[] = {
        {0x02023560, "CS"}, {0x02023564, "CLR"}, {0x02023568, "CR"}, {0x0202356C, "STOP"}};
    for (const auto& [pool, text] : words) {
        nds.ARM9Write32(pool, tags);
        string(tags, text);
        tags += 0x10;
    }
    nds.ARM9Write32(0x0234B710, separator);
    string(separator, "[CR]");
}

} // namespace ov29msg
