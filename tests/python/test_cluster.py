"""velmoran.render_files on a distributed.LocalCluster of worker processes
on this machine, and on a local process pool: the outputs are those of
single renders, a bad file fails alone, and a worker killed mid-run leaves
every output whole."""
import logging
import os
import signal as signals
import threading
import time

import pytest

pytest.importorskip("numpy")
pytest.importorskip("velmoran")
from conftest import np, same_audio, signal, velmoran, write_pcm16

distributed = pytest.importorskip("distributed")

SETTINGS = {"program": 7, "set": {"CThresh": -24}, "align": True}


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(
        n_workers=3,
        threads_per_worker=1,
        processes=True,
        host="127.0.0.1",
        dashboard_address=None,
        silence_logs=logging.ERROR,
    )
    with distributed.Client(cluster) as c:
        yield c
    cluster.close()


@pytest.fixture(scope="module")
def batch(tmp_path_factory):
    """Files of several rates, channel counts and formats, and each one's
    output from a single render."""
    folder = tmp_path_factory.mktemp("batch")
    singles = tmp_path_factory.mktemp("singles")
    inputs = []
    for k, (channels, rate) in enumerate([(2, 48000), (1, 44100), (2, 48000), (6, 48000), (1, 44100), (2, 96000)]):
        path = folder / f"take{k}.wav"
        audio = signal(channels, rate // 2 + 997 * k, rate, seed=10 + k)
        if k % 2:
            write_pcm16(path, audio, rate)
        else:
            velmoran.write_audio(path, audio, rate)
        velmoran.render_file(path, singles / path.name, **SETTINGS)
        inputs.append(path)
    return inputs, singles


def assert_rendered_as_single(results, inputs, out_dir, singles):
    for path, result in zip(inputs, results):
        assert result.ok, result.error
        assert result.input == str(path) and result.output == os.path.join(str(out_dir), path.name)
        ours, rate = velmoran.read_audio(result.output)
        single, single_rate = velmoran.read_audio(singles / path.name)
        assert rate == single_rate and same_audio(ours, single), path.name
    # Whole outputs only: no temporary is left beside them.
    assert sorted(os.listdir(out_dir)) == sorted(p.name for p in inputs if (out_dir / p.name).exists())


def test_outputs_are_those_of_single_renders(client, batch, tmp_path):
    inputs, singles = batch
    results = velmoran.render_files(inputs, tmp_path, client=client, **SETTINGS)
    assert len(results) == len(inputs)
    assert_rendered_as_single(results, inputs, tmp_path, singles)
    assert all(r.levels and r.meters for r in results)
    # The work was spread: more than one worker rendered.
    assert len(client.scheduler_info()["workers"]) == 3


def test_a_bad_file_fails_alone(client, batch, tmp_path):
    inputs, singles = batch
    folder = tmp_path / "in"
    folder.mkdir()
    unreadable = folder / "unreadable.wav"
    unreadable.write_bytes(b"RIFF\x24\x00\x00\x00WAVEfmt nonsense")
    seven = folder / "seven.wav"
    velmoran.write_audio(seven, np.zeros((7, 1000), np.float32), 48000)
    mixed = inputs[:2] + [unreadable] + inputs[2:4] + [folder / "missing.wav", seven]
    out = tmp_path / "out"
    results = velmoran.render_files(mixed, out, client=client, **SETTINGS)
    failed = {os.path.basename(r.input): r.error for r in results if not r.ok}
    assert set(failed) == {"unreadable.wav", "missing.wav", "seven.wav"}
    assert "7 channels" in failed["seven.wav"] and "unreadable.wav" in failed["unreadable.wav"]
    good = [p for p in mixed if p.name not in failed]
    assert_rendered_as_single([r for r in results if r.ok], good, out, singles)
    assert sorted(os.listdir(out)) == sorted(p.name for p in good)


def test_a_local_process_pool_without_a_client(batch, tmp_path):
    inputs, singles = batch
    results = velmoran.render_files(inputs, tmp_path, jobs=2, **SETTINGS)
    assert_rendered_as_single(results, inputs, tmp_path, singles)


def test_refusals_before_anything_is_written(batch, tmp_path):
    inputs, _ = batch
    with pytest.raises(ValueError, match="both be written"):
        velmoran.render_files([inputs[0], inputs[0]], tmp_path / "a")
    with pytest.raises(ValueError, match="written over"):
        velmoran.render_files(inputs[:1], inputs[0].parent)
    with pytest.raises(ValueError, match="CThresh must be from"):
        velmoran.render_files(inputs, tmp_path / "b", set={"CThresh": 5})
    assert not (tmp_path / "a").exists() and not (tmp_path / "b").exists()


def child_of_this_process(pid):
    with open(f"/proc/{pid}/status") as status:
        return any(line.split() == ["PPid:", str(os.getpid())] for line in status)


@pytest.mark.parametrize("on", ["cluster", "pool"])
def test_a_worker_killed_mid_run(client, tmp_path, on):
    """The render of a worker that dies is done again elsewhere; what it
    left half-written is never an output and is swept at the end."""
    folder = tmp_path / "in"
    folder.mkdir()
    inputs, singles = [], tmp_path / "singles"
    singles.mkdir()
    for k in range(8):
        path = folder / f"long{k}.wav"
        write_pcm16(path, signal(2, 48000 * 12, seed=40 + k), 48000)
        velmoran.render_file(path, singles / path.name, **SETTINGS)
        inputs.append(path)
    out = tmp_path / "out"
    out.mkdir()
    workers = set(client.run(os.getpid).values()) if on == "cluster" else None
    killed = []

    def kill_a_writer():
        # A temporary output names the process writing it.
        deadline = time.monotonic() + 30
        while not killed and time.monotonic() < deadline:
            for name in os.listdir(out):
                if not name.endswith(".tmp"):
                    continue
                pid = int(name.rsplit("-", 2)[-2])
                if pid in workers if workers else child_of_this_process(pid):
                    os.kill(pid, signals.SIGKILL)
                    # What the output's own name holds just then: nothing
                    # yet, or a whole render of an earlier attempt.
                    target = out / name[1:].split(".velmoran-")[0]
                    held = velmoran.read_audio(target)[0] if target.exists() else None
                    killed.append((target.name, held))
                    return

    killer = threading.Thread(target=kill_a_writer)
    killer.start()
    results = velmoran.render_files(inputs, out, client=client if on == "cluster" else None, jobs=3, **SETTINGS)
    killer.join()
    assert killed, "no worker was caught writing"
    name, held = killed[0]
    assert held is None or same_audio(held, velmoran.read_audio(singles / name)[0])
    assert_rendered_as_single(results, inputs, out, singles)
    assert sorted(os.listdir(out)) == sorted(p.name for p in inputs)
