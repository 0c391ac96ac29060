#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a scratch root with dpkg -x, checks
# its desktop entry, metainfo, icons and dependencies, then starts the unpacked
# program as a desktop user would: on a virtual X display, through the welcome
# box of a first run to its main window, and out again by File > Exit from the
# keyboard. Its data must land in the user's data folder, owner-only; started
# again with --data-folder, in that folder.
#
#   check-package.sh CPACK BUILD_DIR APP_ID
set -euo pipefail

if [ "${1:-}" = --inside-display ]; then
  shift
  exe=$1 data=$2 chosen=$3
  # Waits until a window whose name matches $1 is mapped; prints its id.
  wait_window() {
    local id
    for _ in $(seq 1 600); do
      id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
      [ -n "$id" ] && { echo "$id"; return 0; }
      kill -0 "$pid" 2>/dev/null || { echo "check-package: the program ended early" >&2; return 1; }
      sleep 0.1
    done
    echo "check-package: no window '$1' after 60 s" >&2
    return 1
  }
  unset QT_QPA_PLATFORM
  "$exe" &
  pid=$!
  trap 'kill "$pid" 2>/dev/null || true' EXIT
  welcome=$(wait_window '^Larkspen$')
  [ -f "$data/Larkspen.mdb" ] || { echo "check-package: no database in $data" >&2; exit 1; }
  xdotool windowfocus --sync "$welcome" key Return
  main=$(wait_window '^Larkspen Vorel$')
  # The window carries the program's icon for the window manager and task bar.
  icon=$(xprop -id "$main" _NET_WM_ICON)
  case $icon in *'Icon (48 x 48)'*) ;; *) echo "check-package: the main window has no icon" >&2; exit 1 ;; esac
  # File > Exit from the keyboard; tried again should the window not yet
  # have taken the keys.
  for _ in 1 2 3; do
    xdotool windowfocus --sync "$main" key alt+f
    sleep 0.5
    xdotool key x
    for _ in $(seq 1 100); do
      kill -0 "$pid" 2>/dev/null || break 2
      sleep 0.1
    done
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "check-package: File > Exit (Alt+F, X) did not end the program" >&2
    exit 1
  fi
  wait "$pid" # its exit code: set -e fails the check unless it is 0

  # A folder named on the command line wins over the user's data folder.
  "$exe" --data-folder "$chosen" &
  pid=$!
  wait_window '^Larkspen$' >/dev/null
  [ -f "$chosen/Larkspen.mdb" ] || { echo "check-package: --data-folder not used" >&2; exit 1; }
  exit 0
fi

cpack=$1 build=$2 appid=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/pkg/*.deb)

# Debian's own packages, as dpkg-shlibdeps found them, plus the run-time ones.
depends=$(dpkg-deb -f "$deb" Depends)
for p in libqt6widgets6 libqt6webenginecore6 libsodium23 'libsqlcipher1 (>= 4.6)' \
         qt6-qpa-plugins qt6-wayland libqt6webenginecore6-bin; do
  case ", $depends," in *", $p"[\ ,]*) ;; *) fail "Depends lacks $p: $depends" ;; esac
done

root=$work/root
dpkg -x "$deb" "$root"
share=$root/usr/share
desktop-file-validate "$share/applications/$appid.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$share/metainfo/$appid.metainfo.xml" >"$work/as.log" 2>&1 ||
  { cat "$work/as.log" >&2; fail "metainfo"; }
grep -qx "Icon=$appid" "$share/applications/$appid.desktop" || fail "desktop entry names another icon"
grep -qx "Exec=larkspen" "$share/applications/$appid.desktop" || fail "desktop entry starts another program"
[ -x "$root/usr/bin/larkspen" ] || fail "no program in usr/bin"
[ -f "$share/icons/hicolor/scalable/apps/$appid.svg" ] || fail "no scalable icon"
for size in 16 22 24 32 48 64 128 256; do
  [ -f "$share/icons/hicolor/${size}x${size}/apps/$appid.png" ] || fail "no ${size}px icon"
done

[ "$("$root/usr/bin/larkspen" --version)" = "Larkspen Vorel 2011.1.1" ] || fail "--version"

# A user of our own: the data folder must be created, and created owner-only.
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" && mkdir -m 0700 "$XDG_RUNTIME_DIR"
data="$XDG_DATA_HOME/Kelbrook Crafts/LarkspenVorel"
# A display of our own: -displayfd takes a free number, so parallel runs of
# this check (or other virtual displays on the machine) do not collide. The
# server would reset whenever its last client leaves, and refuse the next
# start of the program while it does.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || { cat "$work/xvfb.log" >&2; fail "the virtual display did not start"; }
  sleep 0.1
done
[ -s "$work/display" ] || fail "the virtual display did not start in 10 s"
chosen=$work/chosen/data
DISPLAY=:$(head -n 1 "$work/display") \
  bash "$0" --inside-display "$root/usr/bin/larkspen" "$data" "$chosen" || fail "the installed program"

for folder in "$data" "$chosen"; do
  [ "$(stat -c %a "$folder")" = 700 ] || fail "$folder is $(stat -c %a "$folder"), not 700"
done
[ -f "$data/Larkspen.mdb" ] || fail "no database in the user's data folder"
[ -z "$(find "$root/usr" -name 'Larkspen*')" ] || fail "the program wrote into its install prefix"
echo "check-package: $(basename "$deb") installs, validates and starts"
