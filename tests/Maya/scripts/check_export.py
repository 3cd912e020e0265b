# Runs the export example as this script's own top level, then checks the RIB it
# wrote against the example's hook: its records are the hook's texts, in -emit order.
import sys

example = sys.argv[1]
sys.argv = [example] + sys.argv[2:]
with open(example) as source:
    exec(compile(source.read(), example, "exec"), globals())

from maya import cmds

with open(args.out) as written:
    rib = written.read()
records = [line for line in rib.split("\n") if line.startswith("Procedural ")]
expected = [kv_motefall_RI(shape) for shape in shapes] * args.frames
assert len(shapes) == 2, shapes
assert records == expected, "records %r, hook texts %r" % (records, expected)
# One newline after each record, no more: the next request follows at once.
for record in expected:
    assert rib.count(record + "\n") == rib.count(record), record
    assert record + "\n\n" not in rib, record
assert cmds.motefall_export(list=True) == []
