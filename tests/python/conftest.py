"""What the tests of the velmoran package share: the package, the built
command-line tool, test signals and files. The test files skip themselves
where numpy or the package is missing."""
import os
import shutil
import subprocess
import wave

import pytest

try:
    import numpy as np
    import velmoran
except ImportError:
    np = velmoran = None


@pytest.fixture(scope="session")
def tool():
    """The built `velmoran` command, beside the module the package loads."""
    path = os.environ.get("VELMORAN_TOOL") or shutil.which("velmoran")
    if not path or not os.path.exists(path):
        pytest.skip("the velmoran tool is not built (VELMORAN_TOOL)")
    return path


def run_tool(tool, *args):
    done = subprocess.run([tool, *map(str, args)], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return done


def signal(channels, frames, rate=48000, seed=1):
    """Noise bursts over a decaying sine, loud enough to drive every stage,
    with quiet gaps for the gate: the same for a given seed."""
    rng = np.random.default_rng(seed)
    t = np.arange(frames) / rate
    out = np.empty((channels, frames), np.float32)
    for c in range(channels):
        bursts = (np.sin(2 * np.pi * (1.5 + c) * t) > 0.2).astype(np.float64)
        tone = 0.6 * np.sin(2 * np.pi * (220 + 55 * c) * t)
        out[c] = (bursts * (tone + 0.3 * rng.standard_normal(frames)) + 1e-3 * rng.standard_normal(frames)).astype(
            np.float32
        )
    return out


def write_pcm16(path, audio, rate):
    """A 16-bit PCM WAV written by the standard library, not by our own writer."""
    audio = np.atleast_2d(audio)
    pcm = np.clip(np.round(audio.T * 32767), -32768, 32767).astype("<i2")
    with wave.open(str(path), "wb") as w:
        w.setnchannels(audio.shape[0])
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(pcm.tobytes())


def same_audio(a, b):
    """Sample for sample, NaN matching NaN."""
    return a.shape == b.shape and np.array_equal(a, b, equal_nan=True)
