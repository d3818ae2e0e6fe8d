#!/usr/bin/env python3
"""The include graph of one folder (core/ by default): each header and source with the folder's
own headers it includes, then the graph of the units (a header with its source), and whether it
has a circle. Exits 1 when it does.

    python3 tools/include_graph.py [folder]
"""
import os
import re
import sys


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "core")
    files = sorted(f for f in os.listdir(folder) if f.endswith((".h", ".cpp")))
    own = {f for f in files if f.endswith(".h")}
    includes = {}
    for f in files:
        with open(os.path.join(folder, f), encoding="utf-8") as text:
            includes[f] = sorted(i for i in re.findall(r'#include "([^"]+)"', text.read()) if i in own)
    print("files:")
    for f in files:
        print(f"  {f}: {' '.join(includes[f]) or '-'}")

    unit = lambda name: os.path.splitext(name)[0]
    graph = {}
    for f in files:
        graph.setdefault(unit(f), set()).update(unit(i) for i in includes[f])
    for u in graph:
        graph[u].discard(u)
    print("units:")
    for u in sorted(graph):
        print(f"  {u}: {' '.join(sorted(graph[u])) or '-'}")

    # Depth-first search for a circle.
    state, path, circle = {}, [], []

    def visit(u):
        state[u] = 1
        path.append(u)
        for v in sorted(graph[u]):
            if state.get(v) == 1:
                circle.extend(path[path.index(v):] + [v])
                return True
            if v not in state and visit(v):
                return True
        path.pop()
        state[u] = 2
        return False

    for u in sorted(graph):
        if u not in state and visit(u):
            print("circle: " + " -> ".join(circle))
            return 1
    print(f"no circle: the {len(graph)} units form a directed acyclic graph")
    return 0


if __name__ == "__main__":
    sys.exit(main())
