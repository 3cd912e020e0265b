# Export script for mayahost: two particle shapes written to RIB through motefall_export.
#
#   mayahost export_particles.py [--out scene.rib] [--caches DIR] [--plugin PATH] [--frames N]
#                                [--procedural-dir DIR]
#
# Each shape's hook answer is a DynamicLoad procedural that reads its own cache
# (DIR/sparks.1.bgeo and DIR/sparks.2.bgeo); ribexpand on the result renders them.
import argparse
import os
import sys

from maya import cmds
import ri

parser = argparse.ArgumentParser(prog="export_particles.py")
parser.add_argument("--out", default="particles.rib", help="RIB file to write")
parser.add_argument("--caches", default="caches", help="folder of sparks.1.bgeo and sparks.2.bgeo")
parser.add_argument("--plugin", default="motefall_maya", help="plug-in path, or a name on MAYA_PLUG_IN_PATH")
parser.add_argument("--frames", type=int, default=1, help="frames to export, from 1")
parser.add_argument("--procedural-dir", default=None, help="where the renderer finds motefall_procedural")
args = parser.parse_args(sys.argv[1:])

cmds.loadPlugin(args.plugin)

# The scene: a transform with a particle shape under it, per cache partition.
caches = {}
for partition, name in ((1, "sparksLeft"), (2, "sparksRight")):
    transform = cmds.createNode("transform", name=name)
    shape = cmds.createNode("particle", name=name + "Shape", parent=transform)
    caches[cmds.ls(shape, long=True)[0]] = os.path.abspath(
        os.path.join(args.caches, "sparks.%d.bgeo" % partition))
shapes = sorted(caches)


# Called by motefall_export -addStep with the shape's full path name.
def kv_motefall_RI(path):
    return ('Procedural "DynamicLoad" ["motefall_procedural" "--file %s --radius 0.04 '
            '--radius_space world --velocity_scale 0.25"] [-5 5 -3 3 -5 5]' % caches[path])


ri.Begin(args.out)
if args.procedural_dir:
    # Absolute, as the caches' paths, so the RIB renders from any folder.
    ri.ArchiveRecord("verbatim", 'Option "searchpath" "procedural" ["%s"]\n' % os.path.abspath(args.procedural_dir))
ri.Format(640, 360, 1.0)
ri.Projection("perspective", fov=40.0)
ri.Shutter(0.0, 1.0)
for frame in range(1, args.frames + 1):
    for shape in shapes:
        cmds.motefall_export(shape, addStep=True, sampleTime=float(frame))
    ri.FrameBegin(frame)
    ri.Display("sparks.%04d.tif" % frame, "file", "rgba")
    ri.Translate(0.0, -0.5, 10.0)
    ri.Rotate(-25.0, 1.0, 0.0, 0.0)
    ri.WorldBegin()
    for shape in shapes:
        ri.AttributeBegin()
        ri.Surface("constant")
        cmds.motefall_export(shape, emit=True)
        ri.AttributeEnd()
    ri.WorldEnd()
    ri.FrameEnd()
ri.End()

exported = cmds.motefall_export(list=True)
cmds.motefall_export(flush=True)
print("export_particles: %s written with %d shapes over %d frames" % (args.out, len(exported), args.frames))
