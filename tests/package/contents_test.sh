#!/usr/bin/env bash
# What the package installs for the desktop and the shell, unpacked into a
# scratch root: a command on PATH for every program that starts it, a man
# page for each, desktop entries and AppStream metainfo that validate, each
# window with a class and an icon of its own, the hardening of every
# program file, and no folder of the system's (/opt) listed as the package's.
# Usage: contents_test.sh PACKAGE_DIR. Exit 77 (skipped) when it cannot run.
set -euo pipefail
skip() { echo "SKIPPED: $*"; exit 77; }

deb="$(ls "${1:?package folder}"/quantivera_*.deb 2>/dev/null | head -n 1 || true)"
[ -n "$deb" ] || skip "no package in $1: run scripts/package.sh first"
command -v dpkg-deb >/dev/null || skip "dpkg is not installed"
command -v readelf >/dev/null || skip "readelf (binutils) is not installed"

work="$(mktemp -d /tmp/qv-contents.XXXXXX)"
trap 'rm -rf "$work"' EXIT
root="$work/root"
dpkg-deb -x "$deb" "$root"
fail=0
bad() { echo "FAIL: $*"; fail=1; }

# -- the package's own folder only
listing="$(dpkg-deb -c "$deb" | awk '{print $6}')"
grep -qx '\./opt/\?' <<<"$listing" && bad "the package lists /opt itself"
grep '^\./opt/' <<<"$listing" | grep -v '^\./opt/quantivera/' && bad "files under /opt outside /opt/quantivera"

