#!/usr/bin/env bash
# Regenerates sozai/, data/icons/ and tools/contact_sheet.png.
# Runs Debian's python3 (which has python3-numpy), not whatever python3 is
# first on PATH. Arguments pass through, e.g. --only puzzle3.png bgm.mp3.
set -euo pipefail
cd "$(dirname "$0")/.."
py=/usr/bin/python3
[ -x "$py" ] || py=python3
exec "$py" tools/make_assets.py "$@"
