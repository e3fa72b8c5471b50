"""velmoran.Plugin: parameters in their own units, programs, latency and
processing of numpy arrays, through the built module."""
import re
import sys
import threading

import pytest

pytest.importorskip("numpy")
pytest.importorskip("velmoran")
from conftest import np, run_tool, same_audio, signal, velmoran


@pytest.fixture
def plugin():
    return velmoran.Plugin()


def test_identity_and_parameters_as_the_module_shows_them(plugin, tool):
    assert plugin.name == "Velmoran" and (plugin.inputs, plugin.outputs) == (6, 6)
    assert plugin.sample_rate == 48000 and plugin.block_size == 512
    info = run_tool(tool, "info").stdout
    # Every parameter, under the name and with the value `velmoran info` lists.
    listed = re.findall(r"^\s+\d+\s+(\S+)\s+(\S+)", info.split("parameters:")[1].split("meters:")[0], re.M)[1:]
    assert list(plugin.parameters) == [name for name, _ in listed]
    for name, display in listed:
        expected = {"On": True, "Off": False}.get(display, None)
        assert plugin.parameters[name] == (float(display) if expected is None else expected)


@pytest.mark.parametrize(
    "name, value, reads",
    [
        ("CThresh", -18, -18.0),
        ("cthresh", -18.5, -18.5),  # any case
        ("COn", False, False),  # without "/Off"
        ("COn/Off", True, True),
        ("6", -20, -20.0),  # by index
        ("CRelease", "250 ms", 250.0),  # with the unit, as the tool takes it
        ("LOn", "on", True),
        ("CThresh", np.float64(-3.25), -3.25),
    ],
)
def test_setting_in_the_parameters_own_units(plugin, name, value, reads):
    plugin.parameters[name] = value
    assert plugin.parameters[name] == reads


@pytest.mark.parametrize(
    "name, value, message",
    [
        ("CThresh", -80, "CThresh must be from -60.00 to 0.00 dB, not '-80.0'"),
        ("CThresh", 0.1, "CThresh must be from -60.00 to 0.00 dB"),
        ("AGAttack", 1e6, "AGAttack must be from"),
        ("COn", 2, "is a switch"),
        ("CThresh", float("nan"), "not finite"),
        ("CThresh", "loud", "does not read as a number"),
    ],
)
def test_values_the_tool_refuses_raise_value_error_and_change_nothing(plugin, name, value, message):
    before = dict(plugin.parameters)
    with pytest.raises(ValueError, match=re.escape(message)):
        plugin.parameters[name] = value
    assert dict(plugin.parameters) == before


def test_unknown_parameters_are_key_errors(plugin):
    with pytest.raises(KeyError):
        plugin.parameters["Volume"]
    with pytest.raises(KeyError):
        plugin.parameters["Volume"] = 1
    assert "Volume" not in plugin.parameters and "CThresh" in plugin.parameters


def test_ranges_and_units(plugin):
    assert plugin.parameters.range("CThresh") == (-60.0, 0.0)
    assert plugin.parameters.unit("CThresh") == "dB"
    assert plugin.parameters.range("COn") == (False, True)
    assert plugin.parameters.unit("CRatio") == ""
    info = plugin.parameters.info("CRelease")
    assert (info.index, info.unit, info.value) == (9, "ms", plugin.parameters["CRelease"])
    assert info.low < info.value < info.high
    # Asking for the range leaves the value alone.
    assert plugin.parameters["CRelease"] == info.value


def test_programs_by_index_and_name(plugin, tool):
    listed = re.findall(r"^\s+(\d+)\s+(.+?)\s+delay (\d+) frames$", run_tool(tool, "info").stdout, re.M)
    assert plugin.programs == [name for _, name, _ in listed]
    for index, name, delay in listed:
        plugin.program = name
        assert plugin.program == int(index)
        # For Velmoran the latency is the delay of the stages on now.
        assert plugin.latency == int(delay)
    plugin.program = 3
    assert plugin.program == 3 and plugin.parameters["AGOn/Off"] is True
    for bad in (10, -1, "no such program"):
        with pytest.raises(ValueError):
            plugin.program = bad
    assert plugin.program == 3


