#!/usr/bin/env bash
# Checks a built Debian package of Marquelle as a user's system meets it: what it holds, what
# lintian says of it, both programs run from it unpacked, every library they load provided by a
# package it depends on (directly or through those packages' own dependencies), and apt able to
# install it here. Usage: tools/check-deb.sh build-deb/marquelle_<version>_<arch>.deb
set -euo pipefail

if (($# != 1)) || [[ ! -f $1 ]]; then
  echo "usage: $0 PACKAGE.deb (one package; make deb builds it)" >&2
  exit 2
fi
deb=$(realpath "$1")
source_tree=$(realpath "$(dirname "$0")/..")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "check-deb: $*" >&2
  failures=$((failures + 1))
}

package=$(dpkg-deb -f "$deb" Package)
version=$(dpkg-deb -f "$deb" Version)
echo "check-deb: $package $version ($(basename "$deb"))"

# What it holds: the programs and everything a desktop, man and bash look for, and nothing
# outside /usr.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents"
expected=(
  /usr/bin/marquelle /usr/bin/marquelle-cli
  /usr/share/man/man1/marquelle.1.gz /usr/share/man/man1/marquelle-cli.1.gz
  /usr/share/marquelle/help/marquelle-help.html
  /usr/share/bash-completion/completions/marquelle-cli
  /usr/share/applications/example.quorvale.Marquelle.desktop
  /usr/share/metainfo/example.quorvale.Marquelle.metainfo.xml
  /usr/share/doc/marquelle/copyright /usr/share/doc/marquelle/changelog.gz
)
for size in 16 22 24 32 48 64 128 256 512; do
  expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/marquelle.png")
done
for path in "${expected[@]}"; do
  grep -qxF "$path" "$work/contents" || fail "the package lacks $path"
done
if grep -v -e '^/$' -e '^/usr/' "$work/contents"; then fail "the package installs the files above outside /usr"; fi

# Lintian: no error. Its warnings and notes are shown, not failed on.
if ! lintian --fail-on error --display-info "$deb" | tee "$work/lintian"; then
  fail "lintian reports errors"
fi

# Both programs, run from the unpacked package.
dpkg-deb -x "$deb" "$work/root"
for program in marquelle marquelle-cli; do
  said=$("$work/root/usr/bin/$program" --version 2>&1) || fail "$program --version failed: $said"
  [[ $said == "$program ${version%%-*}" ]] || fail "$program --version says \"$said\", not \"$program ${version%%-*}\""
  echo "check-deb: $said"
done

# The libraries the programs load, as the dynamic loader reports them: marquelle-cli stamping a
# photo, and the wizard started (on an X server when xvfb-run is here, which loads the X11
# platform plugin and its libraries; otherwise on Qt's offscreen platform) for a few seconds.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data
mkdir -p "$HOME"
cp "$source_tree/tests/data/camera/canon-powershot-s330.jpg" "$work/photo.jpg"
LD_DEBUG=files LD_DEBUG_OUTPUT=$work/loader-cli "$work/root/usr/bin/marquelle-cli" stamp -t "© check" \
  "$work/photo.jpg" >/dev/null || fail "marquelle-cli could not stamp a photo"
# The loader's report is asked of the wizard alone, not of the X server xvfb-run starts.
wizard=(timeout 5 env LD_DEBUG=files "LD_DEBUG_OUTPUT=$work/loader-gui" "$work/root/usr/bin/marquelle")
if command -v xvfb-run >/dev/null; then
  wizard=(xvfb-run -a "${wizard[@]}")
else
  export QT_QPA_PLATFORM=offscreen
fi
status=0
"${wizard[@]}" >/dev/null 2>&1 || status=$?
((status == 124)) || fail "the wizard ended by itself (exit status $status) instead of running until stopped"
sed -n 's/.*calling init: //p' "$work"/loader-* | sort -u >"$work/libraries"
(($(wc -l <"$work/libraries") > 10)) || fail "the loader reported only $(wc -l <"$work/libraries") libraries"

# The packages the package needs: its Depends and Pre-Depends, and theirs, over what is installed
# (a virtual package counts as the installed packages that provide it).
dpkg-query -W -f='${Package}\t${Depends},${Pre-Depends}\t${Provides}\n' >"$work/installed"
{ dpkg-deb -f "$deb" Depends; echo ","; dpkg-deb -f "$deb" Pre-Depends; } >"$work/wanted"
awk -F'\t' '
  function names(list, out,   parts, n, i, name) {
    gsub(/\([^)]*\)/, "", list); gsub(/:[a-z0-9]+/, "", list); gsub(/[ ]/, "", list)
    n = split(list, parts, /[,|]/)
    for (i = 1; i <= n; i++) if (parts[i] != "") out[parts[i]] = 1
  }
  FNR == NR { depends[$1] = $2; providers[$1] = providers[$1] " " $1
              split("", provided); names($3, provided)
              for (virtual in provided) providers[virtual] = providers[virtual] " " $1
              next }
  { names($0, queue) }
  END {
    do {
      more = 0
      for (name in queue) {
        delete queue[name]
        n = split(providers[name], real, " ")
        for (i = 1; i <= n; i++) if (!(real[i] in needed)) {
          needed[real[i]] = 1; more = 1; names(depends[real[i]], queue)
        }
      }
    } while (more || length(queue) > 0)
    for (name in needed) print name
  }' "$work/installed" "$work/wanted" | sort >"$work/needed"

# dpkg knows a library by the path its package installed, which a merged /usr or a symbolic
# link may hide from the path the loader used.
owner_of() {
  local path=$1 candidate owners
  for candidate in "$path" "$(realpath "$path")" "${path#/usr}" "/usr$path"; do
    owners=$(dpkg-query -S "$candidate" 2>/dev/null | grep -v '^diversion' | head -1 | cut -d: -f1 | tr -d ' ')
    if [[ -n $owners ]]; then
      echo "$owners"
      return
    fi
  done
}
while read -r library; do
  [[ $library == "$work"/* ]] && continue  # the programs themselves
  owners=$(owner_of "$library")
  if [[ -z $owners ]]; then
    fail "no installed package provides $library"
    continue
  fi
  found=no
  for owner in ${owners//,/ }; do grep -qxF "$owner" "$work/needed" && found=yes; done
  [[ $found == yes ]] || fail "$library comes from $owners, which $package does not depend on"
done <"$work/libraries"
echo "check-deb: $(wc -l <"$work/libraries") libraries loaded, from $(wc -l <"$work/needed") packages $package needs"

# apt can install it here, its dependencies resolved.
if ! apt-get install -s "$deb" >"$work/apt" 2>&1 || ! grep -q "^Inst $package " "$work/apt"; then
  cat "$work/apt" >&2
  fail "apt-get install -s could not install the package"
fi

if ((failures > 0)); then
  echo "check-deb: $failures problem(s)" >&2
  exit 1
fi
echo "check-deb: the package is sound"
