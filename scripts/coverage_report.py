#!/usr/bin/env python3
"""Per folder of game/, the share of its functions that the counts of the last
instrumented run reached, from gcov's function summaries; then the functions
none reached. Written for scripts/coverage."""
import argparse
import fnmatch
import json
import os
import signal
import subprocess
import sys
from collections import defaultdict


def read_exclusions(path):
    """Lines of `pattern<TAB or two spaces>reason`; '#' starts a comment line."""
    rules = []
    if not os.path.exists(path):
        return rules
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            if "\t" in line:
                pattern, reason = line.split("\t", 1)
            elif "  " in line:
                pattern, reason = line.split("  ", 1)
            else:
                sys.exit(f"{path}:{number}: a pattern needs its reason after a tab")
            rules.append((pattern.strip(), reason.strip()))
    return rules


def excluded(name, rules):
    bare = name.split("(", 1)[0]
    for pattern, reason in rules:
        if fnmatch.fnmatchcase(name, pattern) or fnmatch.fnmatchcase(bare, pattern):
            return reason
    return None


def object_dirs(build_game):
    """Every folder under the tree's game/ that holds notes files (.gcno)."""
    for folder, _, files in os.walk(build_game):
        notes = sorted(f for f in files if f.endswith(".gcno"))
        if notes:
            yield folder, notes


def summaries(folder, notes):
    """gcov's JSON records of a folder's objects, one document a line."""
    out = subprocess.run(["gcov", "--json-format", "--stdout", "--demangled-names"] + notes,
                         cwd=folder, capture_output=True, text=True, check=False)
    for line in out.stdout.splitlines():
        line = line.strip()
        if line.startswith("{"):
            yield json.loads(line)


def main():
    # Piped into a pager or head, the report just stops.
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--exclusions", required=True)
    args = ap.parse_args()
    game = os.path.join(os.path.realpath(args.source), "game") + os.sep
    build_game = os.path.join(args.build, "game")
    if not os.path.isdir(build_game):
        sys.exit(f"no coverage tree at {args.build}: run scripts/coverage first")
    rules = read_exclusions(args.exclusions)

    # One entry per function of a game source, whichever objects hold a copy
    # of it (functions defined in headers are compiled into many).
    functions = {}
    for folder, notes in object_dirs(build_game):
        for doc in summaries(folder, notes):
            for f in doc.get("files", []):
                path = f.get("file", "")
                if not os.path.isabs(path):
                    path = os.path.join(doc.get("current_working_directory", folder), path)
                path = os.path.realpath(path)
                if not path.startswith(game):
                    continue
                rel = path[len(game):]
                for fn in f.get("functions", []):
                    name = fn.get("demangled_name") or fn.get("name")
                    key = (rel, fn.get("start_line", 0), name)
                    functions[key] = max(functions.get(key, 0), fn.get("execution_count", 0))

    if not functions:
        sys.exit("no function summaries found: was the tree built with --coverage?")
    totals = defaultdict(lambda: [0, 0])
    missed = defaultdict(list)
    left_out = []
    for (rel, line, name), count in sorted(functions.items()):
        top = rel.split(os.sep, 1)[0] if os.sep in rel else "."
        reason = excluded(name, rules)
        if reason is not None:
            left_out.append((rel, line, name, count, reason))
            continue
        totals[top][1] += 1
        if count > 0:
            totals[top][0] += 1
        else:
            missed[top].append((rel, line, name))

    reached = sum(t[0] for t in totals.values())
    total = sum(t[1] for t in totals.values())
    print("Functions of game/ executed by the real runs:")
    for top in sorted(totals):
        hit, all_ = totals[top]
        print(f"  {top + '/':<12} {hit:6d} / {all_:<6d} {100.0 * hit / all_:5.1f}%")
    print(f"  {'all':<12} {reached:6d} / {total:<6d} {100.0 * reached / total:5.1f}%")
    if left_out:
        print(f"\nLeft out of the share ({len(left_out)}; nothing in the game calls them):")
        for rel, line, name, count, reason in left_out:
            note = " (yet it ran)" if count > 0 else ""
            print(f"  game/{rel}:{line}: {name}{note}  -- {reason}")
    print("\nFunctions no real run reached:")
    for top in sorted(missed):
        print(f"  {top}/ ({len(missed[top])})")
        for rel, line, name in missed[top]:
            print(f"    game/{rel}:{line}: {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
