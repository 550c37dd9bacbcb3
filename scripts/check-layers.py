#!/usr/bin/env python3
"""Fails when a folder of the game reaches a folder above it.

The layers, from the ground up, are LAYERS below (docs/architecture.md draws them). A quoted include in a
layer's source may name its own layer or one below; each layer's CMakeLists.txt may link only libraries of
the layers below. A test folder's programs (tests/<folder>/CMakeLists.txt) may link only the libraries of
its layer (TEST_LAYERS) and those below, and core, on which the test machinery stands. Every reach upwards
is printed as "<file>: <include or library> (<layer or test folder> reaches up to <layer>)" and the check
fails; so is a test folder that links a library of ours without a layer of its own.

A benchmark folder's programs (bench/<folder>/CMakeLists.txt) link only what they measure: no library above
the highest layer their sources include, directly or through the headers of bench/, tests/ and tools/ they
include. Each library beyond is printed as "<file>: <library> (bench/<folder> uses nothing above <layer>)".

    scripts/check-layers.py [repository root]
"""
import os
import re
import sys

# Lowest first. A file belongs to the longest folder that holds it.
LAYERS = [
    "platform",
    "core",
    "common/math",
    "common/renderer",
    "models",
    "sound",
    "net",
    "terrain",
    "world",
    "server",
    "things",
    "ai",
    "interface",
    "app",
    "frontend",
    "app/program",
]

# The library each layer builds.
LIBRARIES = {
    "quorrin_platform": "platform",
    "quorrin_core": "core",
    "quorrin_math": "common/math",
    "quorrin_renderer": "common/renderer",
    "quorrin_models": "models",
    "quorrin_sound": "sound",
    "quorrin_net": "net",
    "quorrin_terrain": "terrain",
    "quorrin_world": "world",
    "quorrin_server": "server",
    "quorrin_things": "things",
    "quorrin_ai": "ai",
    "quorrin_interface": "interface",
    "quorrin_app": "app",
    "quorrin_frontend": "frontend",
}

# The layer each test folder tests; a folder not named here takes the layer whose last part is its name.
TEST_LAYERS = {
    "audio": "platform",
    "gfx": "platform",
    "gfx_device": "platform",
    "gfx_raster": "platform",
    "movie": "platform",
    "window": "platform",
    "content": "core",
    "support": "core",
    "game": "app/program",
    "frame": "app/program",
}
# The test machinery (the test support library's main, the writers) stands on core.
TEST_FLOOR = "core"

SOURCE_ENDINGS = (".cpp", ".h", ".hpp", ".inl")
INCLUDE = re.compile(r'\s*#\s*include\s+"([^"]+)"')
LIBRARY_CALL = re.compile(r"quorrin_library\s*\(([^)]*)\)", re.S)
LINK_CALL = re.compile(r"target_link_libraries\s*\(\s*(\S+)([^)]*)\)", re.S)
TEST_CALL = re.compile(r"quorrin_test\s*\(([^)]*)\)", re.S)
BENCH_CALL = re.compile(r"quorrin_benchmark\s*\(([^)]*)\)", re.S)

RANK = {layer: i for i, layer in enumerate(LAYERS)}


def layer_of(path):
    best = None
    for layer in LAYERS:
        if path == layer or path.startswith(layer + "/"):
            if best is None or len(layer) > len(best):
                best = layer
    return best


def resolve(root, folder, name):
    """The repository path an include names, or None when it is not one of ours."""
    for base in (folder, ""):
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate.replace(os.sep, "/")
    return None


def upward_includes(root):
    found = []
    for layer in LAYERS:
        for folder, _, names in os.walk(os.path.join(root, layer)):
            relative_folder = os.path.relpath(folder, root).replace(os.sep, "/")
            for name in sorted(names):
                if not name.endswith(SOURCE_ENDINGS):
                    continue
                path = relative_folder + "/" + name
                own = layer_of(path)
                if own != layer:
                    continue  # walked again from its own, longer layer
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
                    for line in source:
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = resolve(root, relative_folder, match.group(1))
                        target_layer = layer_of(target) if target else None
                        if target_layer and RANK[target_layer] > RANK[own]:
                            found.append((path, match.group(1), own, target_layer))
    return found


