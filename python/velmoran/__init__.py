"""Velmoran for Python: VST 2.4 modules (Velmoran6 by default) on numpy
arrays and on audio files, and batches of files over a Dask cluster.

    import numpy as np, velmoran
    p = velmoran.Plugin()                  # the Velmoran6.so beside this package
    p.program = "hard compression"
    p.parameters["CThresh"] = -18          # dB, the parameter's own unit
    out = p.process(np.zeros((2, 48000), np.float32))

Plugins pickle as their state (module path, chunk, sample rate, block size);
render_file renders as `velmoran render IN OUT` does, render_files many files
on a distributed.Client or a local process pool.
"""

import collections.abc
import dataclasses
import os
import pickle

from . import _velmoran
from ._velmoran import VelmoranError, read_audio as _read_audio, write_audio as _write_audio

__all__ = [
    "Plugin",
    "Parameters",
    "ParameterInfo",
    "FileResult",
    "VelmoranError",
    "default_module_path",
    "read_audio",
    "write_audio",
    "render_file",
    "render_files",
]


def default_module_path():
    """The Velmoran6.so built or installed beside this package."""
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), "Velmoran6.so")


def _module_path(path):
    return default_module_path() if path is None else os.path.abspath(os.fspath(path))


def _number(text):
    try:
        return float(text)
    except ValueError:
        return None


def _value_text(value):
    """A value as the tool's --set reads it."""
    if isinstance(value, bool):
        return "on" if value else "off"
    if isinstance(value, (int, float)) or hasattr(value, "__float__") and not isinstance(value, str):
        return repr(float(value))
    if isinstance(value, str):
        return value
    raise TypeError(f"a parameter takes a number, a bool or a text, not {type(value).__name__}")


def _refusal(error):
    """The tool's message without its option name."""
    text = str(error)
    return text[len("--set ") :] if text.startswith("--set ") else text


@dataclasses.dataclass(frozen=True)
class ParameterInfo:
    """One parameter: its value in its own unit and what its display shows
    at the ends of its range (low and high are None when those are no numbers)."""

    name: str
    index: int
    value: object  # float, bool for a switch, or the display's text
    display: str
    unit: str
    low: object
    high: object
    low_text: str
    high_text: str


class Parameters(collections.abc.Mapping):
    """A plugin's parameters by name, in their own units.

    Names are those the module shows ("CThresh", "COn/Off"); lookups also
    take a name without "/Off", any case, or the index, as `velmoran render
    --set` does. A value is the number the display shows, a bool for a
    switch (display On/Off), else the display's text. Setting goes through
    the tool's --set: a number in the parameter's unit, a bool for a switch,
    or a text such as "100 ms"; a value outside the range is refused with
    ValueError naming the range.
    """

    def __init__(self, core):
        self._core = core

    def _index(self, name):
        index = self._core.find_parameter(str(name))
        if index < 0:
            raise KeyError(name)
        return index

    @staticmethod
    def _read(display):
        if display.lower() in ("on", "off"):
            return display.lower() == "on"
        number = _number(display)
        return display if number is None else number

    def __getitem__(self, name):
        return self._read(self._core.parameter_display(self._index(name)))

    def __setitem__(self, name, value):
        index = self._index(name)
        try:
            self._core.set(str(index), _value_text(value))
        except ValueError as error:
            raise ValueError(_refusal(error)) from None

    def __iter__(self):
        return (self._core.parameter_name(i) for i in range(self._core.parameter_count))

    def __len__(self):
        return self._core.parameter_count

    def __contains__(self, name):
        return self._core.find_parameter(str(name)) >= 0

    def info(self, name):
        """A ParameterInfo for the parameter."""
        index = self._index(name)
        low_text, high_text, unit = self._core.ends(index)
        display = self._core.parameter_display(index)
        low, high = _number(low_text), _number(high_text)
        if low is not None and high is not None and low > high:
            low, high, low_text, high_text = high, low, high_text, low_text
        return ParameterInfo(
            name=self._core.parameter_name(index),
            index=index,
            value=self._read(display),
            display=display,
            unit=unit,
            low=low,
            high=high,
            low_text=low_text,
            high_text=high_text,
        )

    def range(self, name):
        """(low, high) in the parameter's unit; (False, True) for a switch."""
        info = self.info(name)
        if info.low is None and {info.low_text.lower(), info.high_text.lower()} == {"on", "off"}:
            return (False, True)
        return (info.low, info.high)

    def unit(self, name):
        return self.info(name).unit

    def __repr__(self):
        return "Parameters({" + ", ".join(f"{k!r}: {self[k]!r}" for k in self) + "})"


