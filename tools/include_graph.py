#!/usr/bin/env python3
"""Include graphs of the sources, and the layering check of the folders.

    python3 tools/include_graph.py [folder]
        The include graph of one folder (core/ by default): each header and source with the
        folder's own headers it includes, then the graph of its units (see UNITS below), and the
        circles between them. Exits 1 when there is one.

    python3 tools/include_graph.py --units
        The circles between the units of every folder of LAYERS (sources, their tests and
        benchmarks). Exits 1 on any circle.

    python3 tools/include_graph.py --layers [build-dir]
        The include graph between the folders (sources, their tests and benchmarks) and the
        CMake target graph of the configured build dir (written by `cmake --graphviz`), checked
        against LAYERS below. Exits 1 on an include or a link that runs back up, between two
        folders of one layer, or round a circle, on a Qt header or library in a folder below
        the Qt platform layer, on a file of a folder's logic/ subfolder that includes a Qt
        header or a header of a Qt folder (its own folder's forms too), on a logic/ subfolder of
        a folder other than those of LOGIC_FOLDERS, on a unit of one of those folders that is
        free of Qt but lies outside its logic/, and on an include of a header private to some
        units of its folder (PRIVATE below) from anywhere else.

UNITS: a unit is a header with the sources named after it. A source belongs to the header of its
own name (Prj_mainFields.cpp to Prj_mainFields.h), else to the longest header of its folder whose
name it continues with a capital letter or "_" (a class split over several sources:
Prj_mainShell.cpp and Prj_mainComponents.cpp belong to Prj_main.h); a file without such a header
is a unit of its own. Headers and sources of a folder's logic/ subfolder are matched among
themselves.
"""
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

# The folders from the bottom up. A folder uses (includes headers of, links the library of) only
# folders of the layers below its own, never one of its own layer or above. Each folder builds the
# library quellon_<folder> ("/" as "_"); its tests in tests/<folder>/ (program <stem>_tests) and
# benchmarks bench/<stem>_*.cpp (program <stem>_bench) use that folder and what it may use.
LAYERS = [
    ["core"],
    ["link"],
    ["display"],
    ["ui"],
    ["link/dialog", "windows", "reports"],
    ["mainwindow", "launcher", "folderwizard"],
]
# The programs: each is built from the folder named beside it.
PROGRAMS = {"Quellon": "mainwindow", "launcher": "launcher", "Pathmere": "folderwizard"}
# Test support (tests/support/, library quellon_gui_test_main) sits on the Qt platform layer.
SUPPORT = "ui"
# The folders below the Qt platform layer include no Qt header and link no Qt library.
QT_FREE = ["core", "link", "display"]
# A folder of forms keeps its Qt-free logic in this subfolder, part of the folder's library: it
# includes no Qt header and uses only its own files and those of the Qt-free folders below.
LOGIC = "logic"
# The folders that keep their Qt-free units in LOGIC; the other folders with forms show the split
# by the suffix "Logic" alone, and have no such subfolder.
LOGIC_FOLDERS = ["windows", "reports", "mainwindow"]

LEVEL = {folder: i for i, layer in enumerate(LAYERS) for folder in layer}
# Headers private to some units of their folder: only the sources and headers of those units
# include them. The write layer's own (core/JournalInternals.h and the formats of its journals):
# the rest of the program, its tests and benchmarks use its public headers (core/DurableWrites.h).
WRITE_LAYER = {"AppendJournal", "FileBatchCommit", "FileReplacement", "Journal", "JournalInternals",
               "PlanJournal", "UndoJournal"}
PRIVATE = {
    "core/JournalInternals.h": WRITE_LAYER,
    "core/UndoJournal.h": WRITE_LAYER,
    "core/AppendJournal.h": WRITE_LAYER,
}


def allowed(folder):
    """The folders that `folder` may use besides itself."""
    return {f for f, level in LEVEL.items() if level < LEVEL[folder]}


def stem(folder):
    return folder.replace("/", "_")


def find_circle(graph):
    """A circle of the directed graph {node: set(nodes)} as a list of nodes, or None."""
    state, path = {}, []

    def visit(u):
        state[u] = 1
        path.append(u)
        for v in sorted(graph.get(u, ())):
            if state.get(v) == 1:
                return path[path.index(v):] + [v]
            if v not in state:
                found = visit(v)
                if found:
                    return found
        path.pop()
        state[u] = 2
        return None

    for u in sorted(graph):
        if u not in state:
            found = visit(u)
            if found:
                return found
    return None


def qt_includes(path):
    with open(path, encoding="utf-8") as text:
        return re.findall(r'^\s*#\s*include\s+<(Q[A-Za-z]*|Qt[A-Za-z]*/[^>]*)>', text.read(), re.M)


