// The registry of translated and hand-written functions. Every function puts
// its row into the "fen_registry" linker section next to its code (see kit.h);
// at bind time the rows are sorted by address and overlay and indexed by an
// open-addressing hash of the address, so that a lookup is one probe sequence
// plus the checks of the few rows that share the address.
#pragma once

#include <cstddef>
#include <span>

#include "runtime/recomp.h"

// Per-overlay rows of (address, expected word) pairs by which the loaded
// overlay at a shared address is told apart.
struct OverlaySignatureRow {
    Tessarin::s32 count;
    Tessarin::s32 pairs[16];
};
constexpr int kOverlayCount = 35;
extern const OverlaySignatureRow kOverlaySignatures[kOverlayCount];

// The rows every linked object file contributed.
std::span<const RegistryEntry> RecompLinkedRegistry();

// The rows the next bind builds from; an empty span selects the linked rows.
// Tests install a table of their own here.
void RecompUseRegistryTable(std::span<const RegistryEntry> rows);

// Builds the sorted table and the hash index (bind time).
void RecompBuildRegistry();
void RecompClearRegistry();

// The sorted table as built.
std::span<const RegistryEntry> RecompRegistryTable();

// Overlay lookups remember which overlays' signature words matched. The
// console reports writes to the pages of those words once it is watched
// (bind time); an overlay load or a loaded savestate forgets the lot.
void RecompWatchOverlaySignatures(Tessarin::NDS& console);
void RecompForgetLoadedOverlays();

// Lowest registered address above `address`, passing over entries that start
// inside another routine (where the routine at `address` ends at the latest),
// or 0xFFFFFFFF. Given an overlay, the rows of other overlays, which share its
// addresses but are not its code, are passed over too.
Tessarin::u32 RecompNextRoutineStart(Tessarin::u32 address, int overlay = -1);
