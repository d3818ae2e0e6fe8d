#!/usr/bin/env python3
"""Expected values of the acoustic-target fixture group of group_recompute_test.cpp.

A forward model, written from the physics rather than from the program's solution: a bullet
passes the mid-point of screens 1 and 3 at the measured velocity V0 and flies the flight
distance D with the deceleration dv/dx = -DensityRatio * G(v) / BC of the G1 drag table
(linear between its points), integrated with fine Runge-Kutta steps; at the target the shock
front reaches each microphone after the distance from the impact over the front speed
1 / sqrt(1/c^2 - 1/Vd^2). Standard atmosphere: DensityRatio 1, c = 1120.27 ft/s.

Prints the screen and microphone times to put into the fixture record, and the flight time,
downrange velocity and statistics the recomputation must come back with.

Run: python3 tests/core/target_group_values.py [path of G1.dct]
"""
import math
import sys

C = 1120.27
BC = 0.45
SCR1_TO_SCR3 = 10.0  # ft
MUZL_TO_SCR1 = 10.0
MUZL_TO_TRGT = 315.0
D = MUZL_TO_TRGT - MUZL_TO_SCR1 - SCR1_TO_SCR3 / 2  # 300 ft from the screens' mid-point
SIZE = 24.0  # in
H = SIZE / 2
MICS = [(-H, H), (-H, -H), (H, -H), (H, H)]  # A, B, C, D

# velocity, impact x, impact y
SHOTS = [
    (2800.0, 0.0, 0.0),
    (2780.0, 2.5, -1.25),
    (2820.0, -4.0, 3.0),
    (2810.0, 6.0, 6.0),
    (2790.0, -1.0, -7.0),
    (2805.0, 3.0, 8.0),  # microphone C is left out of its record (time 0)
    (2795.0, 1.0, 1.0),  # microphones A and C are left out
]


def drag_table(path):
    with open(path, "rb") as f:
        lines = [l.strip() for l in f.read().decode("latin-1").replace("\n", "").split("\r")]
    lines = [l for l in lines if l][3:]
    pts = [(int(l.split(",")[0]), float(l.split(",")[1])) for l in lines]
    return pts[0][0], pts[1][0] - pts[0][0], [p[1] for p in pts]


def make_g(path):
    vmin, step, values = drag_table(path)

    def g(v):
        j = int((v - vmin) // step)
        j = max(0, min(j, len(values) - 2))
        v0 = vmin + j * step
        return values[j] + (v - v0) / step * (values[j + 1] - values[j])

    return g


def fly(v0, g):
    """Time of flight and velocity after D feet."""
    n = 30000
    dx = D / n
    v, t = v0, 0.0

    def f(v):
        return -g(v) / BC, 1.0 / v

    for _ in range(n):
        k1v, k1t = f(v)
        k2v, k2t = f(v + dx / 2 * k1v)
        k3v, k3t = f(v + dx / 2 * k2v)
        k4v, k4t = f(v + dx * k3v)
        v += dx / 6 * (k1v + 2 * k2v + 2 * k3v + k4v)
        t += dx / 6 * (k1t + 2 * k2t + 2 * k3t + k4t)
    return t, v


def stats(values, es):
    n = len(values)
    avg = sum(values) / n
    sd = math.sqrt(sum((avg - x) ** 2 for x in values) / (n - 1))
    return avg, sd, max(values), min(values), es(max(values), min(values))


def main():
    g = make_g(sys.argv[1] if len(sys.argv) > 1 else "data/G1.dct")
    located = []
    print("// shot: t3, mic A, B, C, D (s); flight time (s); downrange velocity (ft/s)")
    for i, (v0, x, y) in enumerate(SHOTS, 1):
        t3 = SCR1_TO_SCR3 / v0
        mid = t3 / 2
        tof, vd = fly(v0, g)
        k = 12.0 / math.sqrt(1 / C**2 - 1 / vd**2)  # in/s
        mics = [mid + tof + math.hypot(x - mx, y - my) / k for mx, my in MICS]
        if i == 6:
            mics[2] = 0.0
        if i == 7:
            mics[0] = mics[2] = 0.0
        print(f"  {{{t3!r}, {{{mics[0]!r}, {mics[1]!r}, {mics[2]!r}, {mics[3]!r}}}, {tof!r}, {vd!r}}},")
        if i != 7:
            located.append((x, y, tof, vd))

    xs = [p[0] for p in located]
    ys = [p[1] for p in located]
    n = len(located)
    mx, my = sum(xs) / n, sum(ys) / n
    radial_sd = math.sqrt(sum((y - my) ** 2 for y in ys) / (n - 1) + sum((x - mx) ** 2 for x in xs) / (n - 1))
    mean_radius = sum(math.hypot(x - mx, y - my) for x, y in zip(xs, ys)) / n
    size = max(math.hypot(a[0] - b[0], a[1] - b[1]) for a in located for b in located)
    print(f"// radial SD {radial_sd!r}, group size {size!r}, mean radius {mean_radius!r}")
    print("// horizontal", stats(xs, lambda h, l: round(h, 3) - round(l, 3)))
    print("// vertical", stats(ys, lambda h, l: round(h, 3) - round(l, 3)))
    print("// flight time", stats([p[2] for p in located], lambda h, l: round(h, 6) - round(l, 6)))
    print("// downrange", stats([p[3] for p in located], lambda h, l: round(h) - round(l)))
    print("// velocity", stats([s[0] for s in SHOTS], lambda h, l: round(h) - round(l)))


if __name__ == "__main__":
    main()
