#!/usr/bin/env bash
# Fetches the source of a Debian package as this machine's release ships it, with Debian's
# patches applied, for a library that Debian builds for Linux only (the Windows build's TLS):
#   tools/debian-source.sh PACKAGE FOLDER
# The source is unpacked into FOLDER/source. Needs no deb-src line in the system's apt sources
# and changes nothing of the system's apt: the lists of sources go into FOLDER, from the
# archives of the system's own sources. Prints nothing but errors.
set -euo pipefail

package=${1:?usage: $0 PACKAGE FOLDER}
folder=${2:?usage: $0 PACKAGE FOLDER}
mkdir -p "$folder/apt/parts" "$folder/apt/lists/partial" "$folder/apt/cache/archives/partial"
folder=$(cd "$folder" && pwd)

# The system's deb sources (the new format and the old), each as a deb-src one.
sources=$folder/apt/parts/sources.sources
: > "$sources"
for file in /etc/apt/sources.list.d/*.sources; do
  [ -f "$file" ] && sed 's/^Types:.*/Types: deb-src/' "$file" >> "$sources" && echo >> "$sources"
done
list=$folder/apt/parts/sources.list
: > "$list"
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$file" ] && sed -n 's/^deb \(.*\)/deb-src \1/p' "$file" >> "$list"
done

apt_options=(
  -o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$folder/apt/parts"
  -o "Dir::State::Lists=$folder/apt/lists" -o "Dir::Cache=$folder/apt/cache"
  -o APT::Sandbox::User=root -qq
)
apt-get "${apt_options[@]}" update
rm -f "$folder/${package}"_*  # an earlier release's files
(cd "$folder" && apt-get "${apt_options[@]}" source --download-only "$package" >/dev/null)
rm -rf "$folder/source"
dsc=$(ls "$folder"/"${package}"_*.dsc | head -n 1)
dpkg-source --no-check -x "$dsc" "$folder/source" >/dev/null
