#!/usr/bin/python3
"""Every sortie that uavbatch reports, recomputed from the mission file alone.

    check_sorties.py --uavbatch PATH --mission FILE [--iterations N]
    check_sorties.py --uavbatch PATH --generated TASKS --endurance S --turnaround S

Runs uavbatch's strong search on the mission (or on a geographic mission of
bench/scripts/mission-gen whose machines are all given the endurance and the
turnaround), reads every record of its JSON output (each improvement and the
summary) and checks each machine's sorties against an independent
computation: the legs between the positions as read (WGS84 positions by
GeographicLib's geodesic on the ellipsoid, local ones in metres), the wind
triangle at the machine's airspeed (ground speed w_along + sqrt(a^2 -
w_cross^2)), each leg rounded up to the second, plus the service time of the
task it reaches. A sortie leaves the start (the first) or the base, and lands
at the base or at the end (the last). Its reported duration must lie within
the rounding of its legs (the program measures them on a plane, this check on
the ellipsoid); every sortie within the machine's endurance; the sorties hold
the route's tasks in order; the route's duration is the sum of its sorties
and a turnaround between each two.

The check is then run on altered copies of the summary (a sortie a minute
longer with its route, a task moved out of its sortie, a sortie past the
endurance): each must be caught, so that a check that cannot fail fails.
"""

import argparse
import copy
import json
import math
import os
import subprocess
import sys
import tempfile

from geographiclib.geodesic import Geodesic

HERE = os.path.dirname(os.path.abspath(__file__))
MISSION_GEN = os.path.join(HERE, "..", "..", "bench", "scripts", "mission-gen")
# Relative and absolute slack of one leg's flight time before it is rounded up:
# the plane of the program and the ellipsoid here differ by far less.
RELATIVE = 1e-4
ABSOLUTE = 1e-3


def id_text(i):
    return i if isinstance(i, str) else json.dumps(i)


class Legs:
    """Flight times between the mission's places, by the wind triangle."""

    def __init__(self, mission):
        self.geographic = None
        wind = mission.get("wind", {})
        self.wind_speed = wind.get("speed", 0.0)
        self.wind_from = wind.get("from", 0.0)
        self.default_service = mission.get("service_time", 0)

    def where(self, position):
        geographic = "lat" in position
        if self.geographic is None:
            self.geographic = geographic
        assert self.geographic == geographic, "one kind of positions per file"
        return (position["lon"], position["lat"]) if geographic else (position["x"], position["y"])

    def track(self, p, q):
        """Length in metres and direction (radians clockwise from north)."""
        if self.geographic:
            g = Geodesic.WGS84.Inverse(p[1], p[0], q[1], q[0])
            # The mean of the azimuths at both ends: the track of a short leg.
            a1, a2 = math.radians(g["azi1"]), math.radians(g["azi2"])
            mean = math.atan2(math.sin(a1) + math.sin(a2), math.cos(a1) + math.cos(a2))
            return g["s12"], mean
        dx, dy = q[0] - p[0], q[1] - p[1]
        return math.hypot(dx, dy), math.atan2(dx, dy)

    def seconds(self, p, q, airspeed):
        length, heading = self.track(p, q)
        if length == 0.0:
            return 0.0
        # The wind blows towards from + 180 degrees.
        towards = math.radians(self.wind_from + 180.0)
        along = self.wind_speed * math.cos(towards - heading)
        cross = self.wind_speed * math.sin(towards - heading)
        ground = along + math.sqrt(airspeed * airspeed - cross * cross)
        return length / ground


def places(mission, legs):
    """Per machine id: start, base, end, airspeed, endurance, turnaround."""
    out = {}
    for m in mission["machines"]:
        start = legs.where(m["start"])
        out[id_text(m["id"])] = {
            "start": start,
            "end": legs.where(m["end"]) if "end" in m else start,
            "base": legs.where(m["base"]) if "base" in m else start,
            "airspeed": m["airspeed"],
            "endurance": m.get("endurance"),
            "turnaround": m.get("turnaround", 0),
        }
    return out


def sortie_bounds(legs, machine, tasks, service, points, departure, landing):
    """The least and the most a sortie may last: its legs rounded up, each
    within the slack of its flight time."""
    stops = [departure] + [points[t] for t in tasks] + [landing]
    lo = hi = 0
    for i in range(1, len(stops)):
        t = legs.seconds(stops[i - 1], stops[i], machine["airspeed"])
        slack = RELATIVE * t + ABSOLUTE
        lo += math.ceil(max(t - slack, 0.0))
        hi += math.ceil(t + slack)
        if i < len(stops) - 1:
            lo += service[tasks[i - 1]]
            hi += service[tasks[i - 1]]
    return lo, hi


