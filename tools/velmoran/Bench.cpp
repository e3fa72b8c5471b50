// `velmoran bench`: throughput of a module's process calls, optionally side by
// side with another module. The material is generated and laid out before any
// timing; only the loop of process calls is timed, in CPU time of the process
// (modules that run worker threads are charged for them too).
#include "tools/velmoran/Commands.h"

#include "host/Module.h"
#include "tools/velmoran/Programme.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

namespace tool {

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 512;

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// One module prepared for timing: its effect, the pointer table of every
// block into the material and its output buffers.
struct Subject
{
    std::string path;
    std::unique_ptr<host::Effect> effect;
    int channels = 0;
    std::vector<std::vector<float>> silence;
    std::vector<std::vector<float>> outputs;
    std::vector<float*> outputPointers;
    std::vector<std::vector<float*>> blocks;
    std::vector<int> frames;
    std::vector<double> throughput;

    Subject(const std::string& modulePath, const std::vector<std::vector<float>>& material, int wantedChannels)
        : path(modulePath)
    {
        effect = std::make_unique<host::Effect>(host::Module::load(modulePath), float(kRate), kBlock);
        channels = std::min(wantedChannels, effect->numInputs());
        const int inputs = effect->numInputs();
        const int outs = std::max(effect->numOutputs(), 1);
        silence.assign(static_cast<std::size_t>(std::max(0, inputs - channels)), std::vector<float>(kBlock));
        outputs.assign(static_cast<std::size_t>(outs), std::vector<float>(kBlock));
        for (auto& o : outputs)
            outputPointers.push_back(o.data());
        const std::size_t total = material.empty() ? 0 : material[0].size();
        for (std::size_t start = 0; start < total; start += kBlock) {
            std::vector<float*> pointers;
            pointers.reserve(static_cast<std::size_t>(channels) + silence.size());
            for (int c = 0; c < channels; ++c)
                pointers.push_back(const_cast<float*>(material[static_cast<std::size_t>(c)].data()) + start);
            for (auto& s : silence)
                pointers.push_back(s.data());
            blocks.push_back(std::move(pointers));
            frames.push_back(static_cast<int>(std::min<std::size_t>(kBlock, total - start)));
        }
    }

    void start()
    {
        if (channels < effect->numInputs())
            effect->setSpeakerArrangement(channels, channels);
        effect->resume();
    }

    // Seconds of audio per CPU second for one pass over the material.
    double run()
    {
        double audio = 0;
        for (int f : frames)
            audio += f;
        audio /= kRate;
        const double before = cpuSeconds();
        for (std::size_t b = 0; b < blocks.size(); ++b)
            effect->process(blocks[b].data(), outputPointers.data(), frames[b]);
        const double cpu = std::max(cpuSeconds() - before, 1e-9);
        return audio / cpu;
    }
};

} // namespace

int runBench(const BenchArgs& args)
{
    if (args.modules.size() > 1)
        throw UsageError("bench takes one MODULE (compare with --against OTHER)");
    const std::string module = args.modules.empty() ? std::string() : args.modules.front();
    const std::string& against = args.against;
    const int channels = args.channels;
    const double seconds = args.seconds;
    const int runs = args.runs;
    const ProcessOptions& options = args.options;
    if (module.empty())
        throw UsageError("bench needs a MODULE");

    // The channel count is known only once the module is open; the material
    // is made for the larger of the two subjects.
    int wanted = channels;
    if (wanted == 0) {
        host::Effect peek(host::Module::load(module), float(kRate), kBlock);
        wanted = std::clamp(peek.numInputs(), 1, 6);
    }
    const std::vector<std::vector<float>> material = makeProgrammePlanar(wanted, kRate, seconds);

    std::vector<std::unique_ptr<Subject>> subjects;
    subjects.push_back(std::make_unique<Subject>(module, material, wanted));
    configure(*subjects[0]->effect, options);
    if (!against.empty())
        subjects.push_back(std::make_unique<Subject>(against, material, wanted));
    for (auto& s : subjects) {
        s->start();
        s->run(); // warm caches and let the module settle; not counted
    }

    std::vector<double> ratios;
    for (int r = 0; r < runs; ++r) {
        // Alternate which module goes first, so neither always runs on a warm cache.
        std::vector<std::size_t> order(subjects.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = (i + static_cast<std::size_t>(r)) % order.size();
        for (std::size_t i : order)
            subjects[i]->throughput.push_back(subjects[i]->run());
        if (subjects.size() == 2)
            ratios.push_back(subjects[0]->throughput.back() / subjects[1]->throughput.back());
    }

    std::printf("material: %d channels, %.1f s at %d Hz, %d-frame blocks, %d runs\n", wanted, seconds, kRate, kBlock,
                runs);
    for (auto& s : subjects) {
        std::printf("%s (%s, %d channels): median %.1f s of audio per CPU second (runs:", s->path.c_str(),
                    s->effect->effectName().c_str(), s->channels, median(s->throughput));
        for (double t : s->throughput)
            std::printf(" %.1f", t);
        std::printf(")\n");
    }
    if (!ratios.empty()) {
        const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
        std::printf("ratio %s / %s: median %.2f (from %.2f to %.2f)\n", subjects[0]->effect->effectName().c_str(),
                    subjects[1]->effect->effectName().c_str(), median(ratios), *low, *high);
    }
    return 0;
}

} // namespace tool
