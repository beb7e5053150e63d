#!/usr/bin/python3
"""Writes real DXF drawings for the DXF reader's tests with an independent DXF writer (ezdxf).

usage: write_dxf_drawings.py OUTDIR

Writes OUTDIR/drawing-lf.dxf with the writer's own line ends and OUTDIR/drawing-crlf.dxf, the same
drawing with CR LF line ends. The drawing holds, in this order:
  layer Faces    a cube from (0, 0, 0) to (2, 2, 2) as six 3D faces
  layer Mesh     a square pyramid as a polyface mesh: 5 vertices, 4 triangles and the square base
  layer Outline  a closed 3D polyline of 4 points
  layer Lines    a line from (-8, 1, 1) to (2, 1, 1), which is not drawn but widens the bounds
Exits with status 77 when ezdxf is not installed, so that the tests can skip.
"""

import os
import sys

try:
    import ezdxf
except ImportError:
    sys.exit(77)

CUBE = [(x, y, z) for z in (0, 2) for y in (0, 2) for x in (0, 2)]
CUBE_FACES = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)]
PYRAMID = [(4, 0, 0), (6, 0, 0), (6, 2, 0), (4, 2, 0), (5, 1, 2)]
PYRAMID_FACES = [(0, 1, 4), (1, 2, 4), (2, 3, 4), (3, 0, 4), (3, 2, 1, 0)]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]

    doc = ezdxf.new()
    msp = doc.modelspace()
    for face in CUBE_FACES:
        msp.add_3dface([CUBE[i] for i in face], dxfattribs={"layer": "Faces"})
    mesh = msp.add_polyface(dxfattribs={"layer": "Mesh"})
    for face in PYRAMID_FACES:
        mesh.append_face([PYRAMID[i] for i in face])
    mesh.optimize()  # shares the vertices the faces have in common
    msp.add_polyline3d([(0, 4, 0), (2, 4, 0), (2, 6, 1), (0, 6, 1)], close=True, dxfattribs={"layer": "Outline"})
    msp.add_line((-8, 1, 1), (2, 1, 1), dxfattribs={"layer": "Lines"})

    lf = os.path.join(out, "drawing-lf.dxf")
    doc.saveas(lf)
    with open(lf, "rb") as source:
        text = source.read().replace(b"\r\n", b"\n")
    with open(os.path.join(out, "drawing-crlf.dxf"), "wb") as target:
        target.write(text.replace(b"\n", b"\r\n"))


if __name__ == "__main__":
    main()
