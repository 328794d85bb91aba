"""The stepped SciPy sweep that lodex-sweep is timed beside: for each task
(its matrix A, initial vector and times, as the scheme's assembly made
them), the roots by eigvals and the motion on 200 even times by one
matrix exponential of the step and 199 products, then the figures of x1
from that grid: final value, peak and its time, overshoot, settling into
2, 2.5 and 5 %, rise time. Rows are split among J processes.

    python3 sweep_scipy.py TASKS J

TASKS has one task a line: n, the n*n entries of A by rows, x0 (n), t_0,
t_k. Prints the rows and the seconds of the work itself (after the
imports and the reading of TASKS), and writes the figures to TASKS.out.
"""
import sys
import time
from multiprocessing import Pool

import numpy as np
import scipy.linalg as la

POINTS = 200


def figures(line):
    v = np.array(line.split(), dtype=float)
    n = int(v[0])
    a = v[1:1 + n * n].reshape(n, n)
    x0 = v[1 + n * n:1 + n * n + n]
    t0, tk = v[1 + n * n + n], v[2 + n * n + n]
    roots = la.eigvals(a)
    h = (tk - t0) / (POINTS - 1)
    step = la.expm(a * h)
    x = np.empty((POINTS, n))
    x[0] = x0
    for k in range(1, POINTS):
        x[k] = step @ x[k - 1]
    x1 = x[:, 0]
    t = t0 + h * np.arange(POINTS)
    stable = bool(np.all(roots.real < 0))
    final = x1[-1] if stable else np.nan
    change = final - x1[0]
    dev = np.abs(x1 - x1[0])
    i = int(np.argmax(dev))
    out = [roots.real.max(), final, x1[i], t[i]]
    if stable and change != 0:
        s = np.sign(change)
        out.append(max(0.0, s * (x1.max() if s > 0 else x1.min()) - s * final)
                   / abs(change) * 100)
        for band in (0.02, 0.025, 0.05):
            outside = np.nonzero(np.abs(x1 - final) > band * abs(change))[0]
            out.append(t[outside[-1]] if outside.size else t0)
        frac = (x1 - x1[0]) / change
        r10 = np.nonzero(frac >= 0.1)[0]
        r90 = np.nonzero(frac >= 0.9)[0]
        out.append(t[r90[0]] - t[r10[0]] if r10.size and r90.size else np.nan)
    return out


def main():
    with open(sys.argv[1]) as f:
        lines = f.read().splitlines()
    jobs = int(sys.argv[2])
    start = time.perf_counter()
    if jobs > 1:
        with Pool(jobs) as pool:
            rows = pool.map(figures, lines, chunksize=max(1, len(lines) // (4 * jobs)))
    else:
        rows = [figures(line) for line in lines]
    seconds = time.perf_counter() - start
    with open(sys.argv[1] + '.out', 'w') as f:
        for r in rows:
            f.write(' '.join('%.9g' % x for x in r) + '\n')
    print(len(rows), '%.4f' % seconds)


if __name__ == '__main__':
    main()
