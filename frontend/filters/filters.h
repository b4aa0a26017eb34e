// Post-processing filters of the composed screens and the worker thread that
// runs them off the main loop. Each heavy pass splits its rows into four bands
// on four short-lived threads.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Fen {

using u32 = std::uint32_t;

enum FilterKind : int {
    Filter_None = 0,
    Filter_Edge4x = 1,
    Filter_Scanlines = 2,
    Filter_Smooth = 3,
    Filter_Glow = 4,
    Filter_DsScreen = 5,
};

// The job shared by the main loop and the worker; every field but the mutex
// and the condition variable is guarded by the mutex.
struct FilterJob {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<u32> input;
    std::vector<u32> output;
    int width = 0, height = 0;
    int filter = 0;
    int outputHeight = 0, outputWidth = 0;
    bool pending = false;
    bool ready = false;
    bool quit = false;
    int finishedWidth = 0, finishedHeight = 0;
};

void FilterWorkerStart(std::thread& thread, FilterJob& job);
void FilterThreadMain(FilterJob* job);

// The size a filtered image is requested at for a renderer output of ow x oh:
// as large as fits, at least the input's height, at most 4096 x 2160.
void FilterRequestSize(int ow, int oh, int w, int h, int* outWidth, int* outHeight);

// Runs fn(begin, end) over [0, rows) in four bands on four threads.
void RunBands(int rows, const std::function<void(int, int)>& fn);

void FilterEdge4x(const u32* input, int w, int h, u32* output);
void FilterScanlines(const u32* input, int w, int h, u32* output, int outHeight, int outWidth);
// The scanline filter, calling rowDone(row, pixels) on each finished output
// row inside its band, while the row is still in the cache.
void FilterScanlinesThen(const u32* input, int w, int h, u32* output, int outHeight, int outWidth,
                         const std::function<void(int, u32*)>& rowDone);
void FilterSmooth(const u32* input, int w, int h, u32* output, int outHeight, int outWidth, bool pixelGrid);
void FilterGlow(const u32* input, int w, int h, u32* output, int outHeight, int outWidth);

// Sharp linear interpolation along one axis: the source pixel at or left of
// output coordinate i (clamped) and the 0-256 weight of the pixel after it.
struct SharpSample {
    int first, second;
    int weight;
};
SharpSample SharpLinear(int i, int outSize, int srcSize);

} // namespace Fen
