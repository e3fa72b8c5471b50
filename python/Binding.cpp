// velmoran._velmoran: the C++ half of the Python package. The package's
// Python half (velmoran/__init__.py) builds the public interface on it.
// Every call into the host releases the interpreter's lock, so that
// threads process in parallel; numpy arrays are read and made while it is
// held.
#include "host/Module.h"
#include "host/Preset.h"
#include "python/FileJob.h"
#include "python/PluginCore.h"
#include "tools/velmoran/AudioFile.h"
#include "tools/velmoran/Report.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace py = pybind11;

namespace {

using FloatArray = py::array_t<float, py::array::c_style | py::array::forcecast>;

// (channels, frames) or (frames,) of any float type, as C-ordered float32.
FloatArray planarAudio(const py::array& audio)
{
    // Kind 'f' covers every numpy float width. Integer samples stop here because forcecast would
    // convert them unscaled: a 16-bit 16384 would become 16384.0, not 0.5.
    const char kind = audio.dtype().kind();
    if (kind != 'f')
        throw py::type_error("audio must be an array of floats (float32 or float64), not " +
                             std::string(py::str(audio.dtype())));
    // A zero-dimensional array fails here too, so callers may read shape(0) unchecked, and
    // shape(1) whenever the array isn't one-dimensional.
    if (audio.ndim() != 1 && audio.ndim() != 2)
        throw py::value_error("audio must have the shape (channels, frames) or (frames,), not " +
                              std::to_string(audio.ndim()) + " dimensions");
    // An array that is already C-ordered float32 comes back as it is, sharing the caller's memory;
    // others are copied. On failure ensure clears the Python error and returns an empty handle,
    // hence the test below.
    FloatArray converted = FloatArray::ensure(audio);
    if (!converted)
        throw py::type_error("audio does not convert to float32");
    return converted;
}

// Runs one whole array through the core into a new array. It is bound without the Release guard
// because it handles numpy objects, and unlocks only around the core's call.
py::array_t<float> process(pyhost::PluginCore& core, const py::array& audio, std::optional<double> sampleRate)
{
    const FloatArray in = planarAudio(audio);
    const bool mono = in.ndim() == 1;
    const py::ssize_t channels = mono ? 1 : in.shape(0);
    const py::ssize_t frames = mono ? in.shape(0) : in.shape(1);
    // The output copies the input's shape, so (frames,) returns as (frames,) and (1, frames) keeps
    // both dimensions. It is a separate array because the input may be the caller's own memory.
    FloatArray out(std::vector<py::ssize_t>(in.shape(), in.shape() + in.ndim()));
    const float* from = in.data();
    float* to = out.mutable_data();
    {
        // The pointers were taken under the lock, and in and out keep their memory alive
        // meanwhile. If the core throws, unwinding takes the lock back before the exception is
        // translated.
        py::gil_scoped_release unlocked;
        // The channel count is capped before it narrows to int: 4294967298 channels would
        // otherwise wrap to 2, but arrive as 1048576. Without a sample_rate argument the core gets
        // its own rate.
        core.process(from, to, static_cast<int>(std::min<py::ssize_t>(channels, 1 << 20)), frames,
                     sampleRate ? *sampleRate : core.sampleRate());
    }
    return out;
}

// The values go over unchanged, so a NaN stays a NaN here, unlike gain_change_lu in recordDict.
py::dict loudnessDict(const tool::Loudness& l)
{
    py::dict d;
    d["integrated_lufs"] = l.integrated;
    d["range_lu"] = l.range;
    d["true_peak_dbtp"] = l.truePeak;
    d["sample_peak_dbfs"] = l.samplePeak;
    return d;
}

// Makes Python objects throughout, so the caller must hold the interpreter's lock; render calls it
// after its unlocked block has ended.
py::dict recordDict(const pyhost::FileRecord& r)
{
    py::list levels;
    for (const pyhost::ChannelLevels& l : r.levels) {
        py::dict d;
        d["in_peak_db"] = l.inPeakDb;
        d["in_rms_db"] = l.inRmsDb;
        d["out_peak_db"] = l.outPeakDb;
        d["out_rms_db"] = l.outRmsDb;
        levels.append(d);
    }
    py::dict d;
    d["input"] = r.input;
    d["output"] = r.output;
    d["channels"] = r.channels;
    d["sample_rate"] = r.sampleRate;
    d["frames"] = r.frames;
    d["levels"] = levels;
    // The meters key is present either way. None tells Python that there were no meters, so the
    // record's numbers can't pass for real readings.
    if (r.meters) {
        py::dict m;
        m["compressor_reduction_db"] = r.deepestReduction;
        m["expander_gain_db"] = r.deepestExpanderGain;
        m["gate_closed_seconds"] = r.gateClosedSeconds;
        m["limited_blocks"] = r.limitedBlocks;
        m["blocks"] = r.blocks;
        d["meters"] = m;
    } else {
        d["meters"] = py::none();
    }
    d["summary"] = r.summary;
    d["note"] = r.note;
    d["render_seconds"] = r.renderSeconds;
    py::dict loudness;
    loudness["input"] = loudnessDict(r.inLoudness);
    loudness["output"] = loudnessDict(r.outLoudness);
    const double gain = tool::gainChange(r.inLoudness, r.outLoudness);
    // A NaN gain change becomes None. Both branches are wrapped in py::object because the
    // conditional operator needs one common type.
    loudness["gain_change_lu"] = std::isnan(gain) ? py::object(py::none()) : py::object(py::float_(gain));
    d["loudness"] = loudness;
    return d;
}

} // namespace

