// The LV2 bundle as hosts see it, through lilv: its description, its
// presets, renders against `velmoran render` with the VST module, the
// latency port against where an impulse comes out, and hostile host input.
#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/presets/presets.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>
#include <sndfile.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lv2/Lv2Ports.h"
#include "processing/APVelmoranAlgo.h"
#include "processing/APVelmoranParameters.h"

namespace {

using namespace velmoran;
using namespace velmoran::lv2;
namespace fs = std::filesystem;

// Samples are interleaved: channel c of frame i sits at samples[i * channels + c], so 600 samples
// of six channels make 100 frames. A default-made Audio has zero channels, and frames() then
// answers 0 instead of dividing by zero.
struct Audio
{
    int channels = 0;
    int rate = 0;
    std::vector<float> samples; // interleaved
    std::size_t frames() const { return channels ? samples.size() / static_cast<std::size_t>(channels) : 0; }
};

// A file that cannot be opened gives an Audio with no channels, rate 0 and no samples, with no
// failure reported here. The suite's setup catches that by asserting six channels, and
// firstDifference() by comparing sizes.
Audio readWav(const fs::path& path)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    Audio a;
    if (!f)
        return a;
    a.channels = info.channels;
    a.rate = info.samplerate;
    // sf_readf_float counts in frames but writes one float per channel for each, so the buffer
    // must hold frames times channels before the call.
    a.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(f, a.samples.data(), info.frames);
    sf_close(f);
    return a;
}

// Returns nothing because ASSERT_NE can only be used in a function that returns void. The float
// format stores the samples without rounding, which matters since the renders made from this file
// are compared bit for bit.
void writeWav(const fs::path& path, const Audio& a)
{
    SF_INFO info{};
    info.channels = a.channels;
    info.samplerate = a.rate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    sf_writef_float(f, a.samples.data(), static_cast<sf_count_t>(a.frames()));
    sf_close(f);
}

// The URIs a host maps, one number each.
class UridMap
{
public:
    // The map's handle and the feature's data point into this object itself, so it has to stay at
    // the address where it was constructed. A copy would hand out a feature that still points at
    // the first object.
    UridMap()
    {
        map.handle = this;
        map.map = [](LV2_URID_Map_Handle h, const char* uri) -> LV2_URID {
            auto& known = static_cast<UridMap*>(h)->ids;
            // Numbers start at 1, because 0 is not a valid URID in LV2. emplace leaves a known URI
            // as it is: after two different URIs got 1 and 2, asking for the first again offers 3
            // but still returns 1.
            auto [it, added] = known.emplace(uri, static_cast<LV2_URID>(known.size() + 1));
            return it->second;
        };
        feature = {LV2_URID__map, &map};
    }
    LV2_URID operator()(const char* uri) { return map.map(this, uri); }
    LV2_URID_Map map{};
    LV2_Feature feature{};

private:
    std::map<std::string, LV2_URID> ids;
};

