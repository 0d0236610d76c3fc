#!/usr/bin/env bash
# The C# declarations of sdk/ under Mono against liblumivo.so: compiled with
# mcs together with the host of csharp_host.cs and run in a folder of their
# own. Arguments: the repository root, the folder of liblumivo.so.
set -euo pipefail
root="$1"
lib="$(cd "$2" && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mcs -warnaserror -out:"$work/csharp_host.exe" "$root/sdk/Lumivo.cs" "$root/tests/host/csharp_host.cs"
cd "$work"
LD_LIBRARY_PATH="$lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" mono csharp_host.exe "$lib"
