# A hook that raises: the step stores empty text, the script runs on, mayahost fails at the end.
import sys

from maya import cmds

cmds.loadPlugin(sys.argv[1])
shape = cmds.createNode("particle", name="dust")


def kv_motefall_RI(path):
    raise LookupError("no cache for " + path)


cmds.motefall_export(shape, addStep=True, sampleTime=1.0)
assert cmds.motefall_export(shape, contains=True)
print("failing_hook: script finished")
