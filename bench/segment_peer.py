"""Peer timings of the segmentation bench, single thread.

Usage: segment_peer.py OP RAWFILE N [MARKERS]
  label      scipy.ndimage.label with a 3x3x3 structure on an N^3 uint8 volume
  chessboard scipy.ndimage.distance_transform_cdt, chessboard, of the zero voxels
  taxicab    the same with the taxicab metric
  watershed  skimage.segmentation.watershed, 26-connected, of an N^3 float32
             volume with the uint32 seeds of MARKERS
Prints the best time of the runs in seconds and a check figure, or "missing"
when the peer library cannot be imported.
"""
import os
import sys
import time

os.environ.setdefault("OMP_NUM_THREADS", "1")

try:
    import numpy as np
    from scipy import ndimage
except ImportError:
    print("missing")
    sys.exit(0)


def best(fn, runs=3):
    t, out = 1e30, None
    for _ in range(runs):
        t0 = time.perf_counter()
        out = fn()
        t = min(t, time.perf_counter() - t0)
    return t, out


def main():
    op, path, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
    if op == "watershed":
        try:
            from skimage.segmentation import watershed
        except ImportError:
            print("missing")
            return
        image = np.fromfile(path, dtype=np.float32).reshape(n, n, n)
        markers = np.fromfile(sys.argv[4], dtype=np.uint32).reshape(n, n, n).astype(np.int32)
        t, out = best(lambda: watershed(image, markers, connectivity=3))
        print(t, int((out > 0).sum()))
        return
    vol = np.fromfile(path, dtype=np.uint8).reshape(n, n, n)
    if op == "label":
        s = np.ones((3, 3, 3), dtype=bool)
        t, out = best(lambda: ndimage.label(vol, structure=s))
        print(t, out[1])
    else:
        background = vol == 0
        t, out = best(lambda: ndimage.distance_transform_cdt(background, metric=op))
        print(t, int(out.max()))


main()
