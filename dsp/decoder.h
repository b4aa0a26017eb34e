// The DSP's instruction encoding: the list of instruction forms in
// registration order, and the 65,536-entry decode table built from it.
#pragma once

#include <vector>

#include "dsp/matcher.h"

namespace DspCore {

// Every instruction form, in registration order (built once per program run).
const std::vector<Matcher>& MatcherList();

// The form that encodes `word`, or the catch-all for an undefined word.
Matcher Decode(u16 word);

// Entry w is Decode(w); built for each processor.
std::vector<Matcher> BuildDecodeTable();

} // namespace DspCore
