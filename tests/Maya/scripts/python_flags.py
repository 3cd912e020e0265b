# motefall_export from a mayahost script: keyword flags by long or short name, the
# hook defined at the script's top level, results as Python values, the RIB read back.
import os
import sys

from maya import cmds, mel
import ri

rib = sys.argv[1]
assert cmds.loadPlugin("motefall_maya") == ["motefall_maya"]  # by name, on MAYA_PLUG_IN_PATH
assert cmds.loadPlugin("motefall_maya.so", quiet=True) == ["motefall_maya"]  # loaded already

rig = cmds.createNode("transform", name="rig")
dust = cmds.createNode("particle", name="dust", parent=rig)
smoke = cmds.createNode("particle", name="smoke", parent=rig)

steps = []


def kv_motefall_RI(path):
    steps.append(path)
    return "# %s at step %d" % (path, len(steps))


assert cmds.motefall_export(dust) is None
assert cmds.motefall_export(dust, addStep=True, sampleTime=1.0) is None
assert cmds.motefall_export(smoke, a=True, st=1) is None
mel.eval("motefall_export -a -st 2 rig|dust")
assert steps == ["|rig|dust", "|rig|smoke", "|rig|dust"], steps
assert cmds.motefall_export(dust, contains=True) is True
assert cmds.motefall_export(rig, c=True) is False
assert cmds.motefall_export(list=True) == ["|rig|dust", "|rig|smoke"]
assert cmds.motefall_export(dust, c=True, l=True) == ["|rig|dust", "|rig|smoke"]
assert cmds.motefall_export(smoke, contains=False, list=False) is None
assert cmds.motefall_export([dust], contains=True) is True  # a list stands for its items
try:
    cmds.motefall_export([dust, smoke], contains=True)
    raise AssertionError("two objects were accepted")
except RuntimeError as error:
    assert str(error) == "motefall_export: Too many objects: 2 given, at most 1", error

ri.Begin(rib)
ri.WorldBegin()
cmds.motefall_export(dust, emit=True)
mel.eval("motefall_export -e smoke; motefall_export -e -r smoke")
ri.WorldEnd()
ri.End()
with open(rib) as written:
    assert written.read() == ("WorldBegin\n# |rig|dust at step 3\n# |rig|smoke at step 2\n\nWorldEnd\n"), rib

try:
    cmds.motefall_export(dust, sampleTime="soon", addStep=True)
    raise AssertionError("a bad sample time was accepted")
except RuntimeError as error:
    assert str(error) == "motefall_export: Invalid argument for flag -sampleTime: 'soon' is not a number", error

assert cmds.unloadPlugin("motefall_maya") == ["motefall_maya"]
assert not hasattr(cmds, "motefall_export")
print("python_flags: done")
