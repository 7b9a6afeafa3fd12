#!/usr/bin/env bash
# Outside libraries stay behind the platform layers: nothing but platform/
# may include a Qt, CUPS, SANE, libtiff, libjpeg, libpng or Magick header.
set -u
cd "$(dirname "$0")/.."
bad=$(git ls-files '*.cpp' '*.h' '*.hpp' '*.cc' 2>/dev/null | grep -v '^platform/' |
      xargs -r grep -nE '#\s*include\s*[<"](Q[A-Za-z]|qt|cups/|sane/|tiff|jpeglib|png\.h|Magick|magick)' 2>/dev/null)
if [ -n "$bad" ]; then
  echo "Outside library headers included outside platform/:"
  echo "$bad"
  exit 1
fi
echo "include check: ok"
