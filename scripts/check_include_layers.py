#!/usr/bin/env python3
"""Checks that every source folder includes only the folders below it.

    check_include_layers.py [<source root>]

The layers, lowest first: res, platform, core (its topic folders numbers,
network, parameters, language and the files beside them), core/ui, chipdata,
synth, linksim, design, views, app. Model code (core without ui, chipdata,
synth, linksim, design) never reaches the view layers, and no view reaches
synth, linksim or design: the views show results through the network's
results and the design's seams, and design/ puts the objects of synth/ and
linksim/ together, so neither of those sees it. Of the views only the
schematics include chipdata (the design's views and label tables they bind).

The views have layers of their own: drawing and richtext at the bottom, plot
and schematic on drawing (neither on the other), workbook on all of them.
The drawing records, the files views/records.txt names, hold the stored form
and painting of drawing objects without any widget: a record file includes
only res, platform, core and other record files.

bench/ and fuzz/ may include any product folder: benchmarks time painting and
fuzz targets read pages. tools/ may include res, platform, core, chipdata and
the drawing records, nothing of the design objects and nothing else of the
views: the data tools read and write data with the model's own code, and the
symbol-library builder writes records through their own code and links no
widget. Tests may include anything, and nothing
but tests includes tests/, save that a benchmark may include the drivers of
tests/common/ (those that type and click as the user does). Between the core topic folders any order is allowed
as long as there is no cycle.

Prints one line per upward include ("file:line: ...") and every cycle between
the core topic folders, and exits 1 when it found any; exits 0 otherwise.
"""


import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inl")
SKIPPED_FOLDERS = {".git", "build", ".cache"}

MODEL = {"res", "platform", "core", "chipdata", "synth", "linksim", "design"}
# What every view layer may include below the views; the schematics add chipdata.
VIEW_BASE = {"res", "platform", "core", "core/ui"}
VIEW_LAYERS = ("drawing", "richtext", "plot", "schematic", "workbook")
VIEWS = {"views"} | {"views/" + v for v in VIEW_LAYERS}
PRODUCT = MODEL | {"core/ui", "app"} | VIEWS
# The folders each layer may include (its own folder included).
ALLOWED = {
    "res": {"res"},
    "platform": {"res", "platform"},
    "core": {"res", "platform", "core"},
    "core/ui": {"res", "platform", "core", "core/ui"},
    "chipdata": {"res", "platform", "core", "chipdata"},
    "synth": {"res", "platform", "core", "chipdata", "synth"},
    "linksim": {"res", "platform", "core", "chipdata", "synth", "linksim"},
    "design": {"res", "platform", "core", "chipdata", "synth", "linksim", "design"},
    "views": VIEW_BASE | {"views"},
    "views/drawing": VIEW_BASE | {"views/drawing"},
    "views/richtext": VIEW_BASE | {"views/richtext"},
    "views/plot": VIEW_BASE | {"views/drawing", "views/plot"},
    "views/schematic": VIEW_BASE | {"chipdata", "views/drawing", "views/schematic"},
    "views/workbook": VIEW_BASE | VIEWS,
    "app": PRODUCT,
    "tools": {"res", "platform", "core", "chipdata", "tools"},
    "bench": PRODUCT | {"bench"},
    "fuzz": PRODUCT | {"fuzz"},
}
# What a drawing record may include besides other records.
RECORD_ALLOWED = {"res", "platform", "core"}
RECORD_LIST = "views/records.txt"
CORE_TOPICS = ("numbers", "network", "parameters", "language")

INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')


def layer_of(path):
    """The layer of a path relative to the root ("core/ui/x.h" -> "core/ui"),
    "tests" for test code, None for anything outside the layers."""
    parts = path.split("/")
    if parts[0] == "tests":
        return "tests"
    if parts[0] == "core" and len(parts) > 2 and parts[1] == "ui":
        return "core/ui"
    if parts[0] == "views" and len(parts) > 2 and parts[1] in VIEW_LAYERS:
        return "views/" + parts[1]
    return parts[0] if parts[0] in ALLOWED else None


def core_topic_of(path):
    parts = path.split("/")
    if len(parts) > 2 and parts[0] == "core" and parts[1] in CORE_TOPICS:
        return parts[1]
    return None


def resolve(root, including, name, quoted):
    """The root-relative path an include names, or None when it names
    nothing of this tree (a system or third-party header)."""
    if quoted:
        beside = os.path.normpath(os.path.join(os.path.dirname(including), name)).replace(os.sep, "/")
        if not beside.startswith("..") and os.path.isfile(os.path.join(root, beside)):
            return beside
    name = os.path.normpath(name).replace(os.sep, "/")
    if layer_of(name) is not None:
        return name
    return None


def source_files(root):
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED_FOLDERS)
        for f in sorted(files):
            if f.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(folder, f), root).replace(os.sep, "/")


def find_cycles(edges):
    """Every elementary cycle of a small directed graph, each once, as a
    list of nodes starting at its smallest node."""
    cycles = []
    nodes = sorted(edges)

    def walk(start, node, path):
        for nxt in sorted(edges.get(node, ())):
            if nxt == start:
                cycles.append(path[:])
            elif nxt > start and nxt not in path:
                walk(start, nxt, path + [nxt])

    for start in nodes:
        walk(start, start, [start])
    return cycles


def record_files(root):
    """The drawing records the list names (root-relative paths); none when
    the tree has no list."""
    try:
        with open(os.path.join(root, RECORD_LIST), encoding="utf-8") as f:
            return {line.strip() for line in f if line.strip() and not line.startswith("#")}
    except FileNotFoundError:
        return set()


def check(root):
    problems = []
    records = record_files(root)
    topic_edges = {}  # (from, to) -> first "file:line"
    for path in source_files(root):
        layer = layer_of(path)
        if layer is None:
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()
        for number, line in enumerate(lines, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            name = m.group(1) or m.group(2)
            target = resolve(root, path, name, m.group(1) is not None)
            if target is None:
                continue
            target_layer = layer_of(target)
            where = f"{path}:{number}"
            if target_layer == "tests":
                if layer != "tests" and not (layer == "bench" and target.startswith("tests/common/")):
                    problems.append(f"{where}: includes test code \"{name}\"")
                continue
            if path in records:
                if target not in records and target_layer not in RECORD_ALLOWED:
                    problems.append(
                        f"{where}: a drawing record includes only res/, platform/, core/ and records (\"{name}\")"
                    )
            elif layer == "tools" and target in records:
                pass
            elif layer != "tests" and target_layer not in ALLOWED[layer]:
                problems.append(f"{where}: {layer}/ may not include {target_layer}/ (\"{name}\")")
            source_topic, target_topic = core_topic_of(path), core_topic_of(target)
            if source_topic and target_topic and source_topic != target_topic:
                topic_edges.setdefault((source_topic, target_topic), where)

    graph = {}
    for a, b in topic_edges:
        graph.setdefault(a, set()).add(b)
    for cycle in find_cycles(graph):
        ring = cycle + [cycle[0]]
        steps = [f"{a} -> {b} ({topic_edges[(a, b)]})" for a, b in zip(ring, ring[1:])]
        problems.append("core topic folders include each other in a cycle: " + ", ".join(steps))
    return problems


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    problems = check(os.path.abspath(root))
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) break the layers")
        return 1
    print("include layers: clean")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
