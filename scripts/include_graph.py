#!/usr/bin/env python3
"""Checks the #include lines between the files of src/.

A header and the .cpp of the same name count as one unit (src/model/AccountInfo.h and
src/model/AccountInfo.cpp are "model/AccountInfo"); only quoted includes of files that exist
under src/ are followed. Two things fail the check:
  - a circle of units (a strongly connected group of the include graph) spanning more than one
    folder of src/;
  - a unit of a lower layer including one above it: platform/ may include only platform/,
    model/ only model/ and platform/.
Prints a short summary and each fault; exits with 1 when there is any, 0 otherwise.

Usage: python3 scripts/include_graph.py [SOURCE_FOLDER]   (default: src/ beside this script's folder)
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
# The folders each lower layer may include; a folder not named here may include anything.
ALLOWED = {'platform': {'platform'}, 'model': {'model', 'platform'}}


def folder(unit):
    return unit.split('/')[0]


def read_units(root):
    """The include graph: unit -> units it includes (itself and files outside root left out)."""
    includes = {}
    for directory, _, files in os.walk(root):
        for name in files:
            if not name.endswith(('.h', '.cpp')):
                continue
            path = os.path.join(directory, name)
            unit = os.path.splitext(os.path.relpath(path, root))[0].replace(os.sep, '/')
            targets = includes.setdefault(unit, set())
            with open(path, encoding='utf-8', errors='replace') as f:
                for line in f:
                    m = INCLUDE.match(line)
                    if m:
                        targets.add(os.path.splitext(m.group(1))[0])
    return {u: {v for v in targets if v in includes and v != u} for u, targets in includes.items()}


def strongly_connected(graph):
    """Tarjan's algorithm, without recursion; returns the groups of more than one unit."""
    index, low, on_stack, stack, groups = {}, {}, set(), [], []
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            unit, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph[child]))))
                elif child in on_stack:
                    low[unit] = min(low[unit], index[child])
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[unit])
            if low[unit] == index[unit]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == unit:
                        break
                if len(group) > 1:
                    groups.append(sorted(group))
    return groups


def main():
    default_root = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'src')
    root = sys.argv[1] if len(sys.argv) > 1 else default_root
    if not os.path.isdir(root):
        print(f'no such folder: {root}', file=sys.stderr)
        return 2
    graph = read_units(root)

    circles = [g for g in strongly_connected(graph) if len({folder(u) for u in g}) > 1]
    reaching_up = [(u, v) for u, targets in sorted(graph.items()) for v in sorted(targets)
                   if folder(u) in ALLOWED and folder(v) not in ALLOWED[folder(u)]]

    edges = sum(len(t) for t in graph.values())
    print(f'{len(graph)} units, {edges} includes between them, {len({folder(u) for u in graph})} folders')
    print(f'circles spanning folders: {len(circles)}; includes reaching up from model/ or platform/: '
          f'{len(reaching_up)}')
    for group in circles:
        print(f'circle of {len(group)} units across {", ".join(sorted({folder(u) for u in group}))}:')
        for unit in group:
            print(f'    {unit}')
    for unit, target in reaching_up:
        print(f'{unit} reaches up to {target}')
    return 1 if circles or reaching_up else 0


if __name__ == '__main__':
    sys.exit(main())