def includes_of(path):
    with open(path, encoding="utf-8") as text:
        return re.findall(r'^\s*#\s*include\s+"([^"]+)"', text.read(), re.M)


def files_in(path):
    if not os.path.isdir(path):
        return []
    return sorted(os.path.join(path, f) for f in os.listdir(path) if f.endswith((".h", ".cpp")))


def sources(folder):
    """The sources of a folder, those of its logic/ subfolder (LOGIC) included."""
    return files_in(os.path.join(ROOT, folder)) + files_in(os.path.join(ROOT, folder, LOGIC))


def folder_check():
    """The include graph between the folders; returns the list of faults."""
    faults = []
    owner = {}  # header name -> folder that holds it
    for folder in LEVEL:
        for path in sources(folder):
            name = os.path.basename(path)
            if name.endswith(".h"):
                if name in owner:
                    faults.append(f"header {name} is in both {owner[name]}/ and {folder}/")
                owner[name] = folder

    # Who includes: the source folders, their tests and their benchmarks, each with what it may use.
    users = []
    for folder in LEVEL:
        may = allowed(folder) | {folder}
        users.append((folder, allowed(folder), sources(folder)))
        users.append((f"tests/{folder}", may, sources(f"tests/{folder}")))
        bench = [p for p in sources("bench") if os.path.basename(p).startswith(stem(folder) + "_")]
        users.append((f"bench/{stem(folder)}", may, bench))
    users.append(("tests/support", allowed(SUPPORT) | {SUPPORT}, sources("tests/support")))

    for folder in QT_FREE:
        for path in sources(folder):
            for header in qt_includes(path):
                faults.append(f"{os.path.relpath(path, ROOT)} includes <{header}>: {folder}/ is free of Qt")

    for folder in LEVEL:
        logic = files_in(os.path.join(ROOT, folder, LOGIC))
        own = {os.path.basename(p) for p in logic}
        for path in logic:
            where = os.path.relpath(path, ROOT)
            for header in qt_includes(path):
                faults.append(f"{where} includes <{header}>: {folder}/{LOGIC}/ is free of Qt")
            for header in includes_of(path):
                used = owner.get(os.path.basename(header))
                if used is not None and os.path.basename(header) not in own and used not in QT_FREE:
                    faults.append(f"{where} includes {header} of {used}/: {folder}/{LOGIC}/ may use only "
                                  f"itself and {', '.join(QT_FREE)}")

    private = {os.path.basename(h): (os.path.dirname(h), units) for h, units in PRIVATE.items()}
    for user, may, paths in users:
        for path in paths:
            for header in includes_of(path):
                if os.path.basename(header) not in private:
                    continue
                folder, units = private[os.path.basename(header)]
                name = os.path.basename(path)
                unit = unit_names({n: os.path.join(ROOT, folder, n) for n in
                                   [name] + [u + ".h" for u in units]})[name]
                if user != folder or unit not in units:
                    faults.append(f"{os.path.relpath(path, ROOT)} includes {header}, private to the units "
                                  f"{', '.join(sorted(units))} of {folder}/")

    for folder in LEVEL:
        if folder not in LOGIC_FOLDERS and files_in(os.path.join(ROOT, folder, LOGIC)):
            faults.append(f"{folder}/{LOGIC}/: only {', '.join(f + '/' for f in LOGIC_FOLDERS)} keep a {LOGIC}/ "
                          f"subfolder")
    for folder in LOGIC_FOLDERS:
        faults += [f"{folder}/ unit {u} ({', '.join(files)}) is free of Qt: it belongs in {folder}/{LOGIC}/"
                   for u, files in qt_free_units(folder, owner)]

    graph = {}
    for user, may, paths in users:
        for path in paths:
            for header in includes_of(path):
                used = owner.get(os.path.basename(header))
                if used is None or used == user:
                    continue
                graph.setdefault(user, {}).setdefault(used, []).append(
                    f"{os.path.relpath(path, ROOT)} includes {header}")
                if used not in may:
                    faults.append(f"{os.path.relpath(path, ROOT)} includes {header} of {used}/: "
                                  f"{user}/ may use only {', '.join(sorted(may - {user})) or 'nothing'}")

    print("includes between folders:")
    for user in sorted(graph):
        print(f"  {user} -> " + " ".join(f"{u}({len(w)})" for u, w in sorted(graph[user].items())))
    circle = find_circle({u: set(v) for u, v in graph.items()})
    if circle:
        faults.append("include circle between folders: " + " -> ".join(circle))
    return faults


