// The filter worker: takes one job at a time, runs its filter outside the
// lock, and swaps the finished image in for the main loop to pick up.
#include <algorithm>
#include <cmath>

#include "frontend/filters/filters.h"

namespace Fen {

void RunBands(int rows, const std::function<void(int, int)>& fn) {
    std::thread bands[4];
    for (int b = 0; b < 4; b++) bands[b] = std::thread(fn, rows * b / 4, rows * (b + 1) / 4);
    for (std::thread& t : bands) t.join();
}

SharpSample SharpLinear(int i, int outSize, int srcSize) {
    double x = (i + 0.5) * srcSize / outSize - 0.5;
    double b = std::floor(x);
    double t = std::clamp((x - b - 0.5) * outSize / srcSize + 0.5, 0.0, 1.0);
    int first = static_cast<int>(b);
    SharpSample s;
    s.first = std::clamp(first, 0, srcSize - 1);
    s.second = std::clamp(first + 1, 0, srcSize - 1);
    s.weight = static_cast<int>(t * 256 + 0.5);
    return s;
}

void FilterRequestSize(int ow, int oh, int w, int h, int* outWidth, int* outHeight) {
    long long height = oh;
    if (static_cast<long long>(ow) * h < static_cast<long long>(oh) * w) height = static_cast<long long>(ow) * h / w;
    height = std::clamp<long long>(height, h, 2160);
    long long width = static_cast<long long>(w) * height / h;
    if (width >= 4096) width = 4096;
    *outHeight = static_cast<int>(height);
    *outWidth = static_cast<int>(width);
}

void FilterThreadMain(FilterJob* job) {
    std::vector<u32> input, output;
    for (;;) {
        int w, h, filter, outW, outH;
        {
            std::unique_lock lock(job->mutex);
            job->wake.wait(lock, [job] { return job->pending || job->quit; });
            if (job->quit) return;
            std::swap(input, job->input);
            w = job->width;
            h = job->height;
            filter = job->filter;
            outW = job->outputWidth;
            outH = job->outputHeight;
            job->pending = false;
        }
        if (w <= 0 || h <= 0 || input.size() < static_cast<size_t>(w) * h) continue;
        if (filter == Filter_Edge4x) {
            outW = 4 * w;
            outH = 4 * h;
        }
        output.resize(static_cast<size_t>(outW) * outH);
        switch (filter) {
        case Filter_Edge4x: FilterEdge4x(input.data(), w, h, output.data()); break;
        case Filter_Smooth: FilterSmooth(input.data(), w, h, output.data(), outH, outW, false); break;
        case Filter_Glow: FilterGlow(input.data(), w, h, output.data(), outH, outW); break;
        case Filter_DsScreen: FilterSmooth(input.data(), w, h, output.data(), outH, outW, true); break;
        default: FilterScanlines(input.data(), w, h, output.data(), outH, outW); break;
        }
        {
            std::lock_guard lock(job->mutex);
            std::swap(output, job->output);
            job->finishedWidth = outW;
            job->finishedHeight = outH;
            job->ready = true;
        }
    }
}

void FilterWorkerStart(std::thread& thread, FilterJob& job) { thread = std::thread(FilterThreadMain, &job); }

} // namespace Fen