def upward_links(root):
    found = []
    for layer in LAYERS:
        path = layer + "/CMakeLists.txt"
        full = os.path.join(root, path)
        if not os.path.isfile(full):
            continue
        with open(full, encoding="utf-8") as script:
            text = re.sub(r"#[^\n]*", "", script.read())
        calls = [m.group(1).split() for m in LIBRARY_CALL.finditer(text)]
        calls += [[m.group(1)] + m.group(2).split() for m in LINK_CALL.finditer(text)]
        for words in calls:
            if not words or words[0] not in LIBRARIES:
                continue  # the program links everything
            own = LIBRARIES[words[0]]
            for word in words[1:]:
                target_layer = LIBRARIES.get(word)
                if target_layer and RANK[target_layer] > RANK[own]:
                    found.append((path, word, own, target_layer))
    return found


def test_layer_of(folder):
    if folder in TEST_LAYERS:
        return TEST_LAYERS[folder]
    for layer in LAYERS:
        if layer.split("/")[-1] == folder:
            return layer
    return None


def programs_links(root, path, call):
    """Our libraries that the programs of a folder's CMake script link, through `call` or
    target_link_libraries; empty when the script is missing."""
    full = os.path.join(root, path)
    if not os.path.isfile(full):
        return []
    with open(full, encoding="utf-8") as script:
        text = re.sub(r"#[^\n]*", "", script.read())
    linked = [word for m in call.finditer(text) for word in m.group(1).split()[1:]]
    linked += [word for m in LINK_CALL.finditer(text) for word in m.group(2).split()]
    return [word for word in linked if word in LIBRARIES]


def upward_test_links(root):
    found = []
    tests = os.path.join(root, "tests")
    if not os.path.isdir(tests):
        return found
    for folder in sorted(os.listdir(tests)):
        path = "tests/" + folder + "/CMakeLists.txt"
        linked = programs_links(root, path, TEST_CALL)
        if not linked:
            continue
        own = test_layer_of(folder)
        if own is None:
            found.append((path, linked[0], "tests/" + folder, None))
            continue
        ceiling = max(RANK[own], RANK[TEST_FLOOR])
        for word in linked:
            if RANK[LIBRARIES[word]] > ceiling:
                found.append((path, word, "tests/" + folder, LIBRARIES[word]))
    return found


def included_reach(root, path, seen):
    """The highest layer rank the file includes: a layer's file counts as its layer (its own includes point
    down), any other file of ours is followed; -1 when it reaches no layer."""
    highest = -1
    folder = os.path.dirname(path)
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
        for line in source:
            match = INCLUDE.match(line)
            target = resolve(root, folder, match.group(1)) if match else None
            if target is None or target in seen:
                continue
            seen.add(target)
            target_layer = layer_of(target)
            if target_layer:
                highest = max(highest, RANK[target_layer])
            else:
                highest = max(highest, included_reach(root, target, seen))
    return highest


def overreaching_bench_links(root):
    found = []
    benches = os.path.join(root, "bench")
    if not os.path.isdir(benches):
        return found
    for folder in sorted(os.listdir(benches)):
        path = "bench/" + folder + "/CMakeLists.txt"
        linked = programs_links(root, path, BENCH_CALL)
        if not linked:
            continue
        reach = -1
        seen = set()
        for name in sorted(os.listdir(os.path.join(benches, folder))):
            if name.endswith(SOURCE_ENDINGS):
                reach = max(reach, included_reach(root, "bench/" + folder + "/" + name, seen))
        for word in linked:
            if RANK[LIBRARIES[word]] > reach:
                found.append((path, word, "bench/" + folder, LAYERS[reach] if reach >= 0 else None))
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    reaches = upward_includes(root) + upward_links(root) + upward_test_links(root)
    for path, name, own, target_layer in reaches:
        if target_layer is None:
            print(f"{path}: {name} ({own} has no layer: name it in TEST_LAYERS)")
        else:
            print(f"{path}: {name} ({own} reaches up to {target_layer})")
    beyond = overreaching_bench_links(root)
    for path, name, own, reach in beyond:
        if reach is None:
            print(f"{path}: {name} ({own} uses no layer)")
        else:
            print(f"{path}: {name} ({own} uses nothing above {reach})")
    if reaches:
        print(f"Layers: {len(reaches)} reach(es) up; the order from the ground up is {', '.join(LAYERS)}")
    if beyond:
        print(f"Layers: {len(beyond)} benchmark link(s) beyond what the benchmarks use")
    if reaches or beyond:
        return 1
    print("Layers: every include and library points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
