// The time-error bound against the emulated board's true time error: for
// each oscillator class, seeded holdovers of 24 virtual hours, read once a
// virtual minute through the engine's reading step (see holdover_proof.h).
// Prints, per class and hour of holdover, the share of samples the bound
// held (goal >= 99.9 % of the class's samples), the widest bound and the
// 99th percentile of the true error at the hour's end, and the tightness:
// the widest bound over that percentile, at worst in the hour (goal <= 4
// from the first hour on). Writes a PNG of each class's envelope against
// its runs.
//
//   holdover_bound_bench [RUNS [PNG]]    200 runs a class, holdover_bound.png
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "holdover_proof.h"
#include "png_image.h"
#include "temp_dir.h"

namespace {

using namespace syncwright::proof;
using velk::bench::PngImage;
using velk::bench::Rgb;

constexpr int kDefaultRuns = 200;
constexpr uint64_t kFirstSeed = 1;

struct ClassRuns {
    const oscillator::OscillatorClass *oscillator;
    std::vector<HoldoverRun> runs;
    ClassFigures figures;
};

// One panel a class, stacked: hours across (a line every 6 h), the error in
// seconds up on a log scale (a line every decade). Grey: each run's true
// error; blue: its 99th percentile across the runs; orange: 4 times that;
// red: the widest bound.
void plot(const std::vector<ClassRuns> &classes, const std::string &path) {
    constexpr int kWidth = 1000, kPanel = 320, kMargin = 30;
    PngImage image(kWidth, kPanel * static_cast<int>(classes.size()), Rgb{255, 255, 255});
    for (std::size_t k = 0; k < classes.size(); ++k) {
        const ClassRuns &c = classes[k];
        const ClassFigures &f = c.figures;
        const int top = static_cast<int>(k) * kPanel + kMargin, bottom = static_cast<int>(k + 1) * kPanel - kMargin;
        const int left = kMargin * 2, right = kWidth - kMargin;
        const double top4 = 4 * *std::max_element(f.p99.begin(), f.p99.end());
        const double hi =
            std::ceil(std::log10(std::max(top4, *std::max_element(f.widestBound.begin(), f.widestBound.end()))));
        const double lo = hi - 5;
        const auto minutes = static_cast<double>(f.widestBound.size());
        auto xOf = [&](double minute) { return left + (right - left) * minute / minutes; };
        auto yOf = [&](double error) {
            const double l = std::clamp(std::log10(std::max(error, 1e-30)), lo, hi);
            return bottom - (bottom - top) * (l - lo) / (hi - lo);
        };
        image.fill(left, top, right, bottom, Rgb{250, 250, 250});
        for (double d = lo; d <= hi; ++d)
            image.line(left, yOf(std::pow(10, d)), right, yOf(std::pow(10, d)), {200, 200, 200});
        for (int h = 0; h <= 24; h += 6) image.line(xOf(h * 60), top, xOf(h * 60), bottom, {200, 200, 200});
        for (const HoldoverRun &r : c.runs)
            for (std::size_t i = 1; i < r.size(); ++i)
                image.line(xOf(static_cast<double>(i)), yOf(r[i - 1].trueError), xOf(static_cast<double>(i + 1)),
                           yOf(r[i].trueError), {90, 90, 90}, 0.08);
        auto curve = [&](const std::vector<double> &v, double scale, Rgb colour) {
            for (std::size_t i = 1; i < v.size(); ++i)
                image.line(xOf(static_cast<double>(i)), yOf(v[i - 1] * scale), xOf(static_cast<double>(i + 1)),
                           yOf(v[i] * scale), colour, 1, 2);
        };
        curve(f.p99, 1, {30, 80, 200});
        curve(f.p99, 4, {240, 150, 30});
        curve(f.widestBound, 1, {210, 30, 30});
        std::printf("  panel %zu (%s): 1e%.0f .. 1e%.0f s up, 0 .. 24 h across\n", k + 1, c.oscillator->name, lo, hi);
    }
    if (image.write(path))
        std::printf(
            "envelope against the runs: %s (grey the runs' true error, blue its p99, orange 4 x p99, red the "
            "bound)\n",
            path.c_str());
    else
        std::printf("could not write %s\n", path.c_str());
}

void report(const ClassRuns &c) {
    const ClassFigures &f = c.figures;
    std::printf("\n%s, %zu holdovers of 24 h, a sample a minute:\n", c.oscillator->name, c.runs.size());
    std::printf("  hour  inside %%   bound at end  p99 true error  tightness (worst in hour)\n");
    for (const HourFigures &h : f.hours)
        std::printf("  %4d  %7.3f   %10.3g s  %12.3g s  %8.2f\n", h.hour,
                    100.0 * static_cast<double>(h.inside) / static_cast<double>(h.samples), h.bound, h.p99,
                    h.tightness);
    std::printf("  %s coverage %.4f %% of %llu samples   goal >= 99.9 %%\n", c.oscillator->name, 100 * f.coverage(),
                static_cast<unsigned long long>(f.samples));
    std::printf("  %s tightness from the first hour on, worst %.2f   goal <= 4\n", c.oscillator->name,
                f.worstTightness());
}

}  // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRuns;
    const std::string png = argc > 2 ? argv[2] : "holdover_bound.png";
    velk::testing::TempDir dir;
    setenv("VELK_DEVICE_DIR", dir.path().c_str(), 1);

    const ProofPlan plan;
    std::printf(
        "board model 0x%04x (a receiver: reference accuracy 100 ns), %d locked readings before each loss, "
        "a reading a virtual minute of one time read in a %lld ns bracket\n",
        plan.model, plan.lockedReadings, static_cast<long long>(plan.hostReadStep.count()));
    std::vector<ClassRuns> classes;
    for (const oscillator::OscillatorClass &c : oscillator::oscillatorClasses()) classes.push_back({&c, {}, {}});
    {
        // A class a thread, each on a board and a virtual clock of its own.
        std::vector<std::jthread> threads;
        for (ClassRuns &c : classes)
            threads.emplace_back([&c, &dir, runs] {
                ProofBoard board(dir.path(), std::string("bound-") + c.oscillator->name);
                for (int i = 0; i < runs; ++i) c.runs.push_back(board.holdover(*c.oscillator, kFirstSeed + i));
                c.figures = summarize(c.runs);
            });
    }
    for (const ClassRuns &c : classes) report(c);
    std::printf("\n");
    plot(classes, png);
    return 0;
}
