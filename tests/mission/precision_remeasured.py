"""uavbatch on a TSPLIB file with large coordinates at --precision 1000, its
routes measured again from the file's coordinates, here, without uavbatch.

Usage: precision_remeasured.py UAVBATCH TSP_FILE MACHINES
The durations of the summary, of every improvement record and of the report
lines must be the routes' lengths in TSPLIB's EUC_2D convention on the
coordinates times 1000: nint(1000 * euclid) per leg, depot (node 1) to depot.
"""

import json
import math
import os
import subprocess
import sys
import tempfile
import unittest

UAVBATCH, TSP_FILE, MACHINES = sys.argv[1], sys.argv[2], int(sys.argv[3])
PRECISION = 1000


def coordinates(path):
    """Node number -> (x, y), from NODE_COORD_SECTION."""
    nodes = {}
    in_section = False
    with open(path, encoding="ascii") as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            if words[0] == "NODE_COORD_SECTION":
                in_section = True
            elif words[0] == "EOF":
                break
            elif in_section:
                nodes[int(words[0])] = (float(words[1]), float(words[2]))
    return nodes


def leg(nodes, a, b):
    (xa, ya), (xb, yb) = nodes[a], nodes[b]
    return math.floor(PRECISION * math.hypot(xa - xb, ya - yb) + 0.5)


def route_length(nodes, tasks):
    stops = [1] + tasks + [1]
    return sum(leg(nodes, a, b) for a, b in zip(stops, stops[1:]))


class PrecisionRemeasured(unittest.TestCase):
    def test_durations_are_the_routes_remeasured_from_the_file(self):
        nodes = coordinates(TSP_FILE)
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "run.json")
            run = subprocess.run(
                [UAVBATCH, "--mission", TSP_FILE, "--machines", str(MACHINES),
                 "--precision", str(PRECISION), "--strategy", "classic",
                 "--iterations", "300", "--json", out],
                capture_output=True, text=True, timeout=600, check=False)
            self.assertEqual(run.returncode, 0, run.stderr)
            with open(out, encoding="utf-8") as f:
                records = [json.loads(line) for line in f]
        summary = records[-1]
        self.assertEqual(summary["type"], "summary")
        self.assertEqual(summary["precision"], PRECISION)
        routes = summary["routes"]
        self.assertEqual(len(routes), MACHINES)
        # Every task exactly once, in the file's numbering (the depot is none).
        visited = sorted(t for r in routes for t in r["tasks"])
        self.assertEqual(visited, list(range(2, len(nodes) + 1)))
        remeasured = [route_length(nodes, r["tasks"]) for r in routes]
        self.assertEqual(summary["durations"], remeasured)
        self.assertEqual(summary["longest"], max(remeasured))
        for r, length in zip(routes, remeasured):
            self.assertEqual(r["duration"], length)
        # The last report line is the best planning, longest first.
        last = run.stdout.splitlines()[-1].split("\t")
        self.assertEqual(int(last[1]), max(remeasured))
        self.assertEqual([int(d) for d in last[3:] if d], remeasured)
        # The longest leg of the file does not fit the former bound of a
        # leg (2147483647 over the nodes), which refused this run.
        longest_leg = max(leg(nodes, a, b) for a in nodes for b in nodes if a < b)
        self.assertGreater(longest_leg, 2147483647 // (len(nodes) - 1 + 2 * MACHINES))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:])
