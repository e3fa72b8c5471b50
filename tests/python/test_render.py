"""velmoran.render_file against `velmoran render`, sample for sample, and
what it does with files and settings it cannot take."""
import csv
import json
import os
import subprocess

import pytest

pytest.importorskip("numpy")
pytest.importorskip("velmoran")
from conftest import np, run_tool, same_audio, signal, velmoran, write_pcm16


@pytest.fixture(scope="module")
def inputs(tmp_path_factory):
    folder = tmp_path_factory.mktemp("inputs")
    files = {
        "stereo16.wav": (signal(2, 30000, seed=2), 48000, "pcm16"),
        "mono44.wav": (signal(1, 20000, 44100, seed=3)[0], 44100, "float"),
        "six.wav": (signal(6, 12000, seed=4), 48000, "float"),
    }
    paths = {}
    for name, (audio, rate, kind) in files.items():
        path = folder / name
        if kind == "pcm16":
            write_pcm16(path, audio, rate)
        else:
            velmoran.write_audio(path, audio, rate)
        paths[name] = path
    return paths


@pytest.fixture(scope="module")
def preset(tmp_path_factory, tool):
    path = tmp_path_factory.mktemp("preset") / "hard.fxp"
    run_tool(tool, "preset", "save", path, "--program", 8)
    return path


ZAMCOMP = "/usr/lib/vst/ZamComp-vst.so"

# Each setting as render_file takes it and as the command line gives it.
SETTINGS = [
    ({}, []),
    ({"program": 8}, ["--program", "8"]),
    ({"program": "limiting", "align": True}, ["--program", "limiting", "--align"]),
    (
        {"set": {"CThresh": -30, "LOn": True, "CRelease": "20 ms"}, "block": 100},
        ["--set", "CThresh=-30", "--set", "LOn=on", "--set", "CRelease=20 ms", "--block", "100"],
    ),
    ({"program": 2, "preset": "PRESET", "set": ["AGOn=on"]}, ["--program", "2", "--preset", "PRESET", "--set", "AGOn=on"]),
    # Another module: two inputs and one output, no chunks.
    pytest.param(
        {"module": ZAMCOMP, "set": {"Threshold": -30}},
        ["--module", ZAMCOMP, "--set", "Threshold=-30"],
        marks=pytest.mark.skipif(not os.path.exists(ZAMCOMP), reason="zam-plugins is not installed"),
    ),
]


@pytest.mark.parametrize("settings, arguments", SETTINGS)
@pytest.mark.parametrize("name, out_name", [("stereo16.wav", "out.wav"), ("mono44.wav", "out.flac"), ("six.wav", "out.wav")])
def test_the_same_samples_as_the_command_line(tool, inputs, preset, tmp_path, settings, arguments, name, out_name):
    if "module" in settings and name == "six.wav":
        pytest.skip("the module has two inputs")
    settings = {k: (preset if v == "PRESET" else v) for k, v in settings.items()}
    arguments = [str(preset) if a == "PRESET" else a for a in arguments]
    ours, theirs = tmp_path / ("py-" + out_name), tmp_path / ("cli-" + out_name)
    result = velmoran.render_file(inputs[name], ours, **settings)
    run_tool(tool, "render", inputs[name], theirs, "--quiet", *arguments)
    a, rate_a = velmoran.read_audio(ours)
    b, rate_b = velmoran.read_audio(theirs)
    assert rate_a == rate_b and same_audio(a, b)
    assert result.ok and result.output == str(ours) and result.channels == a.shape[0]
    assert result.sample_rate == rate_a and len(result.levels) == a.shape[0]
    assert result.frames == b.shape[1]
    assert (result.meters is not None) == ("module" not in settings) and "out peak" in result.summary
    # Nothing else is left in the folder.
    assert sorted(os.listdir(tmp_path)) == sorted([ours.name, theirs.name])