# -- commands and man pages
commands=(quantivera-launcher quantivera-a quantivera-b quantivera-c quantivera-sim quantivera-cli)
declare -A program=()
for c in "${commands[@]}"; do
  link="$root/usr/bin/$c"
  if [ ! -L "$link" ]; then bad "/usr/bin/$c missing"; continue; fi
  target="$(readlink "$link")"
  case "$target" in /opt/quantivera/*) ;; *) bad "/usr/bin/$c points at $target"; continue ;; esac
  [ -x "$root$target" ] || { bad "/usr/bin/$c: $target is not an installed program"; continue; }
  program[$c]="$root$target"
  # The command starts the program: its own version line answers.
  version="$(QT_QPA_PLATFORM=offscreen "$root$target" --version 2>&1 | head -n 1)"
  [[ "$version" =~ [0-9]+\.[0-9]+\.[0-9]+\.[0-9]+ ]] || bad "$c --version printed: $version"
  page="$root/usr/share/man/man1/$c.1.gz"
  if [ ! -f "$page" ]; then bad "no man page for $c"; continue; fi
  if command -v man >/dev/null; then
    warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null || true)"
    [ -z "$warnings" ] || bad "man page of $c: $warnings"
    rendered="$(LC_ALL=C.UTF-8 man -l "$page" 2>/dev/null || true)"
    grep -q "^NAME" <<<"$rendered" || bad "man page of $c has no NAME section"
  fi
done

# -- desktop entries
declare -A entry_command=([quantivera-launcher]=quantivera-launcher [quantivera-krv]=quantivera-a
                          [quantivera-rbq]=quantivera-b [quantivera-hzl]=quantivera-c)
for e in "${!entry_command[@]}"; do
  file="$root/usr/share/applications/$e.desktop"
  [ -f "$file" ] || { bad "$e.desktop missing"; continue; }
  if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$file" || bad "$e.desktop does not validate"; fi
  grep -qx "Exec=${entry_command[$e]}" "$file" || bad "$e.desktop does not start ${entry_command[$e]}"
  grep -qx "StartupWMClass=$e" "$file" || bad "$e.desktop: StartupWMClass is not $e"
  grep -q '^Categories=Development;Engineering;$' "$file" || bad "$e.desktop: categories"
  for key in 'Name\[it\]' 'Comment\[it\]' 'GenericName\[it\]'; do
    grep -q "^$key=." "$file" || bad "$e.desktop has no $key"
  done
  [ -f "$root/usr/share/icons/hicolor/scalable/apps/$e.svg" ] || bad "no icon $e.svg"
done

# -- AppStream
metainfo="$(ls "$root"/usr/share/metainfo/*.metainfo.xml 2>/dev/null | head -n 1 || true)"
if [ -z "$metainfo" ]; then
  bad "no metainfo in /usr/share/metainfo"
else
  if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$metainfo" >/dev/null || { appstreamcli validate --no-net "$metainfo"; bad "metainfo does not validate"; }
  else
    echo "appstreamcli not installed (package appstream): metainfo not validated"
  fi
  for id in $(grep -o '<launchable type="desktop-id">[^<]*' "$metainfo" | sed 's/.*>//'); do
    [ -f "$root/usr/share/applications/$id" ] || bad "metainfo names $id, which is not installed"
  done
fi

# -- hardening of every program file (what hardening-check looks at)
elves=()
while IFS= read -r f; do
  [ "$(head -c 4 "$f" | tr -d '\0')" = $'\x7fELF' ] && elves+=("$f")
done < <(find "$root/opt/quantivera" -type f -perm -u+x)
[ "${#elves[@]}" -ge 5 ] || bad "only ${#elves[@]} programs found under /opt/quantivera"
fortified=0
for f in "${elves[@]}"; do
  name="${f#"$root"}"
  # Whole outputs first: grep -q ending a pipe early would fail it under pipefail.
  headers="$(readelf -hW "$f")"
  segments="$(readelf -lW "$f")"
  dynamic="$(readelf -dW "$f")"
  symbols="$(readelf --dyn-syms -W "$f")"
  grep -q GNU_RELRO <<<"$segments" || bad "$name: no RELRO"
  grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic" || bad "$name: no BIND_NOW"
  grep -q 'Type:.*DYN' <<<"$headers" || bad "$name: not position-independent"
  grep -q '(FLAGS_1).*PIE' <<<"$dynamic" || bad "$name: not a PIE"
  grep -q '__stack_chk_fail' <<<"$symbols" || bad "$name: no stack protector"
  grep -Eq '__[a-z_]+_chk(@|$)' <<<"$symbols" && fortified=$((fortified + 1))
done
[ "$fortified" -ge 1 ] || bad "no program uses the fortified functions"
if command -v hardening-check >/dev/null; then
  hardening-check --quiet "${elves[@]}" || bad "hardening-check"
fi
if command -v lintian >/dev/null; then
  tags="$(lintian -I --tag-display-limit 0 "$deb" 2>&1 | grep -E 'hardening-' || true)"
  [ -z "$tags" ] || bad "lintian still reports: $tags"
fi

# -- each window's class and icon, on a virtual display
if command -v xvfb-run >/dev/null && command -v xprop >/dev/null && command -v xwininfo >/dev/null; then
  home="$work/home"
  mkdir -p "$home/run"
  chmod 700 "$home/run"
  declare -A class=([quantivera-launcher]=quantivera-launcher [quantivera-a]=quantivera-krv
                    [quantivera-b]=quantivera-rbq [quantivera-c]=quantivera-hzl)
  icons=""
  for c in "${!class[@]}"; do
    [ -n "${program[$c]:-}" ] || continue
    # The class's instance name is what StartupWMClass matches; Qt also
    # makes unmapped helper windows, so the icon is looked for among all
    # windows of that class.
    found="$(HOME="$home" XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=xcb timeout 60 \
      xvfb-run -a bash -c '
        "$1" >/dev/null 2>&1 & pid=$!
        seen=0
        for _ in $(seq 100); do
          for w in $(xwininfo -root -children 2>/dev/null | grep -o "^ *0x[0-9a-f]*"); do
            xprop -id "$w" WM_CLASS 2>/dev/null | grep -q "= \"$2\"," || continue
            seen=1
            icon="$(xprop -id "$w" _NET_WM_ICON 2>/dev/null)"
            case "$icon" in *"not found"*|"") continue ;; esac
            echo "icon $(echo "$icon" | md5sum | cut -c1-32)"
            kill "$pid"; wait "$pid" 2>/dev/null; exit 0
          done
          sleep 0.2
        done
        [ "$seen" -eq 1 ] && echo "no icon"
        kill "$pid"; exit 1' _ "${program[$c]}" "${class[$c]}" 2>/dev/null || true)"
    case "$found" in
      "") bad "$c: no window of class ${class[$c]}"; continue ;;
      "no icon") bad "$c: its window has no icon"; continue ;;
    esac
    grep -qx "$found" <<<"$icons" && bad "$c: the same window icon as another program"
    icons+="$found"$'\n'
  done
else
  echo "xvfb-run or xprop/xwininfo (packages xvfb, x11-utils) missing: window classes not checked"
fi

[ "$fail" -eq 0 ] || exit 1
echo "Commands, man pages, desktop entries, metainfo, hardening and window classes as they should be."
