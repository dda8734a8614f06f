#!/usr/bin/env bash
# tools/check-faces.sh against small trees: the face files and the settings may read the
# mode; a service file that reads it fails the check.
#   tests/check_faces_faults.sh CHECK_SCRIPT
set -euo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/src/core" "$work/src/twitch" "$work/src/youtube"
printf 'bool SpeaksCurrentApi();\n' > "$work/src/core/settings.hpp"
printf 'bool SpeaksCurrentApi() { return true; }\n' > "$work/src/core/settings.cpp"
printf 'const Face& F() { return SpeaksCurrentApi() ? a : b; }\n' > "$work/src/twitch/face.cpp"
printf 'const Face& G() { return SpeaksCurrentApi() ? a : b; }\n' > "$work/src/youtube/signin_face.cpp"
printf 'int Call() { return F().call(); }\n' > "$work/src/twitch/channel.cpp"
"$check" "$work" > /dev/null || { echo "a tree that reads the mode in its faces only fails the check" >&2; exit 1; }

printf 'int Other() { return SpeaksCurrentApi() ? 1 : 2; }\n' >> "$work/src/twitch/channel.cpp"
if "$check" "$work" > /dev/null 2>&1; then echo "not found: the mode read in a service file" >&2; exit 1; fi
# A name that merely contains the word is not a read of the mode.
printf 'int Call() { return F().call(); }\nint SpeaksCurrentApiToo;\n' > "$work/src/twitch/channel.cpp"
"$check" "$work" > /dev/null || { echo "a longer name was taken for the mode's reader" >&2; exit 1; }
echo "check-faces: finds a mode read outside the faces"