def test_latency_is_where_an_impulse_comes_out(plugin):
    impulse = np.zeros(2048, np.float32)
    impulse[0] = 0.01  # far below every threshold: the gains stay constant
    for limiter in (False, True):
        plugin.parameters["LOn"] = limiter
        plugin.reset()
        out = plugin.process(impulse)
        assert int(np.argmax(np.abs(out))) == plugin.latency
    assert plugin.latency > 0


def test_process_keeps_the_shape_and_gives_float32(plugin):
    stereo = signal(2, 9000)
    out = plugin.process(stereo)
    assert out.shape == stereo.shape and out.dtype == np.float32 and out is not stereo
    assert not np.array_equal(out, stereo)
    plugin.reset()
    mono = plugin.process(stereo[0])
    assert mono.shape == (9000,) and mono.dtype == np.float32
    # float64 and views in any layout are converted, and the input is left alone.
    copy = stereo.copy()
    for variant in (stereo.astype(np.float64), np.asfortranarray(stereo), stereo.T.copy().T):
        plugin.reset()
        assert same_audio(plugin.process(variant), out)
    assert np.array_equal(stereo, copy)
    assert plugin.process(np.zeros((2, 0), np.float32)).shape == (2, 0)


@pytest.mark.parametrize(
    "audio, error",
    [
        (np.zeros((7, 100), np.float32), ValueError),  # more channels than the module's six inputs
        (np.zeros((0, 100), np.float32), ValueError),
        (np.zeros((2, 3, 100), np.float32), ValueError),
        (np.zeros((2, 100), np.int16), TypeError),
        (np.zeros((2, 100), np.complex64), TypeError),
    ],
)
def test_audio_the_module_cannot_take_is_refused(plugin, audio, error):
    with pytest.raises(error):
        plugin.process(audio)


def test_successive_calls_continue_one_stream(plugin):
    audio = signal(3, 20000)
    whole = plugin.process(audio)
    plugin.reset()
    pieces = [plugin.process(audio[:, a:b]) for a, b in ((0, 1), (1, 777), (777, 9000), (9000, 20000))]
    assert same_audio(np.concatenate(pieces, axis=1), whole)
    # Another channel count or rate starts afresh, as reset does.
    plugin.process(audio[:2])
    assert same_audio(plugin.process(audio), whole)
    plugin.process(audio, sample_rate=44100)
    assert plugin.sample_rate == 44100
    assert not same_audio(plugin.process(audio, sample_rate=48000), plugin.process(audio))
    with pytest.raises(ValueError, match="sample rates"):
        plugin.process(audio, sample_rate=1)


def test_non_finite_input_as_the_module_handles_it_in_a_render(plugin, tool, tmp_path):
    audio = signal(2, 6000)
    audio[0, 1000] = np.nan
    audio[1, 3000:3010] = np.inf
    velmoran.write_audio(tmp_path / "in.wav", audio, 48000)
    run_tool(tool, "render", tmp_path / "in.wav", tmp_path / "out.wav", "--quiet")
    rendered, _ = velmoran.read_audio(tmp_path / "out.wav")
    assert same_audio(plugin.process(audio), rendered)


def test_processing_releases_the_interpreter(plugin):
    """The main thread counts while a worker processes. With the switch
    interval far longer than the call, the interpreter changes threads only
    when the worker lets go of its lock: held through the call, the count
    could not move between the worker's readings before and after it."""
    audio = signal(6, 48000 * 4)
    count, readings = [0], []
    started, done = threading.Event(), threading.Event()

    def work():
        started.set()
        before = count[0]
        plugin.process(audio)
        readings.append(count[0] - before)
        done.set()

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1.0)
    try:
        worker = threading.Thread(target=work)
        worker.start()
        started.wait()
        while not done.is_set():
            count[0] += 1
        worker.join()
    finally:
        sys.setswitchinterval(interval)
    assert readings[0] > 0


def test_bad_modules_and_setups():
    with pytest.raises(velmoran.VelmoranError):
        velmoran.Plugin("/nonexistent/module.so")
    with pytest.raises(ValueError):
        velmoran.Plugin(block_size=0)
    with pytest.raises(ValueError, match="sample rates"):
        velmoran.Plugin(sample_rate=100)
