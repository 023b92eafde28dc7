#!/usr/bin/env bash
# Makes the pictures of the operator's guide (data/guide/*.png) from the real
# workstation on a fresh X server, so that they can be made again whenever
# the window changes.
# Usage: scripts/guide-screenshots.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(cd "${1:-build}" && pwd)"
out="$PWD/data/guide"
mkdir -p "$out"

if [ -z "${QUIRE_GUIDE_INNER:-}" ]; then
  export QUIRE_GUIDE_INNER=1
  exec xvfb-run -a -n $((100 + RANDOM % 400)) \
    -s "-screen 0 1280x800x24 -noreset -nolisten tcp" "$0" "$build"
fi

work="$(mktemp -d)"
trap 'kill "${pid:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=xcb SANE_CONFIG_DIR="$build/bin/sane" LC_ALL=C.UTF-8
unset QT_QPA_PLATFORMTHEME XDG_CURRENT_DESKTOP DESKTOP_SESSION
font="$(fc-match -f '%{file}' 'WenQuanYi Micro Hei')"

# A batch with a three-page contract and a one-page letter.
page() {  # page FILE TITLE LINE...
  local file="$1" title="$2"
  shift 2
  local draw=(-draw "text 80,150 '$title'")
  local y=260
  for line in "$@"; do
    draw+=(-draw "text 80,$y '$line'")
    y=$((y + 70))
  done
  convert -size 850x1100 xc:white -font "$font" -fill black -pointsize 44 "${draw[@]}" \
    -draw "rectangle 80,900 770,906" "$file"
}
batch="$work/home/Batchs/合同档案"
mkdir -p "$batch"
page "$work/p1.png" "采购合同" "甲方：某某有限公司" "乙方：某某办公用品店" "第一页"
page "$work/p2.png" "采购合同" "货物清单与价格" "交货日期与地点" "第二页"
page "$work/p3.png" "采购合同" "双方签字盖章" "2026年12月" "第三页"
page "$work/l1.png" "来函" "关于档案整理的通知" "请各部门配合"
convert "$work/p1.png" "$work/p2.png" "$work/p3.png" -type bilevel -compress Group4 "$batch/D1.tif"
convert "$work/l1.png" -type bilevel -compress Group4 "$batch/D2.tif"

window() { xdotool search --sync --onlyvisible --name "^$1\$" | tail -1; }
shot_window() { sleep 1.5; import -window "$(window "$1")" "$out/$2"; }
shot_screen() { sleep 2.5; import -window root "$out/$1"; }
keys() { xdotool windowfocus --sync "$(window Folioria)" key --delay 100 "$@"; }

"$build/bin/quiredesk" --home "$work/home" --batch 合同档案 --document D1 --page 2 &
pid=$!
window Folioria > /dev/null
shot_screen main.png

keys ctrl+g
shot_window 跳转页 goto.png
xdotool key Escape

keys ctrl+a
shot_window 创建文档包 newbatch.png
xdotool key Escape

keys F1
shot_window 关于Folioria about.png
xdotool key Escape

# "文档管理" → "扫描...": the scan panel beside the viewer.
keys alt Right Right Down Return
shot_screen scanpanel.png

keys F4
wait "$pid" || true
pid=
echo "guide pictures written to $out"
