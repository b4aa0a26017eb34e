// Translated game code: game/main/ for the main program and ITCM routines,
// game/overlays/ovNN/ for each overlay.
namespace {} // namespace
