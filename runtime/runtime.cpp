// The recompilation runtime: registry, dispatch, fibers, interrupts, resets.
namespace {
} // namespace
