#!/usr/bin/env python3
"""Turns the results scripts/bench leaves in a directory into the Markdown tables of the README.

    bench/report.py RESULTS_DIR

Reads readers.json and load-step.json (Google Benchmark, aggregates), small-inputs.txt,
catalogue-filter.txt, catalogue-scan.txt, and the hyperfine JSON files of scripts/compare-peers
(compare-peers/*.json).
"""
import json
import os
import re
import sys


def medians(path):
    """name -> the median aggregate of a Google Benchmark JSON file (name without _median)."""
    if not os.path.exists(path):
        return {}
    rows = {}
    for b in json.load(open(path))["benchmarks"]:
        name = re.sub(r"/(manual|real)_time$", "", b["run_name"])
        if b.get("aggregate_name") == "median":
            rows[name] = b
        elif b.get("run_type") == "iteration" and name not in rows:
            rows[name] = b  # a run without repetitions has no aggregates
    # Repetitions run interleaved, which leaves the results in no particular order: format, file, then
    # the floors, our reader's rows and the peers.
    formats = ["OBJ", "3DS", "DXF", "LWO", "ASC", "T3D", "STL", "PLY", "GLTF", "LWO2"]
    sizes = ["real", "binary-real", "text-real", "small", "small-binary", "large", "binary-large", "text-large",
             "large-binary", "large-text"]
    kinds = ["floor_read", "floor_from_chars", "parse_quorvi", "single_quorvi", "statements_quorvi", "load_quorvi"]

    def place(name):
        parts = name.split("/")
        if len(parts) != 3:
            return (len(formats), 0, 0, name)
        kind, fmt, size = parts
        return (formats.index(fmt) if fmt in formats else len(formats), sizes.index(size) if size in sizes else len(sizes),
                kinds.index(kind) if kind in kinds else len(kinds), kind)
    return dict(sorted(rows.items(), key=lambda row: place(row[0])))


def met(ok):
    return "met" if ok else "**not met**"


def reader_tables(rows):
    print("Loads through each reader (median of the runs; time is wall-clock time, as the OBJ reader reads "
          "texts of 1 MiB and more on two threads; peak memory is that of one load in a fresh process, "
          "above a process that loads nothing):\n")
    print("| format | file | size (MB) | loaded by | time (ms) | MB/s | M triangles/s | peak (MiB) | peak / file |")
    print("|---|---|---:|---|---:|---:|---:|---:|---:|")
    sizes = {}
    for name, b in rows.items():
        if "file_MB" in b:
            sizes[tuple(name.split("/")[1:3])] = b["file_MB"]

    def cell(value, form):
        return "" if value is None else form.format(value)

    for name, b in rows.items():
        m = re.match(r"(load|parse|single|statements|floor)_([a-z0-9_]+)/(\w+)/([\w-]+)$", name)
        if not m:
            continue
        kind, who, fmt, size = m.groups()
        label = {"load": who, "parse": who + ", whole load from memory",
                 "single": who + ", whole load from memory, one thread", "statements": who + ", statements only",
                 "floor": "floor: " + who}[kind]
        tris = b.get("tris_per_s")
        print(f"| {fmt} | {size} | {cell(sizes.get((fmt, size)), '{:.2f}' if sizes.get((fmt, size), 1) < 1 else '{:.1f}')} | {label} | {b['real_time']:.1f} | "
              f"{b.get('bytes_per_second', 0) / 1e6:.0f} | {cell(None if tris is None else tris / 1e6, '{:.2f}')} | "
              f"{cell(b.get('peak_MiB'), '{:.1f}')} | {cell(b.get('peak_x_file'), '{:.2f}')} |")
    print()


def rate(rows, name):
    b = rows.get(name)
    return None if b is None else b.get("bytes_per_second")


