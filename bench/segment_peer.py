"""Peer timings of the segmentation bench, single thread.

Usage: segment_peer.py OP RAWFILE N [MARKERS]
  label      scipy.ndimage.label with a 3x3x3 structure on an N^3 uint8 volume
  chessboard scipy.ndimage.distance_transform_cdt, chessboard, of the zero voxels
  taxicab    the same with the taxicab metric
  watershed  skimage.segmentation.watershed, 26-connected, of an N^3 float32
             volume with the uint32 seeds of MARKERS
Prints two lines "OP seconds" (the best time of the runs) and "OP.check
figure", or a note when the peer library cannot be imported.
"""
import os
import sys
import time

os.environ.setdefault("OMP_NUM_THREADS", "1")

try:
    import numpy as np
    from scipy import ndimage
except ImportError as e:
    print("peer missing:", e)
    sys.exit(0)


def best(fn, runs=3):
    t, out = 1e30, None
    for _ in range(runs):
        t0 = time.perf_counter()
        out = fn()
        t = min(t, time.perf_counter() - t0)
    return t, out


def report(op, seconds, check):
    print(op, seconds)
    print(op + ".check", check)


def main():
    op, path, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
    if op == "watershed":
        try:
            from skimage.segmentation import watershed
        except ImportError as e:
            print("peer missing:", e)
            return
        image = np.fromfile(path, dtype=np.float32).reshape(n, n, n)
        markers = np.fromfile(sys.argv[4], dtype=np.uint32).reshape(n, n, n).astype(np.int32)
        t, out = best(lambda: watershed(image, markers, connectivity=3))
        report(op, t, int((out > 0).sum()))
        return
    vol = np.fromfile(path, dtype=np.uint8).reshape(n, n, n)
    if op == "label":
        s = np.ones((3, 3, 3), dtype=bool)
        t, out = best(lambda: ndimage.label(vol, structure=s))
        report(op, t, out[1])
    else:
        background = vol == 0
        t, out = best(lambda: ndimage.distance_transform_cdt(background, metric=op))
        report(op, t, int(out.max()))


main()
