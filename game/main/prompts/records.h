// Record layouts and constants of the game's prompt library: the save image
// and its header, the options and link records, the message log; the prompts,
// panels and the large work object. Byte offsets into guest records; the
// records themselves stay in guest memory.
#pragma once

#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace prompts {
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;

// ---- Save identity, save image, backup memory, options, message log ----

// ---- Prompts, panels and the large work object ----

}  // namespace prompts
