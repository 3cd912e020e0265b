#!/usr/bin/env bash
# Builds the procedural's parameter string fuzzer with clang and runs it:
# fuzz-procedural.sh [seconds] [extra libFuzzer flags...] (default 600 s).
# Findings are written to build/fuzz/param-findings/. The procedural prints a count line per
# file on every run: both output streams of the runs are closed.
set -euo pipefail
seconds=${1:-600}
shift || true
exec "$(dirname "$0")/fuzz-one.sh" procedural_param_fuzz fuzz/Renderman param "$seconds" -max_len=512 \
  -close_fd_mask=3 "$@"