def main():
    results = sys.argv[1] if len(sys.argv) > 1 else "build-bench/results"
    readers = medians(os.path.join(results, "readers.json"))
    step = medians(os.path.join(results, "load-step.json"))
    reader_tables(readers)

    targets = []
    for size in ("small", "large"):
        q, t = rate(readers, f"load_quorvi/OBJ/{size}"), rate(readers, f"load_tinyobjloader/OBJ/{size}")
        if q and t:
            targets.append((f"OBJ ({size}) throughput at least 3x tinyobjloader's", f"{q / t:.1f}x", q / t >= 3))
    for kind, what in (("statements", "statements only"), ("parse", "whole load")):
        for size in ("small", "large"):
            p, f = rate(readers, f"{kind}_quorvi/OBJ/{size}"), rate(readers, f"floor_from_chars/OBJ/{size}")
            if p and f:
                targets.append((f"OBJ ({size}) parse ({what}) at least 70% of the from_chars floor",
                                f"{100 * p / f:.0f}%", p / f >= 0.7))
    for size in ("small", "large"):
        q, l = rate(readers, f"load_quorvi/3DS/{size}"), rate(readers, f"load_lib3ds/3DS/{size}")
        if q and l:
            targets.append((f"3DS ({size}) throughput at least 4x lib3ds's", f"{q / l:.1f}x", q / l >= 4))
    for fmt, size in (("STL", "binary-large"), ("STL", "text-large"), ("PLY", "large"), ("PLY", "large-binary"),
                      ("GLTF", "large"), ("LWO2", "large")):
        q, a = rate(readers, f"load_quorvi/{fmt}/{size}"), rate(readers, f"load_assimp/{fmt}/{size}")
        if q and a:
            targets.append((f"{fmt} ({size}) throughput at least 5x Assimp's (in one process)", f"{q / a:.1f}x",
                            q / a >= 5))
    q, f = rate(readers, "load_quorvi/STL/binary-large"), rate(readers, "floor_read/STL/binary-large")
    if q and f:
        targets.append(("STL (binary-large) load at least half the read floor", f"{100 * q / f:.0f}%", q / f >= 0.5))
    for fmt, size in (("STL", "text-large"), ("PLY", "large")):
        p, f = rate(readers, f"parse_quorvi/{fmt}/{size}"), rate(readers, f"floor_from_chars/{fmt}/{size}")
        if p and f:
            targets.append((f"{fmt} ({size}) whole load at least 70% of the from_chars floor", f"{100 * p / f:.0f}%",
                            p / f >= 0.7))
    for name, b in readers.items():
        parts = name.split("/")
        # Of files that hold their model (a .gltf text of a few KiB beside its buffer file does not).
        if parts[0] == "load_quorvi" and "large" in parts[2] and "peak_x_file" in b and b.get("file_MB", 0) >= 1:
            targets.append((f"{parts[1]} ({parts[2]}) peak memory at most 2.5x the file", f"{b['peak_x_file']:.2f}x",
                            b["peak_x_file"] <= 2.5))

    peers = os.path.join(results, "compare-peers")
    for kind, goal, label in (("info", 5, "quorvi3d-info at least 5x faster than assimp info -r"),
                              ("thumbnail", 3, "quorvi3d-thumbnailer at least 3x faster than f3d --output")):
        # The thumbnailer's target was set on the first two; the others are shown beside them.
        files = ("large.obj", "large.3ds", "large.stl", "large-text.stl", "large.ply", "large.glb", "large2.lwo")
        for f in files[:2] if kind == "thumbnail" else files:
            path = os.path.join(peers, f"{kind}-{f}.json")
            if os.path.exists(path):
                r = {x["command"]: x for x in json.load(open(path))["results"]}
                ratio = r["peer"]["median"] / r["quorvi"]["median"]
                targets.append((f"{label} ({f})", f"{ratio:.1f}x", ratio >= goal))

    if step:
        parse, load, frame, later = (step.get(n) for n in ("parse_alone", "load_step", "first_frame", "frame"))
        if parse and load:
            ratio = load["real_time"] / parse["real_time"]
            targets.append(("load step (parse + compile) at most 1.5x the parse alone", f"{ratio:.1f}x", ratio <= 1.5))
        print("The load step in the real window, a model of "
              f"{int(parse['polygons']) if parse else 0:,} triangles (median ms):\n")
        print("| parse alone | selection to end of load step | selection to first frame | a later frame |")
        print("|---:|---:|---:|---:|")
        later_ms = f"{later['real_time']:.0f}" if later else ""
        print(f"| {parse['real_time']:.0f} | {load['real_time']:.0f} | {frame['real_time']:.0f} | {later_ms} |\n")

    small = os.path.join(results, "small-inputs.txt")
    if os.path.exists(small):
        for line in open(small):
            m = re.match(r"small-inputs: files=(\d+) slowest_ms=([\d.]+) .* peak_MiB=([\d.-]+)", line)
            if m:
                n, ms, mib = int(m.group(1)), float(m.group(2)), float(m.group(3))
                targets.append((f"every input of at most 1 MiB ({n} files) loads in under 1 s", f"{ms:.0f} ms",
                                ms < 1000))
                targets.append((f"every input of at most 1 MiB ({n} files) peaks under 256 MiB", f"{mib:.0f} MiB",
                                mib < 256))

    catalogue_filter = os.path.join(results, "catalogue-filter.txt")
    if os.path.exists(catalogue_filter):
        for line in open(catalogue_filter):
            m = re.match(r"catalogue-filter: rows=(\d+) .*worst_ms=([\d.]+)", line)
            if m:
                rows, ms = int(m.group(1)), float(m.group(2))
                targets.append((f"each key typed in the catalogue's filter box ({rows:,} rows) shown within 50 ms",
                                f"{ms:.0f} ms", ms <= 50))
    scan = os.path.join(results, "catalogue-scan.txt")
    if os.path.exists(scan):
        for line in open(scan):
            m = re.match(r"catalogue-scan: (.*)", line)
            if not m:
                continue
            v = dict(field.split("=") for field in m.group(1).split())
            files = int(v["files"])
            print(f"The catalogue's scan of a folder of {files:,} small models in the real window, against "
                  "listing the folder and reading each file's first 4 KiB (median ms; processor time of "
                  "the scanning thread beside it):\n")
            print("| floor | scan | scan / floor | floor (cpu) | scan (cpu) | scan / floor (cpu) | rows | RSS (MiB) | peak (MiB) |")
            print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
            print(f"| {float(v['floor_ms']):.0f} | {float(v['scan_ms']):.0f} | {float(v['ratio']):.2f} | "
                  f"{float(v['floor_cpu_ms']):.0f} | {float(v['scan_cpu_ms']):.0f} | {float(v['cpu_ratio']):.2f} | "
                  f"{int(v['rows']):,} | {float(v['rss_MiB']):.0f} | {float(v['peak_MiB']):.0f} |\n")
            targets.append((f"catalogue scan of {files:,} models at most 2x the floor", f"{float(v['ratio']):.2f}x",
                            float(v["ratio"]) <= 2))
            targets.append((f"the window with {int(v['rows']):,} rows under 250 MB", f"{float(v['peak_MiB']):.0f} MiB",
                            float(v["peak_MiB"]) * 1.048576 < 250))

    print("| target | measured | |")
    print("|---|---:|---|")
    for label, value, ok in targets:
        print(f"| {label} | {value} | {met(ok)} |")


if __name__ == "__main__":
    main()
