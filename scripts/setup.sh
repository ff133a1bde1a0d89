#!/usr/bin/env bash
# Installs, with apt-get, whatever the build and the tests need and this
# machine lacks. Safe to run again: it installs nothing that is present.
set -euo pipefail

packages=(make cmake ninja-build g++ flex bison libyaml-cpp-dev libgtest-dev
          llvm-14-tools clang libclang-rt-14-dev python3
          nlohmann-json3-dev python3-jsonschema python3-pil libbenchmark-dev clang-format
          chromium fonts-dejavu-core strace
          dpkg-dev file lintian man-db groff-base binutils)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
