#!/bin/sh
# Photographs every window of the panel offscreen against the bundled simulator, in Russian and English,
# at 1024x768, 1366x768 and 1920x1080 and at scale factor 2 (1366x768 logical), into one folder of PNG
# files with an index page. Texts that do not fit their controls are listed on the page.
#   scripts/gallery.sh [OUT_DIR]        (default: build/gallery)
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
OUT=${1:-$BUILD_DIR/gallery}
cmake --build "$BUILD_DIR" --target vx_gallery vx742-sim >/dev/null
GALLERY="$BUILD_DIR/tests/gallery/vx_gallery"
mkdir -p "$OUT"
rm -f "$OUT"/*.png "$OUT"/*-cut.txt

# tag screen scale
SHOTS="1024x768 1024x768 1
1366x768 1366x768 1
1920x1080 1920x1080 1
scale2 1366x768 2"

echo "$SHOTS" | while read -r tag screen scale; do
  for language in 0 1; do
    echo "gallery: $tag, language $language" >&2
    QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=$scale \
      "$GALLERY" --out "$OUT" --language "$language" --screen "$screen" --tag "$tag"
  done
done

# The index page: one section per window, the sizes and languages side by side.
{
  echo '<!DOCTYPE html><html><head><meta charset="utf-8"><title>vxpanel windows</title>'
  echo '<style>body{font-family:sans-serif}img{max-width:480px;border:1px solid #999;margin:4px}'
  echo 'figure{display:inline-block;vertical-align:top;margin:4px}pre{color:#a00}</style></head><body>'
  echo '<h1>vxpanel: every window, both languages, every size</h1>'
  for window in $(ls "$OUT"/*.png | sed 's|.*/[^-]*-[a-z][a-z]-||; s|\.png$||' | sort -u); do
    echo "<h2>$window</h2>"
    for tag in 1024x768 1366x768 1920x1080 scale2; do
      for lang in ru en; do
        f="$tag-$lang-$window.png"
        [ -f "$OUT/$f" ] && echo "<figure><a href=\"$f\"><img src=\"$f\"></a><figcaption>$tag $lang</figcaption></figure>"
      done
    done
  done
  echo '<h2>Texts that do not fit</h2>'
  for f in "$OUT"/*-cut.txt; do
    [ -s "$f" ] && { echo "<h3>$(basename "$f" -cut.txt)</h3><pre>"; sed 's/&/\&amp;/g; s/</\&lt;/g' "$f"; echo '</pre>'; }
  done
  echo '</body></html>'
} >"$OUT/index.html"
echo "gallery: $(ls "$OUT"/*.png | wc -l) pictures, index at $OUT/index.html"
