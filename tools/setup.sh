#!/usr/bin/env bash
# Installs what the build needs (32-bit compilers and Debian's i386 packages).
# Does nothing when everything is already present.
set -euo pipefail

# libpng writes the launcher's screenshots; pixman, cairo and FreeType (with
# the DejaVu fonts) are the peers that graphics tests and benchmarks compare
# against, and the system's own code never links them.
i386_packages=(libgtest-dev:i386 libbenchmark-dev:i386 nettle-dev:i386 libpng-dev:i386
               libpixman-1-dev:i386 libcairo2-dev:i386 libfreetype-dev:i386)
host_packages=(g++-multilib cmake ninja-build fonts-dejavu-core)

missing=()
for pkg in "${host_packages[@]}" "${i386_packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}" >&2
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