def qt_free_units(folder, owner):
    """The units of the top of `folder` (not its logic/ subfolder) that are free of Qt: no file of
    the unit includes a Qt header, or a header other than those of the Qt-free folders, of the
    folder's logic/ and of its other units free of Qt. Each as (unit, [file names])."""
    paths = {os.path.basename(p): p for p in files_in(os.path.join(ROOT, folder))}
    logic = {os.path.basename(p) for p in files_in(os.path.join(ROOT, folder, LOGIC))}
    units = unit_names(paths)
    members = {}
    for name, unit in units.items():
        members.setdefault(unit, []).append(name)
    free = set(members)
    changed = True
    while changed:  # a unit that uses one that is not free of Qt is not free of it either
        changed = False
        for unit in sorted(free):
            for name in members[unit]:
                used = [os.path.basename(h) for h in includes_of(paths[name])]
                if qt_includes(paths[name]) or any(
                        h not in logic and (h in paths and units[h] not in free or
                                            h not in paths and owner.get(h) not in (None, *QT_FREE))
                        for h in used):
                    free.discard(unit)
                    changed = True
                    break
    return [(unit, sorted(members[unit])) for unit in sorted(free)]


def read_target_graph(dot):
    """The edges of a `cmake --graphviz` file as {target: set(targets)}."""
    with open(dot, encoding="utf-8") as text:
        content = text.read()
    names = dict(re.findall(r'"(node\d+)"\s*\[\s*label\s*=\s*"([^"]+)"', content))
    graph = {name: set() for name in names.values()}
    for a, b in re.findall(r'"(node\d+)"\s*->\s*"(node\d+)"', content):
        # CMake writes an edge from a target to itself for some targets (of AUTOMOC): no link.
        if a in names and b in names and a != b:
            graph[names[a]].add(names[b])
    return graph


def target_check(build):
    """The CMake target graph of the configured build dir; returns the list of faults."""
    with tempfile.TemporaryDirectory() as tmp:
        dot = os.path.join(tmp, "targets.dot")
        if subprocess.run(["cmake", f"--graphviz={dot}", "."], cwd=build, stdout=subprocess.DEVNULL).returncode:
            return [f"cmake could not write the target graph of {build}"]
        graph = read_target_graph(dot)

    # Each project target with the folder whose rules it obeys and what it may link.
    rules = {}
    for folder in LEVEL:
        may = {f"quellon_{stem(f)}" for f in allowed(folder)}
        rules[f"quellon_{stem(folder)}"] = (folder, may)
        own = may | {f"quellon_{stem(folder)}"}
        rules[f"{stem(folder)}_tests"] = (f"tests/{folder}", own | {"quellon_gui_test_main"})
        rules[f"{stem(folder)}_bench"] = (f"bench/{stem(folder)}", own)
    for program, folder in PROGRAMS.items():
        rules[program] = (program, {f"quellon_{stem(f)}" for f in allowed(folder) | {folder}})
    rules["quellon_gui_test_main"] = ("tests/support",
                                      {f"quellon_{stem(f)}" for f in allowed(SUPPORT) | {SUPPORT}})
    libraries = {f"quellon_{stem(f)}" for f in LEVEL} | {"quellon_gui_test_main"}

    faults = []
    print("links between the project's targets:")
    for target in sorted(t for t in graph if t in rules):
        links = sorted(t for t in graph[target] if t in libraries)
        print(f"  {target} -> {' '.join(links) or '-'}")
        where, may = rules[target]
        faults += [f"target {target} ({where}) links {t}: it may link only {', '.join(sorted(may)) or 'nothing'}"
                   for t in links if t not in may]
    for folder in QT_FREE:
        target = f"quellon_{stem(folder)}"
        faults += [f"target {target} links {t}: {folder}/ is free of Qt"
                   for t in sorted(graph.get(target, ())) if t.startswith("Qt")]
    for target in sorted(libraries - set(graph)):
        if target != "quellon_gui_test_main":
            faults.append(f"target {target} is missing from the build")
    circle = find_circle({t: {u for u in v if u in rules} for t, v in graph.items() if t in rules})
    if circle:
        faults.append("link circle between targets: " + " -> ".join(circle))
    return faults


def layers(build):
    faults = folder_check()
    if build:
        faults += target_check(build)
    for fault in faults:
        print("fault: " + fault)
    if faults:
        print(f"layering check failed: {len(faults)} faults; the layers from the bottom up: "
              + " | ".join(", ".join(layer) for layer in LAYERS))
        return 1
    print("layering check passed: every include and link runs down the layers "
          + " | ".join(", ".join(layer) for layer in LAYERS))
    return 0


