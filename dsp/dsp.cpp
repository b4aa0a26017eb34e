// The DSi audio DSP interpreter lives here; the DS console never constructs it.
namespace DspCore {
int DspCoreLinked() { return 1; }
} // namespace DspCore
