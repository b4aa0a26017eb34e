// Cheat code engine: interprets Action Replay DS code lists against the
// console's memory through the ARM7 bus. The ARM7's interrupt entry runs the
// enabled lists once per vertical blank. Nothing in this program supplies
// lists, so it normally runs over an empty set.
#pragma once

#include <string>
#include <vector>

#include "core/types.h"

namespace Tessarin {

class NDS;

struct CheatCodeList {
    std::string name;        // descriptive only
    std::string description; // descriptive only
    bool enabled = false;
    std::vector<u32> code; // (first word, second word) pairs
};

class CheatEngine {
public:
    // Starts with no lists (the console constructs it).
    explicit CheatEngine(NDS& nds) : nds(nds) {}
    void RunCheats();
    void Clear() { lists.clear(); }

    NDS& nds;
    std::vector<CheatCodeList> lists;
};

void CheatEngineRunAll(CheatEngine& engine);
void CheatEngineRunList(CheatEngine& engine, const CheatCodeList& list);

inline void CheatEngine::RunCheats() { CheatEngineRunAll(*this); }

} // namespace Tessarin