def check_record(mission, record, where):
    """The faults of one record, as text (none when it is right)."""
    legs = Legs(mission)
    points = {id_text(t["id"]): legs.where(t["position"]) for t in mission["tasks"]}
    service = {id_text(t["id"]): t.get("service_time", legs.default_service)
               for t in mission["tasks"]}
    machines = places(mission, legs)
    faults = []
    for route in record["routes"]:
        name = id_text(route["machine"])
        m = machines[name]
        say = lambda text: faults.append(f"{where}: machine {name}: {text}")
        if m["endurance"] is None:
            if "sorties" in route:
                say("sorties without an endurance")
            continue
        if "sorties" not in route:
            say("no sorties")
            continue
        sorties = route["sorties"]
        joined = [id_text(t) for s in sorties for t in s["tasks"]]
        if joined != [id_text(t) for t in route["tasks"]]:
            say(f"the sorties hold {joined}, the route {route['tasks']}")
        total = sum(s["duration"] for s in sorties) + (len(sorties) - 1) * m["turnaround"]
        if total != route["duration"]:
            say(f"sorties and turnarounds add up to {total}, the route lasts {route['duration']}")
        for i, s in enumerate(sorties):
            tasks = [id_text(t) for t in s["tasks"]]
            departure = m["start"] if i == 0 else m["base"]
            landing = m["end"] if i == len(sorties) - 1 else m["base"]
            lo, hi = sortie_bounds(legs, m, tasks, service, points, departure, landing)
            if not lo <= s["duration"] <= hi:
                say(f"sortie {i + 1} {tasks} reported {s['duration']} s, recomputed {lo} to {hi} s")
            if s["duration"] > m["endurance"]:
                say(f"sortie {i + 1} lasts {s['duration']} s, past the endurance {m['endurance']} s")
    return faults


def check_run(mission, lines):
    faults = []
    records = [json.loads(line) for line in lines if line.strip()]
    if not records or records[-1]["type"] != "summary":
        return ["no summary record"]
    for n, record in enumerate(records):
        faults += check_record(mission, record, f"record {n + 1} ({record['type']})")
    return faults


def altered(summary, mission):
    """Copies of the summary that a right check must refuse."""
    endurance = {id_text(m["id"]): m.get("endurance") for m in mission["machines"]}
    out = []
    for k, route in enumerate(summary["routes"]):
        if "sorties" not in route:
            continue
        longer = copy.deepcopy(summary)
        longer["routes"][k]["sorties"][0]["duration"] += 60
        longer["routes"][k]["duration"] += 60
        out.append(("a sortie a minute longer", longer))
        with_tasks = [i for i, s in enumerate(route["sorties"]) if s["tasks"]]
        if with_tasks:
            moved = copy.deepcopy(summary)
            s = moved["routes"][k]["sorties"][with_tasks[0]]
            s["tasks"] = s["tasks"][1:]
            out.append(("a task moved out of its sortie", moved))
        past = copy.deepcopy(summary)
        past["routes"][k]["sorties"][0]["duration"] = endurance[id_text(route["machine"])] + 1
        out.append(("a sortie past the endurance", past))
        break
    return out


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--uavbatch", required=True)
    p.add_argument("--mission")
    p.add_argument("--generated", type=int, help="tasks of a mission-gen mission")
    p.add_argument("--endurance", type=int)
    p.add_argument("--turnaround", type=int, default=0)
    p.add_argument("--iterations", type=int, default=300)
    a = p.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        path = a.mission
        if a.generated is not None:
            text = subprocess.run([sys.executable, MISSION_GEN, "--tasks", str(a.generated),
                                   "--seed", "1", "--extent", "9000"],
                                  check=True, capture_output=True, text=True).stdout
            mission = json.loads(text)
            for m in mission["machines"]:
                m["endurance"] = a.endurance
                m["turnaround"] = a.turnaround
            path = os.path.join(tmp, "mission.json")
            with open(path, "w") as f:
                json.dump(mission, f)
        with open(path) as f:
            mission = json.load(f)
        out = os.path.join(tmp, "run.json")
        run = subprocess.run([a.uavbatch, "--mission", path, "--strategy", "strong", "--seed", "1",
                              "--iterations", str(a.iterations), "--json", out],
                             capture_output=True, text=True)
        if run.returncode != 0:
            print(f"uavbatch failed ({run.returncode}): {run.stderr}")
            return 1
        with open(out) as f:
            lines = f.read().splitlines()
    faults = check_run(mission, lines)
    summary = json.loads(lines[-1])
    sorties = [len(r["sorties"]) for r in summary["routes"] if "sorties" in r]
    print(f"{path if a.mission else 'generated mission'}: {len(lines)} records, "
          f"sorties per machine {sorties}, durations {summary['durations']}")
    for fault in faults:
        print("FAULT", fault)
    if not sorties:
        print("FAULT no machine flies sorties")
        return 1
    cases = altered(summary, mission)
    for what, record in cases:
        if not check_record(mission, record, what):
            print(f"FAULT the check does not catch {what}")
            faults.append(what)
    return 1 if faults or not cases else 0


if __name__ == "__main__":
    sys.exit(main())
