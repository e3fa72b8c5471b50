#!/usr/bin/env python3
"""velmoran.render_files on a distributed.LocalCluster: files per second on
1, 2, 4 and 8 worker processes, each against one worker in the same run,
and the cost of a task beside the render itself.

    PYTHONPATH=build/release/python python3 bench/python/render_files_bench.py [--files 48] [--seconds 10]

The render itself is what each record measures on its worker (reading,
processing, writing); a task's overhead is the wall time per file on one
worker less that. Each cluster is started, and every worker has loaded
the module, before its clock starts.
"""
import argparse
import logging
import os
import statistics
import tempfile
import time

import numpy as np
import velmoran
from distributed import Client, LocalCluster

SETTINGS = {"program": 7}


def make_files(folder, count, seconds, rate=48000):
    rng = np.random.default_rng(7)
    paths = []
    for k in range(count):
        frames = int(seconds * rate)
        t = np.arange(frames) / rate
        audio = (0.5 * np.sin(2 * np.pi * 220 * t) * (np.sin(2 * np.pi * 2 * t) > 0) + 0.05 * rng.standard_normal((2, frames)))
        path = os.path.join(folder, f"file{k:03d}.wav")
        velmoran.write_audio(path, audio.astype(np.float32), rate)
        paths.append(path)
    return paths


def run(workers, inputs, out_dir, repeats):
    cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                           dashboard_address=None, silence_logs=logging.ERROR)
    with Client(cluster) as client:
        client.wait_for_workers(workers)
        # Every worker loads the module and its instance once before timing.
        velmoran.render_files(inputs[: workers * 2], os.path.join(out_dir, "warm"), client=client, **SETTINGS)
        best, results = None, None
        for _ in range(repeats):
            start = time.perf_counter()
            results = velmoran.render_files(inputs, out_dir, client=client, **SETTINGS)
            wall = time.perf_counter() - start
            best = wall if best is None else min(best, wall)
        assert all(r.ok for r in results), [r.error for r in results if not r.ok]
    cluster.close()
    return best, results


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--files", type=int, default=48)
    parser.add_argument("--seconds", type=float, default=10.0, help="length of each stereo 48 kHz file")
    parser.add_argument("--workers", type=int, nargs="+", default=[1, 2, 4, 8])
    parser.add_argument("--repeats", type=int, default=3)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        inputs = make_files(folder, args.files, args.seconds)
        print(f"{args.files} files of {args.seconds:g} s stereo 48 kHz float WAV, program 7, "
              f"{os.cpu_count()} cores; best of {args.repeats}")
        base = None
        print(f"{'workers':>7} {'wall s':>8} {'files/s':>8} {'vs 1':>6}")
        for workers in args.workers:
            out = os.path.join(folder, f"out{workers}")
            wall, results = run(workers, inputs, out, args.repeats)
            rate = args.files / wall
            if base is None:
                base = rate
                render = statistics.mean(r.render_seconds for r in results)
                per_file = wall / args.files
            print(f"{workers:7d} {wall:8.3f} {rate:8.1f} {rate / base:6.2f}")
        if args.workers[0] == 1:
            overhead = per_file - render
            print(f"one worker: {per_file * 1000:.1f} ms per file, of which the render {render * 1000:.1f} ms "
                  f"and the task {overhead * 1000:.1f} ms ({overhead / render:.2f} of the render)")


if __name__ == "__main__":
    main()