class Lv2Bundle : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite. The order matters: the search path is set
    // before the world loads its bundles, and the demo signal is rendered before the stereo file
    // is cut from it.
    static void SetUpTestSuite()
    {
        // The built bundle, and the specifications for the classes it names.
        setenv("LV2_PATH", (std::string(VELMORAN_LV2_DIR) + ":/usr/lib/lv2").c_str(), 1);
        // lilv takes LV2_PATH from the environment when it loads the bundles, so the path has to
        // be set by this point.
        world = lilv_world_new();
        lilv_world_load_all(world);
        // The process id keeps test processes that run side by side out of each other's files.
        work = fs::temp_directory_path() / ("velmoran-lv2-test-" + std::to_string(getpid()));
        fs::create_directories(work);
        // The demo signal (six channels) and its first two channels.
        ASSERT_EQ(
            std::system((std::string(VELMORAN_TOOL) + " demo " + (work / "demo").string() + " --seconds 3 > /dev/null")
                            .c_str()),
            0);
        Audio six = readWav(work / "demo" / "input.wav");
        // The loop below steps through the samples six at a time, so any other channel count has
        // to stop the setup here.
        ASSERT_EQ(six.channels, 6);
        Audio two{2, six.rate, {}};
        // Keeps the first two of every six samples: frame 2 gives samples 12 and 13 of the input,
        // which become samples 4 and 5 of the stereo file.
        for (std::size_t i = 0; i < six.frames(); ++i)
            for (int c = 0; c < 2; ++c)
                two.samples.push_back(six.samples[i * 6 + static_cast<std::size_t>(c)]);
        writeWav(work / "stereo.wav", two);
    }
    // Plugin pointers handed out by plugin() belong to the world and die with it here. The folder
    // is removed through the error_code overload, so a failed removal does not throw.
    static void TearDownTestSuite()
    {
        lilv_world_free(world);
        world = nullptr;
        std::error_code ignored;
        fs::remove_all(work, ignored);
    }

    // Null when no loaded bundle describes the URI. The node serves just for the lookup and is
    // freed here; the plugin returned belongs to the world, and callers must not free it.
    static const LilvPlugin* plugin(const char* uri)
    {
        LilvNode* node = lilv_new_uri(world, uri);
        const LilvPlugin* p = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), node);
        lilv_node_free(node);
        return p;
    }

    static fs::path input(int channels) { return channels == 6 ? work / "demo" / "input.wav" : work / "stereo.wav"; }

    // `velmoran render` with the VST module; summary receives what it prints
    // of the meters.
    static Audio reference(int channels, const std::string& options, std::string* summary = nullptr)
    {
        // Every call writes the same two files, so both are read back before returning and the
        // next call may overwrite them. Without a summary the tool runs with --quiet.
        const fs::path out = work / "reference.wav", printed = work / "reference.txt";
        const std::string command = std::string(VELMORAN_TOOL) + " render " + input(channels).string() + " " +
                                    out.string() + " --module " + VELMORAN_MODULE + (summary ? " " : " --quiet ") +
                                    options + " > " + printed.string();
        // EXPECT rather than ASSERT, since this function returns a value. After a failed command
        // the test goes on with whatever the output file holds, already marked as failed.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        if (summary) {
            std::ifstream f(printed);
            summary->clear();
            // Keeps the four meter lines whole, spacing included, because Tally::summary() is
            // compared with them as one string. rfind with position 0 matches only at the start of
            // a line.
            for (std::string line; std::getline(f, line);)
                if (line.rfind("compressor:", 0) == 0 || line.rfind("expander:", 0) == 0 ||
                    line.rfind("gate:", 0) == 0 || line.rfind("limiter:", 0) == 0)
                    *summary += line + "\n";
        }
        return readWav(out);
    }

    static LilvWorld* world;
    static fs::path work;
};

LilvWorld* Lv2Bundle::world = nullptr;
fs::path Lv2Bundle::work;

