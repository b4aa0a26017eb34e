// The front end: start-up, main loop, settings, files, display, filters, audio.
namespace {
} // namespace
