#!/usr/bin/env python3
"""Draws which folders of src/ include which, and fails on a circle.

Usage: include_graph.py [--dot] [SRC_DIR]

Each edge is a folder (the directory of a source file, below src/) that
includes a header of another folder. Without --dot it lists the edges and
every circle; with --dot it writes the graph for Graphviz. It exits 1 when
the folders include each other in a circle, so that the rooms keep their
order: the entry above the driver, the driver above the modes' writers and
readers, those above the model and the listeners, all above common/.
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def folder_graph(src):
    folders = {p.parent.relative_to(src).as_posix() for p in src.rglob("*") if p.is_file()}
    edges = {}
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".cpp", ".h"):
            continue
        own = path.parent.relative_to(src).as_posix()
        for included in INCLUDE.findall(path.read_text(encoding="utf-8")):
            target = included.rsplit("/", 1)[0] if "/" in included else own
            if target in folders and target != own:
                edges.setdefault(own, set()).add(target)
    return sorted(folders), edges


def circles(folders, edges):
    """The strongly connected components of more than one folder (Tarjan's, without recursion)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for root in folders:
        if root in index:
            continue
        work = [(root, iter(sorted(edges.get(root, ()))))]
        index[root] = low[root] = counter
        counter += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges.get(child, ())))))
                elif child in on_stack:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))
    return found


def main(argv):
    dot = "--dot" in argv
    rest = [a for a in argv if a != "--dot"]
    src = pathlib.Path(rest[0] if rest else pathlib.Path(__file__).resolve().parents[2] / "src")
    folders, edges = folder_graph(src)
    found = circles(folders, edges)
    if dot:
        print("digraph folders {")
        for own in folders:
            for target in sorted(edges.get(own, ())):
                print(f'  "{own}" -> "{target}";')
        print("}")
    else:
        for own in folders:
            print(f"{own} -> {', '.join(sorted(edges.get(own, ()))) or '(nothing)'}")
    for component in found:
        print("circle: " + " <-> ".join(component), file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