class Plugin:
    """One instance of a VST 2.4 module, processing numpy arrays.

    path: the module's file (default: the Velmoran6.so beside this package).
    Successive process calls continue one stream; reset() clears it.
    """

    def __init__(self, path=None, sample_rate=48000, block_size=512):
        self._path = None if path is None else _module_path(path)
        self._core = _velmoran.Core(_module_path(path), float(sample_rate), int(block_size))
        self.parameters = Parameters(self._core)

    # Identity and configuration.
    @property
    def path(self):
        return self._core.path

    @property
    def name(self):
        return self._core.effect_name

    @property
    def sample_rate(self):
        return self._core.sample_rate

    @property
    def block_size(self):
        return self._core.block_size

    @property
    def inputs(self):
        return self._core.inputs

    @property
    def outputs(self):
        return self._core.outputs

    @property
    def programs(self):
        """The program names, by index."""
        return self._core.program_names()

    @property
    def program(self):
        """The current program's index; set it by index or name."""
        return self._core.program

    @program.setter
    def program(self, program):
        if isinstance(program, bool) or not isinstance(program, (int, str)):
            raise TypeError("a program is chosen by index or name")
        if isinstance(program, int) and program < 0:
            raise ValueError(f"no program {program} (numbered from 0)")
        self._core.select_program(str(program))

    @property
    def latency(self):
        """Frames the output lags the input: for Velmoran the delay of the
        stages switched on now (it reports 0 to hosts), else the module's
        reported latency."""
        return self._core.latency

    def reset(self):
        """Clears the processing state; the next process starts afresh."""
        self._core.reset()

    def process(self, audio, sample_rate=None):
        """A new float32 array of audio's shape ((channels, frames), or
        (frames,) for mono) processed by the module, continuing the stream of
        the previous call. Another sample rate than the plugin's (or another
        channel count) starts the stream afresh, and the rate stays."""
        return self._core.process(audio, None if sample_rate is None else float(sample_rate))

    # Pickling: the module's path (None for the default, which each process
    # finds beside its own package), its state and the processing setup.
    def __reduce__(self):
        state = {
            "path": self._path,
            "sample_rate": self.sample_rate,
            "block_size": self.block_size,
            "program": self.program,
            "chunk": self._core.chunk(),
            "normalized": None,
        }
        if not state["chunk"]:
            state["normalized"] = [self._core.normalized(i) for i in range(self._core.parameter_count)]
        return (_restore, (state,))

    def __repr__(self):
        return f"<velmoran.Plugin {self.name!r} from {self.path!r} at {self.sample_rate:g} Hz>"


def _restore(state):
    plugin = Plugin(state["path"], state["sample_rate"], state["block_size"])
    core = plugin._core
    if core.program_names():
        core.select_program(str(state["program"]))
    if state["chunk"]:
        if not core.set_chunk(state["chunk"]):
            raise pickle.UnpicklingError("the module refused the pickled state")
    elif state["normalized"] is not None:
        for index, value in enumerate(state["normalized"][: core.parameter_count]):
            core.set_normalized(index, value)
    return plugin


def read_audio(path):
    """(samples, sample_rate): a float32 array (channels, frames) of the file."""
    return _read_audio(os.fspath(path))


def write_audio(path, audio, sample_rate):
    """Writes (channels, frames) or (frames,) to path, in the container its
    extension names, as 32-bit floats where it holds them; through a
    temporary file, so that an existing file stays until the new one is whole."""
    _write_audio(os.fspath(path), audio, int(sample_rate))


@dataclasses.dataclass
class FileResult:
    """What became of one file. levels: one dict per channel (in and out
    peak and RMS in dBFS); meters: Velmoran's deepest gains, the gate's
    closed time and the limiter's blocks (None for other modules);
    loudness: {"input": ..., "output": ...} each with integrated_lufs,
    range_lu, true_peak_dbtp and sample_peak_dbfs (BS.1770; float("-inf")
    for silence), and gain_change_lu (None when either side is silent)."""

    input: str
    output: str
    ok: bool
    error: str = ""
    channels: int = 0
    sample_rate: int = 0
    frames: int = 0
    levels: list = dataclasses.field(default_factory=list)
    meters: dict = None
    summary: str = ""
    note: str = ""
    render_seconds: float = 0.0
    loudness: dict = None


from ._batch import render_file, render_files  # noqa: E402  (they use FileResult)