def test_levels_are_those_of_the_output(inputs, tmp_path):
    result = velmoran.render_file(inputs["stereo16.wav"], tmp_path / "out.wav", program=8)
    out, _ = velmoran.read_audio(tmp_path / "out.wav")
    source, _ = velmoran.read_audio(inputs["stereo16.wav"])
    for channel, level in enumerate(result.levels):
        # The file holds 16-bit samples, the levels are of the floats before.
        assert level["out_peak_db"] == pytest.approx(20 * np.log10(np.abs(out[channel]).max()), abs=0.01)
        assert level["in_peak_db"] == pytest.approx(20 * np.log10(np.abs(source[channel]).max()), abs=1e-3)
    assert result.meters["compressor_reduction_db"] < 0


@pytest.mark.parametrize(
    "settings, error, message",
    [
        ({"set": {"CThresh": -80}}, ValueError, "CThresh must be from -60.00 to 0.00 dB"),
        ({"set": {"Volume": 1}}, ValueError, "unknown parameter"),
        ({"program": 12}, ValueError, "no program 12"),
        ({"preset": "/nonexistent.fxp"}, velmoran.VelmoranError, "nonexistent"),
        ({"module": "/nonexistent.so"}, velmoran.VelmoranError, "nonexistent"),
        ({"loudness": 3}, TypeError, "unknown settings"),
    ],
)
def test_settings_that_do_not_apply_write_nothing(inputs, tmp_path, settings, error, message):
    with pytest.raises(error, match=message):
        velmoran.render_file(inputs["stereo16.wav"], tmp_path / "out.wav", **settings)
    assert os.listdir(tmp_path) == []


def test_a_failed_render_leaves_an_existing_output_as_it_was(inputs, tmp_path):
    out = tmp_path / "out.wav"
    out.write_bytes(b"earlier output")
    (tmp_path / "broken.wav").write_bytes(b"RIFF\x10\x00\x00\x00WAVEjunk")
    seven = tmp_path / "seven.wav"
    velmoran.write_audio(seven, np.zeros((7, 100), np.float32), 48000)
    for bad, message in ((tmp_path / "broken.wav", "broken.wav"), (seven, "7 channels"), (tmp_path / "none.wav", "none")):
        with pytest.raises(velmoran.VelmoranError, match=message):
            velmoran.render_file(bad, out)
        assert out.read_bytes() == b"earlier output"
    assert sorted(os.listdir(tmp_path)) == ["broken.wav", "out.wav", "seven.wav"]
    with pytest.raises(ValueError, match="must not be the input"):
        velmoran.render_file(out, out)


def test_write_and_read_audio_round_trip(tmp_path):
    audio = signal(3, 1000)
    velmoran.write_audio(tmp_path / "a.wav", audio, 32000)
    back, rate = velmoran.read_audio(tmp_path / "a.wav")
    assert rate == 32000 and same_audio(back, audio)
    velmoran.write_audio(tmp_path / "m.wav", audio[0].astype(np.float64), 8000)
    assert velmoran.read_audio(tmp_path / "m.wav")[0].shape == (1, 1000)


