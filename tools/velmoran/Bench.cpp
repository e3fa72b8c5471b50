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

// How the host lays out the channels: `arrangement` is the speaker
// arrangement offered before resume (0: none), `live` the channels that
// carry the material; every input buffer the module has is passed, the
// ones beyond `live` silent.
struct Layout
{
    int live = 0;
    int arrangement = -1; // -1: the live count, where it is below the module's inputs
};

// One module prepared for timing: its effect, the pointer table of every
// block into the material and its output buffers.
struct Subject
{
    std::string path;
    std::unique_ptr<host::Effect> effect;
    int channels = 0;
    int arrangement = 0; // offered before resume; 0 for none
    std::vector<std::vector<float>> silence;
    std::vector<std::vector<float>> outputs;
    std::vector<float*> outputPointers;
    std::vector<std::vector<float*>> blocks;
    std::vector<int> frames;
    std::vector<double> throughput;

    Subject(const std::string& modulePath, const ProcessOptions& options, Layout layout) : path(modulePath)
    {
        effect = std::make_unique<host::Effect>(host::Module::load(modulePath), float(kRate), kBlock);
        configure(*effect, options);
        const int inputs = effect->numInputs();
        channels = std::min(layout.live, inputs);
        arrangement = layout.arrangement < 0 ? channels : std::min(layout.arrangement, inputs);
        if (arrangement >= inputs)
            arrangement = 0; // the module's own layout: nothing to offer
        const int outs = std::max(effect->numOutputs(), 1);
        silence.assign(static_cast<std::size_t>(std::max(0, inputs - channels)), std::vector<float>(kBlock));
        outputs.assign(static_cast<std::size_t>(outs), std::vector<float>(kBlock));
        for (auto& o : outputs)
            outputPointers.push_back(o.data());
    }

    // Lays the block pointers over material, then resumes and warms up.
    void start(const std::vector<std::vector<float>>& material)
    {
        blocks.clear();
        frames.clear();
        throughput.clear();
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
        if (effect->resumed())
            effect->suspend();
        else if (arrangement > 0)
            effect->setSpeakerArrangement(arrangement, arrangement);
        effect->resume();
        run(); // warm caches and let the module settle; not counted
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

    std::string layoutText() const
    {
        const int inputs = effect->numInputs();
        std::string text = std::to_string(channels) + " live of " + std::to_string(inputs) + " inputs";
        if (arrangement > 0)
            text += ", arrangement " + std::to_string(arrangement) + " in / " + std::to_string(arrangement) + " out";
        return text;
    }
};

void benchMaterial(Material material, std::vector<std::unique_ptr<Subject>>& subjects, int wanted, double seconds,
                   int runs)
{
    const std::vector<std::vector<float>> samples = makeMaterialPlanar(material, wanted, kRate, seconds);
    for (auto& s : subjects)
        s->start(samples);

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

    std::printf("material: %s, %d channels, %.1f s at %d Hz, %d-frame blocks, %d runs\n", materialName(material),
                wanted, seconds, kRate, kBlock, runs);
    for (auto& s : subjects) {
        std::printf("%s (%s, %s): median %.1f s of audio per CPU second (runs:", s->path.c_str(),
                    s->effect->effectName().c_str(), s->layoutText().c_str(), median(s->throughput));
        for (double t : s->throughput)
            std::printf(" %.1f", t);
        std::printf(")\n");
    }
    if (!ratios.empty()) {
        const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
        std::printf("ratio %s / %s: median %.2f (from %.2f to %.2f)\n", subjects[0]->effect->effectName().c_str(),
                    subjects[1]->effect->effectName().c_str(), median(ratios), *low, *high);
    }
}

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
    int arrangement = -1;
    if (args.arrangement == "none")
        arrangement = 0;
    else if (!args.arrangement.empty())
        arrangement = parseInt(args.arrangement, "--arrangement", 1, 64);
    std::vector<Material> materials;
    for (const std::string& name : args.materials) {
        Material m{};
        if (!parseMaterial(name, m))
            throw UsageError("unknown material '" + name + "' (programme, sustained, noise or silence-gaps)");
        materials.push_back(m);
    }
    if (module.empty())
        throw UsageError("bench needs a MODULE");
    if (materials.empty())
        materials = {Material::programme, Material::sustained};

    // The channel count is known only once the module is open; the material
    // is made for the larger of the two subjects.
    int wanted = channels;
    if (wanted == 0) {
        host::Effect peek(host::Module::load(module), float(kRate), kBlock);
        wanted = std::clamp(peek.numInputs(), 1, 6);
    }
    if (arrangement > 0 && arrangement < wanted)
        throw UsageError("--arrangement " + std::to_string(arrangement) + " has room for fewer than the " +
                         std::to_string(wanted) + " channels");

    std::vector<std::unique_ptr<Subject>> subjects;
    subjects.push_back(std::make_unique<Subject>(module, options, Layout{wanted, arrangement}));
    if (!against.empty())
        subjects.push_back(std::make_unique<Subject>(against, ProcessOptions{}, Layout{wanted, arrangement}));
    for (std::size_t i = 0; i < materials.size(); ++i) {
        if (i > 0)
            std::printf("\n");
        benchMaterial(materials[i], subjects, wanted, seconds, runs);
    }
    return 0;
}

} // namespace tool
