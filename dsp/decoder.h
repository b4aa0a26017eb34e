// The DSP's instruction encoding: the list of instruction forms in
// registration order, the one truth, and the 65,536-entry dispatch table
// generated from it.
#pragma once

#include <vector>

#include "dsp/matcher.h"

namespace DspCore {

// Every instruction form, in registration order (built once per program run).
const std::vector<Matcher>& MatcherList();

// The form that encodes `word`, or the catch-all for an undefined word.
Matcher Decode(u16 word);

// What the execution loop needs of a word: the handler specialised for it
// and whether an expansion word follows.
struct DispatchEntry {
    Handler run;
    bool expanded;
};

// Entry w is the dispatch of Decode(w), filled from the rows' own patterns;
// built once, shared by every processor.
const std::vector<DispatchEntry>& DispatchTable();

} // namespace DspCore
