#!/usr/bin/env bash
# Builds the RIB parser fuzzer with clang and runs it: fuzz-rib.sh [seconds] [extra libFuzzer flags...]
# Findings are written to build/fuzz/rib-findings/.
set -euo pipefail
seconds=${1:-600}
shift || true
exec "$(dirname "$0")/fuzz-one.sh" rib_parser_fuzz fuzz/platform/renderer rib "$seconds" -max_len=4096 "$@"