def test_loudness_records_match_the_command_line_report(tool, tmp_path):
    """Each render's record holds what `render --report` writes for the file:
    a -23 dBFS stereo sine reads -23 LUFS in, the program's output its own,
    silence minus infinity with no gain change; render_files gives them too."""
    t = np.arange(10 * 48000) / 48000
    sine = np.tile(10 ** (-23 / 20) * np.sin(2 * np.pi * 1000 * t), (2, 1)).astype(np.float32)
    velmoran.write_audio(tmp_path / "sine.wav", sine, 48000)
    velmoran.write_audio(tmp_path / "silence.wav", np.zeros((2, 48000), np.float32), 48000)
    os.mkdir(tmp_path / "py")
    ours = velmoran.render_file(tmp_path / "sine.wav", tmp_path / "py" / "sine.wav", program=8)
    report = tmp_path / "report.json"
    run_tool(tool, "render", tmp_path / "sine.wav", tmp_path / "cli.wav", "--quiet", "--program", 8, "--report", report)
    theirs = json.loads(report.read_text())["files"][0]
    for side, prefix in (("input", "in_"), ("output", "out_")):
        assert sorted(ours.loudness[side]) == ["integrated_lufs", "range_lu", "sample_peak_dbfs", "true_peak_dbtp"]
        for key, value in ours.loudness[side].items():
            assert value == pytest.approx(theirs[prefix + key], abs=1e-3), key
    assert ours.loudness["input"]["integrated_lufs"] == pytest.approx(-23.0, abs=0.1)
    assert ours.loudness["gain_change_lu"] == pytest.approx(theirs["gain_change_lu"], abs=1e-3)
    assert ours.loudness["gain_change_lu"] != pytest.approx(0, abs=0.5)  # the program changes the level

    silent = velmoran.render_file(tmp_path / "silence.wav", tmp_path / "py" / "silence.wav", program=8)
    for side in ("input", "output"):
        assert silent.loudness[side]["integrated_lufs"] == -np.inf
        assert silent.loudness[side]["true_peak_dbtp"] == -np.inf
    assert silent.loudness["gain_change_lu"] is None

    inputs = [tmp_path / "sine.wav", tmp_path / "silence.wav"]
    batch = velmoran.render_files(inputs, tmp_path / "batch", jobs=2, program=8)
    assert [r.loudness for r in batch] == [ours.loudness, silent.loudness]


def test_reports_read_with_the_standard_parsers(tool, tmp_path):
    """`render --report` as scripts read it: strict JSON (no NaN or Infinity
    tokens) and CSV whose rows all have the header's fields, also for silence,
    a file under 400 ms, a file that fails and names with commas, quotes and a
    line break; minus infinity reads as float("-inf") in both."""
    t = np.arange(48000) / 48000
    tone = np.tile(10 ** (-23 / 20) * np.sin(2 * np.pi * 1000 * t), (2, 1)).astype(np.float32)
    names = ['tone, "quoted".wav', "line\nbreak.wav", "silence.wav", "short.wav"]
    audio = [tone, tone, np.zeros_like(tone), tone[:, :9600]]
    paths = []
    for name, samples in zip(names, audio):
        velmoran.write_audio(tmp_path / name, samples, 48000)
        paths.append(tmp_path / name)
    (tmp_path / "broken.wav").write_text("not audio")
    paths.append(tmp_path / "broken.wav")

    def refuse(token):
        raise ValueError("not JSON: " + token)

    for report in (tmp_path / "r.json", tmp_path / "r.csv"):
        done = subprocess.run([tool, "render", *map(str, paths), "--out-dir", str(tmp_path / "out"),
                               "--report", str(report), "--check-target", "-23"], capture_output=True, text=True)
        assert done.returncode == 1, done.stderr  # the broken file
        if report.suffix == ".json":
            data = json.loads(report.read_text(), parse_constant=refuse)
            files, totals = data["files"], data["totals"]
        else:
            with open(report, newline="") as f:
                reader = csv.DictReader(f)
                rows = list(reader)
            assert all(None not in row and None not in row.values() for row in rows), rows
            files, totals = rows[:-1], rows[-1]
        assert [f["input"] for f in files] == [str(p) for p in paths]
        assert totals["kind"] == "album"
        silent, short = files[2], files[3]
        for record in (silent, short):
            assert float(record["in_integrated_lufs"]) == -np.inf
        assert float(silent["in_true_peak_dbtp"]) == -np.inf
        assert float(short["in_sample_peak_dbfs"]) == pytest.approx(-23.0, abs=0.01)
        assert float(files[0]["in_integrated_lufs"]) == pytest.approx(-23.0, abs=0.1)
        assert float(totals["in_integrated_lufs"]) == pytest.approx(-23.0, abs=0.1)