PYBIND11_MODULE(_velmoran, m)
{
    m.doc() = "The host library of Velmoran's command-line tool, for the velmoran package.";

    // Static, so that the translator below can use it without capturing anything. It derives from
    // RuntimeError, so Python code catching that catches this as well.
    static py::exception<std::runtime_error> error(m, "VelmoranError", PyExc_RuntimeError);
    // pybind11's translator type takes the pointer by value.
    py::register_exception_translator([](std::exception_ptr thrown) { // NOLINT(performance-unnecessary-value-param)
        // Rethrowing is how the type is found. An exception that matches no handler leaves the
        // lambda, and pybind11 offers it to the next translator.
        try {
            if (thrown)
                std::rethrow_exception(thrown);
        } catch (const tool::UsageError& e) {
            // Wrong use becomes ValueError, for instance a render whose output path is its input;
            // the handlers below turn failures of the work itself into VelmoranError.
            PyErr_SetString(PyExc_ValueError, e.what());
        } catch (const tool::Failure& e) {
            error(e.what());
        } catch (const host::HostError& e) {
            error(e.what());
        } catch (const host::PresetError& e) {
            error(e.what());
        }
    });

    using Core = pyhost::PluginCore;
    using Release = py::call_guard<py::gil_scoped_release>;
    // Release spans only the C++ call: pybind11 converts the arguments before it and the result
    // after it, with the lock held. It therefore suits methods with plain C++ types; those that
    // handle Python objects themselves unlock by hand.
    py::class_<Core>(m, "Core")
        .def(py::init<const std::string&, double, int>(), py::arg("path"), py::arg("sample_rate"),
             py::arg("block_size"), Release())
        .def_property_readonly("path", &Core::path, Release())
        .def_property_readonly("effect_name", &Core::effectName, Release())
        .def_property_readonly("sample_rate", &Core::sampleRate, Release())
        .def_property_readonly("block_size", &Core::blockSize, Release())
        .def_property_readonly("inputs", &Core::inputs, Release())
        .def_property_readonly("outputs", &Core::outputs, Release())
        .def_property_readonly("uses_chunks", &Core::usesChunks, Release())
        .def_property_readonly("parameter_count", &Core::parameterCount, Release())
        .def("parameter_name", &Core::parameterName, Release())
        .def("parameter_label", &Core::parameterLabel, Release())
        .def("parameter_display", &Core::parameterDisplay, Release())
        .def("normalized", &Core::normalized, Release())
        .def("set_normalized", &Core::setNormalized, Release())
        .def("find_parameter", &Core::findParameter, Release())
        .def(
            "ends",
            [](Core& core, int index) {
                // Declared outside the unlocked block so that the tuple can be made once the lock
                // is back. A Release guard would cover make_tuple as well.
                pyhost::ParameterEnds ends;
                {
                    py::gil_scoped_release unlocked;
                    ends = core.ends(index);
                }
                return py::make_tuple(ends.low, ends.high, ends.unit);
            },
            py::arg("index"))
        .def("set", &Core::set, Release())
        .def("program_names", &Core::programNames, Release())
        .def_property_readonly("program", &Core::program, Release())
        .def("select_program", &Core::selectProgram, Release())
        .def_property_readonly("latency", &Core::latency, Release())
        .def("chunk",
             [](Core& core) {
                 // Returned as bytes, since the vector itself would reach Python as a list of
                 // integers. The explicit size keeps zero bytes inside the chunk.
                 std::vector<std::uint8_t> bytes;
                 {
                     py::gil_scoped_release unlocked;
                     bytes = core.chunk();
                 }
                 return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
             })
        .def("set_chunk",
             [](Core& core, const py::bytes& data) {
                 // Copied with its full length while the lock is held, so embedded zero bytes
                 // survive and setChunk works on memory that Python doesn't own.
                 const std::string text = data;
                 const std::vector<std::uint8_t> bytes(text.begin(), text.end());
                 py::gil_scoped_release unlocked;
                 return core.setChunk(bytes);
             })
        .def("reset", &Core::reset, Release())
        .def("process", &process, py::arg("audio"), py::arg("sample_rate") = py::none());

    using Renderer = pyhost::FileRenderer;
    py::class_<Renderer>(m, "FileRenderer")
        .def(py::init([](const std::string& module, std::optional<std::string> program, const std::string& preset,
                         std::vector<std::string> sets, int block, bool align) {
                 // Checked before the renderer is built, so a bad block size raises ValueError
                 // without loading the module.
                 if (block < 1 || block > Core::kMaxBlock)
                     throw py::value_error("block must be from 1 to " + std::to_string(Core::kMaxBlock));
                 tool::ProcessOptions options;
                 options.module = module;
                 options.program = std::move(program);
                 options.preset = preset;
                 options.sets = std::move(sets);
                 options.block = block;
                 options.align = align;
                 // Construction loads the module and configures a trial instance, so it runs
                 // unlocked; the options hold only C++ values by now.
                 py::gil_scoped_release unlocked;
                 return std::make_unique<Renderer>(std::move(options));
             }),
             py::arg("module"), py::arg("program"), py::arg("preset"), py::arg("sets"), py::arg("block"),
             py::arg("align"))
        .def(
            "render",
            [](Renderer& renderer, const std::string& in, const std::string& out) {
                // Filled without the lock, then turned into a dict with it.
                pyhost::FileRecord record;
                {
                    py::gil_scoped_release unlocked;
                    record = renderer.render(in, out);
                }
                return recordDict(record);
            },
            py::arg("input"), py::arg("output"));

    // Returns the samples as (channels, frames) together with the sample rate; a mono file still
    // gives two dimensions, (1, frames).
    m.def(
        "read_audio",
        [](const std::string& path) {
            tool::AudioFormat format;
            std::vector<float> interleaved;
            {
                py::gil_scoped_release unlocked;
                // Decoding goes into a C++ vector first, because a numpy array can't be created
                // while the lock is released.
                interleaved = tool::readAudioFile(path, &format);
            }
            const auto channels = static_cast<py::ssize_t>(format.channels);
            const auto frames = static_cast<py::ssize_t>(format.frames);
            py::array_t<float> planar({channels, frames});
            float* to = planar.mutable_data();
            // Turns frame order into channel order: in a stereo file of 100 frames, channel 1 of
            // frame 3 moves from index 7 to 103.
            for (py::ssize_t c = 0; c < channels; ++c)
                for (py::ssize_t i = 0; i < frames; ++i)
                    to[c * frames + i] = interleaved[static_cast<std::size_t>(i * channels + c)];
            return py::make_tuple(planar, format.sampleRate);
        },
        py::arg("path"));
    m.def(
        "write_audio",
        [](const std::string& path, const py::array& audio, int sampleRate) {
            const FloatArray in = planarAudio(audio);
            const bool mono = in.ndim() == 1;
            const py::ssize_t channels = mono ? 1 : in.shape(0);
            const py::ssize_t frames = mono ? in.shape(0) : in.shape(1);
            // An array of shape (0, frames) passes planarAudio, and writeAudio divides by the
            // channel count.
            if (channels < 1)
                throw py::value_error("audio has no channels");
            if (sampleRate < 1)
                throw py::value_error("sample_rate must be positive");
            std::vector<float> interleaved(static_cast<std::size_t>(channels * frames));
            const float* from = in.data();
            // The reverse of read_audio's loop, done under the lock because it reads numpy memory;
            // the writing after it needs only the vector.
            for (py::ssize_t c = 0; c < channels; ++c)
                for (py::ssize_t i = 0; i < frames; ++i)
                    interleaved[static_cast<std::size_t>(i * channels + c)] = from[c * frames + i];
            // Declared last and so destroyed first: the lock is back before in drops its reference
            // to the array.
            py::gil_scoped_release unlocked;
            pyhost::writeAudio(path, static_cast<int>(channels), sampleRate, interleaved);
        },
        py::arg("path"), py::arg("audio"), py::arg("sample_rate"));
}
