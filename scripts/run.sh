#!/usr/bin/env bash
# Builds Wixen (installing missing Debian packages first) and starts it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWIXEN_BUILD_TESTS=OFF >/dev/null
cmake --build "$top/build/release"
exec "$top/build/release/src/shell/wixen" "$@"