// One instance as a host drives it: every port connected unless told
// otherwise, the block size offered through the options feature or not.
class Host
{
public:
    // Connects the control, meter and latency ports to members of this object, and the options
    // point at blockLength, so a Host must not move while its instance lives. Audio ports are left
    // to process(), which connects them for every run.
    Host(const LilvPlugin* p, double rate, int maxBlock, bool offerOptions = true) : plugin(p)
    {
        // The ports from kFirstAudioPort on are the audio inputs followed by as many outputs, so
        // half of them is the channel count: four such ports mean stereo.
        channels = static_cast<int>(lilv_plugin_get_num_ports(p) - kFirstAudioPort) / 2;
        blockLength = maxBlock;
        options[0] = {LV2_OPTIONS_INSTANCE, 0,           urids(LV2_BUF_SIZE__maxBlockLength), sizeof(std::int32_t),
                      urids(LV2_ATOM__Int), &blockLength};
        options[1] = {LV2_OPTIONS_INSTANCE, 0,           urids(LV2_BUF_SIZE__nominalBlockLength), sizeof(std::int32_t),
                      urids(LV2_ATOM__Int), &blockLength};
        // An option whose key and value are zero ends the list, as the null pointer ends the
        // feature list below.
        options[2] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        optionsFeature = {LV2_OPTIONS__options, options};
        features[0] = &urids.feature;
        features[1] = &optionsFeature;
        features[2] = nullptr;
        // Without offerOptions the instance gets no feature list at all, so neither the URID map
        // nor the block size reaches it.
        instance = lilv_plugin_instantiate(p, rate, offerOptions ? features : nullptr);
        // A refused instantiation leaves instance null for the test to check. Such a Host may only
        // be destroyed, since the other methods use the instance without looking.
        if (!instance)
            return;
        const std::size_t ports = lilv_plugin_get_num_ports(p);
        std::vector<float> mins(ports), maxs(ports), defaults(ports);
        lilv_plugin_get_port_ranges_float(p, mins.data(), maxs.data(), defaults.data());
        // Parameter ports come first, so a port's index is also its index in controls. Starting
        // from the described defaults gives every parameter a value even when a test restores no
        // preset.
        for (int i = 0; i < kParameterCount; ++i)
            controls[i] = defaults[static_cast<std::size_t>(i)];
        for (std::uint32_t i = 0; i < kParameterCount; ++i)
            lilv_instance_connect_port(instance, i, &controls[i]);
        for (std::uint32_t m = 0; m < kMeterPortCount; ++m)
            lilv_instance_connect_port(instance, kFirstMeterPort + m, &meters[m]);
        lilv_instance_connect_port(instance, kLatencyPort, &latency);
    }
    ~Host()
    {
        // deactivate is called only after an activate, and process() does that on its first call;
        // a Host that never processed is just freed.
        if (instance) {
            if (active)
                lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
    }

    // Takes effect at the next run, because the port is connected to this very float. Nothing is
    // limited or checked, so tests can send values out of range or NaN. Call it after restore(),
    // which overwrites the controls.
    void set(int index, float value) { controls[index] = value; }

    // The preset's port values, as hosts restore them.
    void restore(const char* presetUri, LilvWorld* world)
    {
        // Counted afresh for each preset, so that the final check proves that this preset alone
        // gave a value for every parameter.
        restored = 0;
        LilvNode* node = lilv_new_uri(world, presetUri);
        // Hosts load a preset's own file before they read it.
        lilv_world_load_resource(world, node);
        LilvState* state = lilv_state_new_from_world(world, &urids.map, node);
        lilv_node_free(node);
        ASSERT_NE(state, nullptr) << presetUri;
        // lilv calls the lambda once per port value of the preset. It captures nothing, so the
        // Host travels as the user pointer, and an ASSERT in it leaves only the lambda, not
        // restore().
        lilv_state_restore(
            state, instance,
            [](const char* symbol, void* self, const void* value, std::uint32_t size, std::uint32_t type) {
                auto* h = static_cast<Host*>(self);
                ASSERT_EQ(type, h->urids(LV2_ATOM__Float));
                ASSERT_EQ(size, sizeof(float));
                // The symbol is looked up among the parameter names and the value lands in the
                // connected control. A symbol that matches none is not counted.
                for (int i = 0; i < kParameterCount; ++i)
                    if (!std::strcmp(symbol, kEntryNames[i])) {
                        std::memcpy(&h->controls[i], value, sizeof(float));
                        ++h->restored;
                    }
            },
            this, 0, nullptr);
        lilv_state_free(state);
        EXPECT_EQ(restored, kParameterCount) << presetUri;
    }

    // Runs the interleaved input in blocks of the given sizes, cycled;
    // connectAudio false leaves every audio port unconnected; inPlace gives
    // each output the buffer of its input, as hosts may.
    Audio process(const Audio& in, const std::vector<int>& blocks, bool connectAudio = true, bool inPlace = false)
    {
        // Activated on the first call only, so later calls carry on with the plugin's state. This
        // lets a signal be split over two calls with a control changed in between.
        if (!active) {
            lilv_instance_activate(instance);
            active = true;
        }
        Audio out{channels, in.rate, std::vector<float>(in.samples.size())};
        std::vector<std::vector<float>> inBuf(static_cast<std::size_t>(channels)),
            outBuf(static_cast<std::size_t>(channels));
        std::size_t done = 0;
        // The sizes repeat until the input is used up and the last run is cut to what remains:
        // 1000 frames in blocks of 512 run as 512 and 488.
        for (std::size_t k = 0; done < in.frames(); ++k) {
            const std::size_t n =
                std::min<std::size_t>(static_cast<std::size_t>(blocks[k % blocks.size()]), in.frames() - done);
            for (int c = 0; c < channels; ++c) {
                auto& b = inBuf[static_cast<std::size_t>(c)];
                // Resizing may move the buffer, which is why the audio ports are connected anew
                // for each run, after the resize and not before.
                b.resize(n);
                outBuf[static_cast<std::size_t>(c)].assign(n, 0.0f);
                for (std::size_t i = 0; i < n; ++i)
                    b[i] = in.samples[(done + i) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
                lilv_instance_connect_port(instance, audioInputPort(c), connectAudio ? b.data() : nullptr);
                float* target = inPlace ? b.data() : outBuf[static_cast<std::size_t>(c)].data();
                lilv_instance_connect_port(instance, audioOutputPort(channels, c), connectAudio ? target : nullptr);
            }
            lilv_instance_run(instance, static_cast<std::uint32_t>(n));
            // The meters are added up after each run, before the next one can overwrite them.
            tally.add(meters, n);
            // Interleaves the run's result again. In place, the output is in the input buffers;
            // with the audio ports unconnected and not in place, it is the silence that outBuf was
            // filled with.
            for (int c = 0; c < channels; ++c)
                for (std::size_t i = 0; i < n; ++i)
                    out.samples[(done + i) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                        (inPlace ? inBuf : outBuf)[static_cast<std::size_t>(c)][i];
            done += n;
        }
        return out;
    }

    const LilvPlugin* plugin;
    LilvInstance* instance = nullptr;
    int channels = 0;
    float controls[kParameterCount] = {};
    float meters[kMeterPortCount] = {};
    // Starts at a value that no latency can have, so a test can tell whether the plugin has
    // written the port at all.
    float latency = -1.0f;
    int restored = 0; // port values the last preset gave

    // The meter ports after each run, summed up as `velmoran render` sums
    // up the VST module's meters after each block.
    struct Tally
    {
        float deepestReduction = 0.0f, deepestExpanderGain = 0.0f;
        std::size_t gateClosedFrames = 0, frames = 0;
        int limitedRuns = 0, runs = 0;
        void add(const float* m, std::size_t n)
        {
            // Compared by magnitude but stored with its sign, so the printed value keeps the sign
            // that the port reported.
            if (std::fabs(m[0]) > std::fabs(deepestReduction))
                deepestReduction = m[0];
            deepestExpanderGain = std::min(deepestExpanderGain, m[1]);
            // The state read after a run stands for the whole run: one closed run of 512 frames at
            // 48000 Hz adds 512 frames, about 0.011 s.
            if (m[2] < 0.5f)
                gateClosedFrames += n;
            if (m[3] >= 0.5f)
                ++limitedRuns;
            ++runs;
            frames += n;
        }
        // The wording, the padding and the two decimals have to match the tool's own lines
        // exactly, because the test compares the two texts as strings.
        std::string summary(int rate) const
        {
            char text[512];
            std::snprintf(text, sizeof text,
                          "compressor: deepest gain reduction %.2f dB\nexpander:   deepest gain %.2f dB\n"
                          "gate:       closed %.2f s of %.2f s\nlimiter:    limited %d of %d blocks\n",
                          static_cast<double>(deepestReduction), static_cast<double>(deepestExpanderGain),
                          static_cast<double>(gateClosedFrames) / rate, static_cast<double>(frames) / rate, limitedRuns,
                          runs);
            return text;
        }
    } tally;

private:
    UridMap urids;
    std::int32_t blockLength = 0;
    LV2_Options_Option options[3]{};
    LV2_Feature optionsFeature{};
    const LV2_Feature* features[3]{};
    bool active = false;
};

// Index of the first sample that differs, or -1.
long firstDifference(const Audio& a, const Audio& b)
{
    // Signals of different length count as different from the first sample on, so a missing or
    // short render cannot pass as equal.
    if (a.samples.size() != b.samples.size())
        return 0;
    // Compares bit patterns rather than values: 0.0 and -0.0 differ, while two NaNs with the same
    // bits are equal. The index counts samples, so 2001 in a stereo signal is frame 1000, second
    // channel.
    for (std::size_t i = 0; i < a.samples.size(); ++i)
        if (std::bit_cast<std::uint32_t>(a.samples[i]) != std::bit_cast<std::uint32_t>(b.samples[i]))
            return static_cast<long>(i);
    return -1;
}

// The position is the program number and the number at the end of the preset's URI, so the order
// is part of what the test checks.
const char* const kProgramNames[] = {
    "soft compression",   "limiting",   "expand",        "autogate",
    "medium compression", "soft clip",  "hard limiting", "all velmoran active",
    "hard compression",   "noise gate",
};

TEST_F(Lv2Bundle, DescribesBothPluginsWithPortsLatencyAndPresets)
{
    for (const auto& [uri, channels] : {std::pair{kStereoUri, 2}, std::pair{kSurroundUri, 6}}) {
        SCOPED_TRACE(uri);
        const LilvPlugin* p = plugin(uri);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(lilv_plugin_verify(p));
        ASSERT_EQ(lilv_plugin_get_num_ports(p), portCount(channels));
        LilvNode* input = lilv_new_uri(world, LV2_CORE__InputPort);
        LilvNode* control = lilv_new_uri(world, LV2_CORE__ControlPort);
        LilvNode* audio = lilv_new_uri(world, LV2_CORE__AudioPort);
        LilvNode* toggled = lilv_new_uri(world, LV2_CORE__toggled);
        LilvNode* unitOf = lilv_new_uri(world, LV2_UNITS__unit);
        // Physical units, as the VST host labels the values ("" for the
        // switches, the gate's state and the limiter's lamp).
        const std::map<std::string, std::string> units{{"AGOn", ""},
                                                       {"AGThresh", LV2_UNITS__db},
                                                       {"AGAttack", LV2_UNITS__ms},
                                                       {"AGRelease", LV2_UNITS__ms},
                                                       {"AGHold", LV2_UNITS__ms},
                                                       {"COn", ""},
                                                       {"CThresh", LV2_UNITS__db},
                                                       {"CRatio", LV2_UNITS__coef},
                                                       {"CAttack", LV2_UNITS__ms},
                                                       {"CRelease", LV2_UNITS__ms},
                                                       {"CAutoRelease", ""},
                                                       {"CMakeUp", LV2_UNITS__db},
                                                       {"EOn", ""},
                                                       {"EThresh", LV2_UNITS__db},
                                                       {"ERatio", LV2_UNITS__coef},
                                                       {"LOn", ""},
                                                       {"LThresh", LV2_UNITS__db},
                                                       {"LRelease", LV2_UNITS__ms},
                                                       {"SoftClip", ""},
                                                       {"CReduction", LV2_UNITS__db},
                                                       {"EGain", LV2_UNITS__db},
                                                       {"AGState", ""},
                                                       {"LActive", ""},
                                                       {"latency", LV2_UNITS__frame}};
        // Covers three ranges of ports: parameters and meters below kEntryCount, audio from
        // kFirstAudioPort on, and the latency port between them, of which the loop checks the unit
        // only.
        for (std::uint32_t i = 0; i < lilv_plugin_get_num_ports(p); ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(p, i);
            const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(p, port));
            LilvNode* name = lilv_port_get_name(p, port);
            const std::string shown = lilv_node_as_string(name);
            lilv_node_free(name);
            if (i < kFirstAudioPort) {
                LilvNodes* unit = lilv_port_get_value(p, port, unitOf);
                // A port without a unit counts as an empty string. units.at() throws for a symbol
                // that the table lacks, so a port added before the audio ports needs an entry
                // there too.
                EXPECT_EQ(unit ? std::string(lilv_node_as_uri(lilv_nodes_get_first(unit))) : "", units.at(symbol))
                    << symbol;
                lilv_nodes_free(unit);
            }
            if (i < kEntryCount) {
                EXPECT_EQ(symbol, kEntryNames[i]);
                EXPECT_EQ(shown, std::string(kEntryNames[i]) + (hasOffSuffix(static_cast<int>(i)) ? "/Off" : ""));
                EXPECT_TRUE(lilv_port_is_a(p, port, control));
                // Both parameters and meters are control ports, but only the first kParameterCount
                // of them are inputs. The limiter's lamp is the one toggled port that is not a
                // switch.
                EXPECT_EQ(lilv_port_is_a(p, port, input), i < kParameterCount) << symbol;
                EXPECT_EQ(lilv_port_has_property(p, port, toggled), isSwitch(static_cast<int>(i)) || i == kLimitActive)
                    << symbol;
            } else if (i >= kFirstAudioPort) {
                EXPECT_TRUE(lilv_port_is_a(p, port, audio));
                // All inputs come before the first output, so that output's index divides the two
                // directions.
                EXPECT_EQ(lilv_port_is_a(p, port, input), i < audioOutputPort(channels, 0));
            }
        }
        EXPECT_TRUE(lilv_plugin_has_latency(p));
        EXPECT_EQ(lilv_plugin_get_latency_port_index(p), kLatencyPort);
        LilvNode* hardRt = lilv_new_uri(world, LV2_CORE__hardRTCapable);
        EXPECT_TRUE(lilv_plugin_has_feature(p, hardRt));
        // Hosts that offer no features at all can load the plugin only if it requires none; the
        // last test instantiates it that way.
        EXPECT_EQ(lilv_nodes_size(lilv_plugin_get_required_features(p)), 0u);
        for (LilvNode* n : {input, control, audio, toggled, unitOf, hardRt})
            lilv_node_free(n);

        // The factory programs by name.
        LilvNode* presetClass = lilv_new_uri(world, LV2_PRESETS__Preset);
        LilvNode* label = lilv_new_uri(world, LILV_NS_RDFS "label");
        LilvNodes* presets = lilv_plugin_get_related(p, presetClass);
        std::map<std::string, std::string> found;
        LILV_FOREACH(nodes, it, presets)
        {
            const LilvNode* preset = lilv_nodes_get(presets, it);
            // A preset's label is in its own file, so without this load the search below would not
            // find it.
            lilv_world_load_resource(world, preset);
            LilvNodes* labels = lilv_world_find_nodes(world, preset, label, nullptr);
            ASSERT_EQ(lilv_nodes_size(labels), 1u);
            found[lilv_node_as_uri(preset)] = lilv_node_as_string(lilv_nodes_get_first(labels));
            lilv_nodes_free(labels);
        }
        lilv_nodes_free(presets);
        lilv_node_free(label);
        lilv_node_free(presetClass);
        ASSERT_EQ(found.size(), 10u);
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ(found[kPresetPrefix + std::to_string(k)], kProgramNames[k]);
    }
}

// Every preset renders as `velmoran render` renders that program with the
// VST module, in the host's blocks of 512 frames and in odd ones.
TEST_F(Lv2Bundle, EveryPresetRendersAsVelmoranRenderDoes)
{
    // The instance is told 512 frames at most, so 4097, 2000 and 4096 also test runs longer than
    // announced. One reference serves all three lists, which shows that the output does not depend
    // on how the signal is cut.
    const std::vector<std::vector<int>> blockings = {{512}, {1, 37, 511, 4097, 2000, 3}, {4096}};
    for (const auto& [uri, channels] : {std::pair{kSurroundUri, 6}, std::pair{kStereoUri, 2}}) {
        const Audio in = readWav(input(channels));
        for (int program = 0; program < 10; ++program) {
            const Audio expected = reference(channels, "--program " + std::to_string(program));
            for (const auto& blocks : blockings) {
                SCOPED_TRACE(std::string(uri) + " program " + std::to_string(program) + " first block " +
                             std::to_string(blocks[0]));
                // A new instance for each list of sizes, so that no state from one render reaches
                // the next.
                Host host(plugin(uri), in.rate, 512);
                ASSERT_NE(host.instance, nullptr);
                host.restore((kPresetPrefix + std::to_string(program)).c_str(), world);
                EXPECT_EQ(firstDifference(host.process(in, blocks), expected), -1);
            }
        }
    }
}

// A port value is the value typed into the VST host; a value out of range
// is limited and one that is not a number changes nothing.
TEST_F(Lv2Bundle, PortValuesMatchTypedValuesOutOfRangeLimitedNanIgnored)
{
    const Audio in = readWav(input(2));
    const Audio expected = reference(2, "--program 1 --set LThresh=-30 --set LRelease=20.5");
    struct Case
    {
        float ceiling, release;
    } const cases[] = {{-30.0f, 20.5f}, {-300.0f, 20.5f}};
    // Both cases are held against the one render at -30: a ceiling of -300 has to be limited to
    // -30 and then give the very same samples.
    for (const Case& c : cases) {
        Host host(plugin(kStereoUri), in.rate, 512);
        host.restore((std::string(kPresetPrefix) + "1").c_str(), world);
        host.set(kLimitCeiling, c.ceiling);
        host.set(kLimitRelease, c.release);
        EXPECT_EQ(firstDifference(host.process(in, {512}), expected), -1) << c.ceiling;
    }
    // NaN after a valid value: the valid value stays.
    Host host(plugin(kStereoUri), in.rate, 512);
    host.restore((std::string(kPresetPrefix) + "1").c_str(), world);
    host.set(kLimitCeiling, -30.0f);
    host.set(kLimitRelease, 20.5f);
    // Frames 0 to 511 run with valid values and the rest with NaN and infinity in the same ports.
    // Since both calls use one instance, the joined output must equal a render that kept the valid
    // values throughout.
    Audio head{2, in.rate, std::vector<float>(in.samples.begin(), in.samples.begin() + 2 * 512)};
    Audio tail{2, in.rate, std::vector<float>(in.samples.begin() + 2 * 512, in.samples.end())};
    Audio out = host.process(head, {512});
    host.set(kLimitCeiling, NAN);
    host.set(kLimitRelease, INFINITY);
    const Audio rest = host.process(tail, {512});
    out.samples.insert(out.samples.end(), rest.samples.begin(), rest.samples.end());
    EXPECT_EQ(firstDifference(out, expected), -1);
}

// The latency port tells where an impulse comes out, for every combination
// of the three look-ahead stages.
TEST_F(Lv2Bundle, LatencyPortIsWhereAnImpulseComesOut)
{
    for (const double rate : {48000.0, 44100.0}) {
        for (int mask = 0; mask < 8; ++mask) {
            // One bit per stage: mask 5 turns on the gate and the limiter and leaves the
            // compressor off.
            const bool gate = mask & 1, comp = mask & 2, limit = mask & 4;
            SCOPED_TRACE("rate " + std::to_string(rate) + " gate " + std::to_string(gate) + " comp " +
                         std::to_string(comp) + " limit " + std::to_string(limit));
            Host host(plugin(kStereoUri), rate, 256);
            ASSERT_NE(host.instance, nullptr);
            // Turns off every switch but the compressor's auto release, so that no stage outside
            // the three under test takes part.
            for (int i = 0; i < kParameterCount; ++i)
                if (isSwitch(i) && i != kCompAutoRelease)
                    host.set(i, 0.0f);
            host.set(kGateOn, gate);
            // Far below the impulse, whose 0.5 is about -6 dB, so that the gate opens for it.
            host.set(kGateThreshold, -80.0f);
            host.set(kCompOn, comp);
            host.set(kLimitOn, limit);
            Audio in{2, static_cast<int>(rate), std::vector<float>(2 * 8192, 0.0f)};
            // The impulse is in frame 100 of both channels, leaving silence before it in which a
            // too early output would show.
            in.samples[2 * 100] = in.samples[2 * 100 + 1] = 0.5f;
            const Audio out = host.process(in, {256});
            long first = -1;
            for (std::size_t i = 0; i < out.frames() && first < 0; ++i)
                if (out.samples[2 * i] != 0.0f)
                    first = static_cast<long>(i);
            // Fails both when nothing came out, with first still -1, and when something came out
            // before the impulse went in. An impulse that comes out at frame 340 would mean a
            // latency of 240.
            ASSERT_GE(first, 100);
            EXPECT_EQ(static_cast<long>(host.latency), first - 100);
            EXPECT_EQ(host.latency,
                      APVelmoranAlgo::stageLatency(static_cast<float>(static_cast<int>(rate)), gate, comp, limit));
            // With all three stages on the latency must be above zero; otherwise the comparisons
            // above could all hold with plain zeros.
            if (mask == 7) {
                EXPECT_GT(host.latency, 0.0f);
            }
        }
    }
}

// The meter ports report what the VST module's meters report, run for
// block: compressor and expander depth, gate closed time, limited blocks.
TEST_F(Lv2Bundle, MeterPortsReportAsTheVstModuleDoes)
{
    const Audio in = readWav(input(6));
    for (const int program : {2, 3, 7, 8}) {
        SCOPED_TRACE("program " + std::to_string(program));
        std::string expected;
        reference(6, "--program " + std::to_string(program), &expected);
        Host host(plugin(kSurroundUri), in.rate, 512);
        host.restore((kPresetPrefix + std::to_string(program)).c_str(), world);
        // Only the tally matters here, so the audio is dropped. The block size does matter,
        // because limited blocks are counted per run and gate time in whole runs.
        host.process(in, {512});
        EXPECT_EQ(host.tally.summary(in.rate), expected);
    }
}

// The bundle runs the VST module's stages: one sample whose square no float
// holds, then quiet audio, is forgotten within the stage's release here as
// there (the gate closes again, the compressor lets go, the expander
// expands again), against a twin that never had the sample.
TEST_F(Lv2Bundle, AHugeSampleIsForgottenWithinTheStagesRelease)
{
    // The levels are chosen against the thresholds: 0.003 is about -50 dB, below the -40 of gate
    // and expander, while 0.1 is -20 dB, above the compressor's -30. Each stage thus has work to
    // do on the quiet signal.
    struct Case
    {
        int on, threshold;
        float thresholdDb, level;
    } const cases[] = {
        {kGateOn, kGateThreshold, -40.0f, 0.003f},
        {kCompOn, kCompThreshold, -30.0f, 0.1f},
        {kExpOn, kExpThreshold, -40.0f, 0.003f},
    };
    constexpr int kFrames = 300 * 256; // 1.6 s, beyond every release
    for (const Case& c : cases) {
        SCOPED_TRACE(kEntryNames[c.on]);
        Audio quiet{2, 48000, std::vector<float>(2 * kFrames)};
        for (int i = 0; i < kFrames; ++i)
            for (int ch = 0; ch < 2; ++ch)
                quiet.samples[2 * static_cast<std::size_t>(i) + static_cast<std::size_t>(ch)] =
                    c.level * std::sin(0.03f * static_cast<float>(i) * static_cast<float>(ch + 1));
        Audio spiked = quiet;
        // Sample 200 is frame 100 of the first channel. Its square, 1e40, is beyond the largest
        // float of about 3.4e38.
        spiked.samples[200] = 1.0e20f;
        Audio outputs[2];
        for (int k = 0; k < 2; ++k) {
            Host host(plugin(kStereoUri), 48000.0, 256);
            ASSERT_NE(host.instance, nullptr);
            for (int i = 0; i < kParameterCount; ++i)
                if (isSwitch(i))
                    host.set(i, 0.0f);
            host.set(c.on, 1.0f);
            host.set(c.threshold, c.thresholdDb);
            host.set(kExpRatio, 2.0f);
            outputs[k] = host.process(k == 0 ? spiked : quiet, {256});
        }
        float apart = 0.0f;
        // Looks at the last 256 frames only, long after the spike, where the two outputs may
        // differ by at most one hundredth of the signal's level.
        for (std::size_t i = outputs[0].samples.size() - 2 * 256; i < outputs[0].samples.size(); ++i)
            apart = std::max(apart, std::fabs(outputs[0].samples[i] - outputs[1].samples[i]));
        EXPECT_LE(apart, 0.01f * c.level);
    }
}

// Hosts that give little or give wrongly: no features, nothing connected,
// runs far longer than announced, rates out of range.
TEST_F(Lv2Bundle, MinimalAndHostileHostsNeverCrash)
{
    const LilvPlugin* p = plugin(kSurroundUri);
    // 999 and 768001 lie just outside the accepted range, and the next loop takes 1000 and 768000,
    // so together they fix both ends as inclusive.
    for (const double rate : {0.0, 999.0, 768001.0, -48000.0, double(NAN), double(INFINITY)}) {
        Host refused(p, rate, 512);
        EXPECT_EQ(refused.instance, nullptr) << rate;
    }
    for (const double rate : {1000.0, 768000.0}) {
        Host accepted(p, rate, 512);
        EXPECT_NE(accepted.instance, nullptr) << rate;
    }

    // Nothing connected at all, then a zero-length run.
    {
        LilvInstance* bare = lilv_plugin_instantiate(p, 48000.0, nullptr);
        ASSERT_NE(bare, nullptr);
        lilv_instance_activate(bare);
        lilv_instance_run(bare, 10000);
        lilv_instance_run(bare, 0);
        lilv_instance_deactivate(bare);
        lilv_instance_free(bare);
    }

    // No block size offered, runs longer than the default maximum, meters and
    // latency unconnected (ffmpeg's way): as the VST module renders.
    const Audio in = readWav(input(6));
    const Audio expected = reference(6, "--program 7");
    {
        Host host(p, in.rate, 0, false);
        ASSERT_NE(host.instance, nullptr);
        host.restore((std::string(kPresetPrefix) + "7").c_str(), world);
        // The constructor connected these ports to members, so they are disconnected here by
        // connecting null. The latency still being -1 after the runs shows that the old address
        // was not written.
        for (std::uint32_t m = 0; m < kMeterPortCount; ++m)
            lilv_instance_connect_port(host.instance, kFirstMeterPort + m, nullptr);
        lilv_instance_connect_port(host.instance, kLatencyPort, nullptr);
        EXPECT_EQ(firstDifference(host.process(in, {512, 9000, 70000}), expected), -1);
        EXPECT_EQ(host.latency, -1.0f);
    }
    // Outputs in the inputs' buffers.
    {
        Host host(p, in.rate, 512);
        host.restore((std::string(kPresetPrefix) + "7").c_str(), world);
        EXPECT_EQ(firstDifference(host.process(in, {512}, true, true), expected), -1);
    }
    // Audio ports unconnected, in runs longer than the announced block.
    {
        Host host(p, in.rate, 64);
        // The output is of no interest: the run has to finish without buffers, and a latency no
        // longer at -1 shows that the plugin still reported it.
        host.process(in, {1000}, false);
        EXPECT_GE(host.latency, 0.0f);
    }
}

} // namespace
