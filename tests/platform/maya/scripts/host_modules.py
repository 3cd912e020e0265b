# Run by mayahost with the words "first" and "second word": the script is __main__,
# with sys.argv and sys.path set as the Python interpreter sets them, and the host's modules.
import os
import sys

import maya.cmds
import maya.mel
from maya import cmds, mel
import ri

assert __name__ == "__main__"
assert sys.argv == [__file__, "first", "second word"], sys.argv
assert sys.path[0] == os.path.dirname(__file__), sys.path[:2]
assert maya.cmds is cmds and maya.mel is mel
assert all(hasattr(ri, call) for call in ("Begin", "End", "FrameBegin", "WorldBegin", "ArchiveRecord"))
assert {"createNode", "ls", "loadPlugin", "unloadPlugin"} <= set(dir(cmds)), dir(cmds)

shape = cmds.createNode("particle", name="dust", parent=cmds.createNode("transform", name="rig"))
assert mel.eval("ls -long dust") == ["|rig|dust"]
print("host_modules: done")