def unit_names(paths):
    """The unit of each file {name: path} of one folder (UNITS in the module's text)."""
    headers = {}
    for name, path in paths.items():
        if name.endswith(".h"):
            headers.setdefault(os.path.dirname(path), set()).add(os.path.splitext(name)[0])
    units = {}
    for name, path in paths.items():
        own, mine = os.path.splitext(name)[0], headers.get(os.path.dirname(path), set())
        if own in mine:
            units[name] = own
            continue
        owners = [h for h in mine if own.startswith(h) and (own[len(h)].isupper() or own[len(h)] == "_")]
        units[name] = max(owners, key=len) if owners else own
    return units


def strongly_connected(graph):
    """The strongly connected components of {node: set(nodes)} with more than one node, each a
    sorted list: the units that include each other round a circle."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(u):
        index[u] = low[u] = len(index)
        stack.append(u)
        on_stack.add(u)
        for v in sorted(graph.get(u, ())):
            if v not in index:
                visit(v)
                low[u] = min(low[u], low[v])
            elif v in on_stack:
                low[u] = min(low[u], index[v])
        if low[u] == index[u]:
            component = []
            while True:
                v = stack.pop()
                on_stack.discard(v)
                component.append(v)
                if v == u:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    for u in sorted(graph):
        if u not in index:
            visit(u)
    return sorted(found)


def folder_units(folder, paths):
    """The unit graph of one folder's files {name: path}: (units of the files, {unit: {unit:
    [the includes that make the edge]}}). Only the folder's own headers count."""
    units = unit_names(paths)
    graph = {u: {} for u in units.values()}
    for name in sorted(paths):
        for header in includes_of(paths[name]):
            used = units.get(os.path.basename(header)) if os.path.basename(header).endswith(".h") else None
            if used is not None and os.path.basename(header) in paths and used != units[name]:
                graph[units[name]].setdefault(used, []).append(f"{name} includes {os.path.basename(header)}")
    return units, graph


def circle_faults(where, graph):
    """One line for each group of units of `where` that include each other round a circle, with
    the includes between them."""
    faults = []
    for component in strongly_connected({u: set(v) for u, v in graph.items()}):
        inside = set(component)
        why = "; ".join(w for u in component for v in sorted(graph[u]) if v in inside for w in graph[u][v])
        faults.append(f"include circle between the units of {where}/: {' <-> '.join(component)} ({why})")
    return faults


def unit_check():
    """The circles between the units of every folder, its tests and its benchmarks."""
    places = []
    for folder in LEVEL:
        places.append((folder, sources(folder)))
        places.append((f"tests/{folder}", sources(f"tests/{folder}")))
    places.append(("tests/support", sources("tests/support")))
    places.append(("bench", sources("bench")))
    faults = []
    for where, files in places:
        if not files:
            continue
        units, graph = folder_units(where, {os.path.basename(p): p for p in files})
        found = circle_faults(where, graph)
        split = sum(1 for u in set(units.values()) if sum(1 for n in units if units[n] == u) > 2)
        print(f"  {where}: {len(graph)} units ({split} split over several sources), "
              + (f"{len(found)} circle{'s' if len(found) > 1 else ''}" if found else "no circle"))
        faults += found
    for fault in faults:
        print("fault: " + fault)
    if faults:
        print(f"circle check failed: {len(faults)} circle{'s' if len(faults) > 1 else ''} between units")
        return 1
    print("circle check passed: in every folder the units form a directed acyclic graph")
    return 0


def unit_graph(folder):
    paths = {os.path.basename(p): p for p in files_in(folder) + files_in(os.path.join(folder, LOGIC))}
    files = sorted(paths)
    own = {f for f in files if f.endswith(".h")}
    includes = {f: sorted(os.path.basename(i) for i in includes_of(paths[f]) if os.path.basename(i) in own)
                for f in files}
    print("files:")
    for f in files:
        print(f"  {f}: {' '.join(includes[f]) or '-'}")

    units, graph = folder_units(folder, paths)
    print("units:")
    for u in sorted(graph):
        members = sorted(n for n in units if units[n] == u)
        print(f"  {u} [{' '.join(members)}]: {' '.join(sorted(graph[u])) or '-'}")
    faults = circle_faults(os.path.relpath(os.path.abspath(folder), ROOT), graph)
    for fault in faults:
        print("circle: " + fault)
    if faults:
        return 1
    print(f"no circle: the {len(graph)} units form a directed acyclic graph")
    return 0


def main():
    args = sys.argv[1:]
    if args and args[0] == "--layers":
        return layers(args[1] if len(args) > 1 else None)
    if args and args[0] == "--units":
        return unit_check()
    return unit_graph(args[0] if args else os.path.join(ROOT, "core"))


if __name__ == "__main__":
    sys.exit(main())
