"""Plugins pickle as their state: the copy renders the samples the original
renders from a reset, in this process and in others."""
import multiprocessing
import os
import pickle

import pytest

pytest.importorskip("numpy")
pytest.importorskip("velmoran")
from conftest import np, same_audio, signal, velmoran


def edited():
    plugin = velmoran.Plugin(sample_rate=44100, block_size=128)
    plugin.program = "all velmoran active"
    plugin.parameters["CThresh"] = -27.5
    plugin.parameters["LOn"] = False
    plugin.parameters["ERatio"] = 2.5
    return plugin


def render(plugin, seconds=1.0):
    plugin.reset()
    return plugin.process(signal(2, int(plugin.sample_rate * seconds)))


def render_pickled(data):
    """In a worker process: the plugin unpickled there, and its output."""
    plugin = pickle.loads(data)
    return plugin.program, dict(plugin.parameters), render(plugin)


def test_the_copy_has_the_state_and_renders_the_same_samples():
    original = edited()
    original.process(signal(2, 5000))  # a stream under way is not part of the state
    copy = pickle.loads(pickle.dumps(original))
    assert (copy.sample_rate, copy.block_size, copy.path) == (44100, 128, original.path)
    assert copy.program == original.program == 7
    assert dict(copy.parameters) == dict(original.parameters)
    assert copy.latency == original.latency
    assert same_audio(render(copy), render(original))
    # Not the same as a fresh plugin of that program: the edits travelled.
    fresh = velmoran.Plugin(sample_rate=44100, block_size=128)
    fresh.program = 7
    assert not same_audio(render(fresh), render(original))


def test_edits_to_other_programs_travel_in_the_bank():
    original = velmoran.Plugin()
    original.program = 2
    original.parameters["EThresh"] = -33
    original.program = 0
    copy = pickle.loads(pickle.dumps(original))
    assert copy.program == 0
    copy.program = 2
    assert copy.parameters["EThresh"] == -33


@pytest.mark.parametrize("method", ["spawn", "fork"])
def test_through_a_process_pool(method):
    original = edited()
    expected = render(original)
    with multiprocessing.get_context(method).Pool(2) as pool:
        results = pool.map(render_pickled, [pickle.dumps(original)] * 2)
    for program, parameters, audio in results:
        assert program == original.program and parameters == dict(original.parameters)
        assert same_audio(audio, expected)
    # The plugin itself as the pool's argument.
    with multiprocessing.get_context(method).Pool(1) as pool:
        assert same_audio(pool.apply(render, (original,)), expected)


def test_the_default_module_is_found_again_by_the_unpickling_process():
    state = velmoran.Plugin().__reduce__()[1][0]
    assert state["path"] is None and len(state["chunk"]) == 1400
    explicit = velmoran.Plugin(velmoran.default_module_path())
    assert explicit.__reduce__()[1][0]["path"] == velmoran.default_module_path()


def test_a_damaged_state_is_refused():
    restore, (state,) = velmoran.Plugin().__reduce__()
    state["chunk"] = state["chunk"][:-1]
    with pytest.raises(pickle.UnpicklingError):
        restore(state)


ZAMCOMP = "/usr/lib/vst/ZamComp-vst.so"  # Debian's zam-plugins: no chunks


@pytest.mark.skipif(not os.path.exists(ZAMCOMP), reason="zam-plugins is not installed")
def test_a_module_without_chunks_pickles_its_parameters():
    original = velmoran.Plugin(ZAMCOMP)
    original.parameters["Threshold"] = -30
    original.parameters["Ratio"] = 8
    state = original.__reduce__()[1][0]
    assert state["chunk"] == b"" and len(state["normalized"]) == len(original.parameters)
    copy = pickle.loads(pickle.dumps(original))
    assert copy.path == ZAMCOMP and dict(copy.parameters) == dict(original.parameters)
    audio = signal(1, 20000)
    original.reset()
    assert same_audio(copy.process(audio), original.process(audio))
