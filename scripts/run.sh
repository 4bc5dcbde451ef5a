#!/usr/bin/env bash
set -euo pipefail
dir=${1:-build/release}
echo "The desktop program is not built yet; nothing to run." >&2
exit 1
