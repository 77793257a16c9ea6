#!/usr/bin/env bash
# Fetches JUCE 8.0.6 (Debian's juce 8.0.6+ds-2 source package, with Debian's patch series applied,
# then the project's own patches in patches/juce/) and the VST3 SDK 3.7.10 sources (for Steinberg's
# validator and the host-level tests) into deps/.
# Every file is hash-checked; a second run finds the unpacked trees and downloads nothing. A change to
# the project's patches unpacks JUCE afresh; a patch that does not apply cleanly refuses the tree.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
deps="$root/deps"
mkdir -p "$deps/downloads"

juce_dir="$deps/JUCE-8.0.6"
sdk_dir="$deps/vst3sdk-3.7.10"

# The Debian mirror this machine already uses, read from its own apt sources.
mirror_uri() {
    local uri=""
    if compgen -G "/etc/apt/sources.list.d/*.sources" >/dev/null; then
        uri=$(awk '/^URIs:/ { for (i = 2; i <= NF; ++i) if ($i !~ /security/) { print $i; exit } }' \
              /etc/apt/sources.list.d/*.sources | head -n 1)
    fi
    if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
        uri=$(awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; ++i) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' \
              /etc/apt/sources.list | head -n 1)
    fi
    [ -n "$uri" ] || { echo "fetch-deps: no Debian mirror found in the apt sources" >&2; exit 1; }
    echo "${uri%/}"
}

apt_dir=""
apt_opts=()
setup_private_apt() {
    [ -n "$apt_dir" ] && return
    apt_dir=$(mktemp -d)
    trap 'rm -rf "$apt_dir"' EXIT
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $(mirror_uri) trixie main" \
        > "$apt_dir/sources.list"
    apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
              -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
              -o APT::Sandbox::User=root)
    echo "fetch-deps: reading Debian 13's source index"
    apt-get "${apt_opts[@]}" -qq update
}

# fetch SOURCE_PACKAGE=VERSION FILE SHA256
fetch() {
    local pkg=$1 file=$2 sha=$3 dest="$deps/downloads/$2"
    if [ -f "$dest" ] && echo "$sha  $dest" | sha256sum -c --quiet - 2>/dev/null; then
        return
    fi
    setup_private_apt
    # The pool folder comes from the source index; the file is then checked against the pinned hash.
    local dir
    dir=$(apt-cache "${apt_opts[@]}" showsrc "${pkg%%=*}" 2>/dev/null \
          | awk -v v="${pkg#*=}" '/^Version:/ { ok = ($2 == v) } ok && /^Directory:/ { print $2; exit }')
    [ -n "$dir" ] || { echo "fetch-deps: source package $pkg is not in the index" >&2; exit 1; }
    local uri="$(mirror_uri)/$dir/$file"
    echo "fetch-deps: downloading $file"
    /usr/lib/apt/apt-helper download-file "$uri" "$dest.part" "SHA256:$sha"
    mv "$dest.part" "$dest"
}

# The stamp names the Debian revision and every project patch by its hash, so a tree carrying another
# set of patches is never mistaken for this one.
project_patches() { [ -d "$root/patches/juce" ] || return 0; (cd "$root" && find patches/juce -maxdepth 1 -name '*.patch' | LC_ALL=C sort); }
juce_stamp=$(echo "juce 8.0.6+ds-2"; project_patches | (cd "$root" && xargs -r sha256sum))

if [ ! -f "$juce_dir/.patched" ] || [ "$(cat "$juce_dir/.patched")" != "$juce_stamp" ]; then
    fetch juce=8.0.6+ds-2 juce_8.0.6+ds.orig.tar.xz \
        4126ec8066866a1ccbc9cdd2beac712fd51e55ac7f24d8fdc45077b187a358ef
    fetch juce=8.0.6+ds-2 juce_8.0.6+ds-2.debian.tar.xz \
        98f781365d85d35639b5c47416b769c3d68ad9858c8559fc6c80bb95710976a1
    rm -rf "$juce_dir" "$deps/juce-debian"
    mkdir -p "$juce_dir" "$deps/juce-debian"
    tar -xJf "$deps/downloads/juce_8.0.6+ds.orig.tar.xz" -C "$juce_dir" --strip-components=1
    tar -xJf "$deps/downloads/juce_8.0.6+ds-2.debian.tar.xz" -C "$deps/juce-debian"
    # Debian's repack dropped the bundled zlib and image libraries; its patches make JUCE use the system's.
    while read -r p; do
        case "$p" in ''|'#'*) continue ;; esac
        patch -d "$juce_dir" -p1 -s < "$deps/juce-debian/debian/patches/${p%% *}"
    done < "$deps/juce-debian/debian/patches/series"
    rm -rf "$deps/juce-debian"
    # The project's own fixes to JUCE and its VST3 SDK copy, in name order; each says what it mends.
    while read -r p; do
        [ -n "$p" ] || continue
        echo "fetch-deps: applying $p"
        if ! patch -d "$juce_dir" -p1 -s -F0 -N --no-backup-if-mismatch -r - < "$root/$p"; then
            echo "fetch-deps: $p does not apply cleanly to JUCE 8.0.6; refusing the tree" >&2
            exit 1
        fi
    done < <(project_patches)
    printf '%s\n' "$juce_stamp" > "$juce_dir/.patched"
fi

if [ ! -f "$sdk_dir/.unpacked" ]; then
    sdk_pkg=vst3sdk=3.7.10.14+~4.13.3-4
    sdk_base=vst3sdk_3.7.10.14+~4.13.3
    declare -A sdk_parts=(
        [orig]=0c9fa7b578f8549d6ce6efeb427e9c7df8ca0e018bea13a523b78bb167663b81
        [orig-base]=b9eb5c1e57ca2ef6b2560dd0e13822dd5a51e437b8f5a6c421b099d621d2bffb
        [orig-cmake]=f4699e910a67e585d7d177b2a48f6aa43706b3f073c8e454615f094484374349
        [orig-pluginterfaces]=fd426c6b26ef93fdfdc8aef7e9b836c1bf43f25b8a1ef4c0642a41fb9250ab8a
        [orig-public-sdk]=ca1f70406b36f0763c799085c67deed5befc69514cc2b9cacb804512e95db335
        [orig-vstgui4]=5a7673c7b22a66086a6749a0c7ff447fcfc4a10d2c2013d58ff1320be4e8456f
    )
    declare -A sdk_dirs=([orig]=. [orig-base]=base [orig-cmake]=cmake
                         [orig-pluginterfaces]=pluginterfaces [orig-public-sdk]=public.sdk
                         [orig-vstgui4]=vstgui4)
    rm -rf "$sdk_dir"
    mkdir -p "$sdk_dir"
    for part in orig orig-base orig-cmake orig-pluginterfaces orig-public-sdk orig-vstgui4; do
        if [ "$part" = orig ]; then file="$sdk_base.orig.tar.gz"; else file="$sdk_base.$part.tar.gz"; fi
        fetch "$sdk_pkg" "$file" "${sdk_parts[$part]}"
        mkdir -p "$sdk_dir/${sdk_dirs[$part]}"
        tar -xzf "$deps/downloads/$file" -C "$sdk_dir/${sdk_dirs[$part]}" --strip-components=1
    done
    touch "$sdk_dir/.unpacked"
fi

echo "fetch-deps: JUCE in $juce_dir, VST3 SDK in $sdk_dir"
