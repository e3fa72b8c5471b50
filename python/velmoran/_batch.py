"""Files through the module: one, or many on a Dask cluster or a local pool.

The settings are those of `velmoran render`: module, program (index or
name), preset (.fxp or .fxb), set (a dict of name -> value in the
parameter's unit, or "NAME=VALUE" texts), align, block.
"""

import concurrent.futures
import concurrent.futures.process
import glob
import os
import threading

from . import FileResult, _value_text, _velmoran

_SETTINGS = ("module", "program", "preset", "set", "align", "block")


def _settings(settings):
    """The settings as a hashable tuple that pickles (module None: the
    default, found by each process beside its own package)."""
    unknown = set(settings) - set(_SETTINGS)
    if unknown:
        raise TypeError(f"unknown settings {sorted(unknown)}; render takes {', '.join(_SETTINGS)}")
    module = settings.get("module")
    module = None if module is None else os.path.abspath(os.fspath(module))
    program = settings.get("program")
    if program is not None:
        if isinstance(program, bool) or not isinstance(program, (int, str)):
            raise TypeError("program is an index or a name")
        program = str(program)
    preset = settings.get("preset")
    preset = "" if preset is None else os.path.abspath(os.fspath(preset))
    values = settings.get("set") or {}
    if isinstance(values, dict):
        sets = tuple(f"{name}={_value_text(value)}" for name, value in values.items())
    elif isinstance(values, str):
        sets = (values,)
    else:
        sets = tuple(str(v) for v in values)
    return (module, program, preset, sets, bool(settings.get("align", False)), int(settings.get("block", 512)))


def _file_renderer(key):
    from . import default_module_path

    module, program, preset, sets, align, block = key
    return _velmoran.FileRenderer(
        module or default_module_path(), program, preset, list(sets), block, align
    )


def _result(record):
    return FileResult(ok=True, **record)


def render_file(in_path, out_path, **settings):
    """Renders in_path into out_path as `velmoran render IN OUT` does, with
    the same settings, sample for sample; the output is written under a
    temporary name beside it and renamed when whole. Answers a FileResult;
    raises ValueError for settings that do not apply, VelmoranError for a
    file or module that fails."""
    renderer = _file_renderer(_settings(settings))
    return _result(renderer.render(os.fspath(in_path), os.fspath(out_path)))


# Each worker thread keeps the renderer of the settings it rendered last,
# with one instance of the module per sample rate and channel count; other
# settings replace it.
_local = threading.local()


def _render_task(in_path, out_path, key):
    """One file on a worker. Never raises: a failure is a record."""
    try:
        if getattr(_local, "key", None) != key:
            _local.key, _local.renderer = None, None
            _local.renderer, _local.key = _file_renderer(key), key
        return _result(_local.renderer.render(in_path, out_path))
    except Exception as error:  # noqa: BLE001 - every failure is reported, none stops the batch
        return FileResult(input=in_path, output=out_path, ok=False, error=str(error) or type(error).__name__)


def _temporaries(output):
    folder, name = os.path.split(output)
    return glob.glob(os.path.join(glob.escape(folder), "." + glob.escape(name) + ".velmoran-*.tmp"))


def _collect(result, in_path, out_path):
    try:
        return result()
    except Exception as error:  # noqa: BLE001 - a lost worker fails its file only
        return FileResult(input=in_path, output=out_path, ok=False, error=f"{type(error).__name__}: {error}")


# Rounds of a local pool: a process that dies takes the pool down, and the
# files it held go to a fresh pool, as Dask gives a lost worker's tasks to
# another (its allowed failures are 3, too).
_POOL_ROUNDS = 3


def _render_on_pool(tasks, key, jobs):
    records = [None] * len(tasks)
    pending = list(range(len(tasks)))
    for _ in range(_POOL_ROUNDS):
        if not pending:
            break
        lost = []
        workers = min(jobs or os.cpu_count() or 1, len(pending))
        with concurrent.futures.ProcessPoolExecutor(max_workers=workers) as pool:
            futures = [(k, pool.submit(_render_task, *tasks[k], key)) for k in pending]
            for k, future in futures:
                records[k] = _collect(future.result, *tasks[k])
                if isinstance(future.exception(), concurrent.futures.process.BrokenProcessPool):
                    lost.append(k)
        pending = lost
    return records


def render_files(inputs, out_dir, *, client=None, jobs=None, **settings):
    """Renders every input into out_dir under its own file name, with the
    settings of render_file. With a distributed.Client one task per file on
    its workers (out_dir and the inputs must be reachable there under the
    same paths); without one, a local pool of `jobs` processes (default: one
    per core). Answers one FileResult per input, in order; a file that fails
    is reported (ok False, error the reason) and the others still render.
    Raises before anything is written when two inputs share a name, an
    input lies in out_dir already, or the settings do not apply."""
    inputs = [os.fspath(p) for p in inputs]
    out_dir = os.fspath(out_dir)
    key = _settings(settings)
    outputs, seen = [], {}
    for path in inputs:
        name = os.path.basename(path)
        if not name or name in (".", ".."):
            raise ValueError(f"{path!r} names no file")
        if name in seen:
            raise ValueError(f"{seen[name]} and {path} would both be written to {os.path.join(out_dir, name)}")
        seen[name] = path
        output = os.path.join(out_dir, name)
        if os.path.exists(output) and os.path.samefile(path, output):
            raise ValueError(f"{path} is in {out_dir} already and would be written over")
        outputs.append(output)
    _file_renderer(key)  # the settings checked once, here
    os.makedirs(out_dir, exist_ok=True)
    if not inputs:
        return []

    # Workers may run elsewhere, in another folder.
    tasks = [(os.path.abspath(i), os.path.abspath(o)) for i, o in zip(inputs, outputs)]
    if client is not None:
        # One task per file; pure=False so that a file rendered again is a new
        # task. Dask itself gives the tasks of a lost worker to another.
        futures = client.map(_render_task, [t[0] for t in tasks], [t[1] for t in tasks], [key] * len(tasks),
                             pure=False)
        records = [_collect(f.result, *t) for f, t in zip(futures, tasks)]
    else:
        records = _render_on_pool(tasks, key, jobs)
    results = []
    for record, path, output in zip(records, inputs, outputs):
        record.input, record.output = path, output
        results.append(record)
    # Every task is over: what a killed worker left half-written goes.
    for output in outputs:
        for leftover in _temporaries(output):
            try:
                os.remove(leftover)
            except OSError:
                pass
    return results
