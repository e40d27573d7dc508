#!/usr/bin/env bash
# Installs what building and testing zelk needs on a Debian machine
# (run as root, or with sudo available). Installs only what is missing.
set -euo pipefail
pkgs=(g++ clang cmake ninja-build ccache lld pkg-config
      libgmp-dev libxml2-dev libedit-dev zlib1g-dev libexpat1-dev
      libgtest-dev libgmock-dev libbenchmark-dev
      bison flex m4 cpp gzip
      python3 bc
      libbdd-dev picosat cadical z3 cvc5)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq "${missing[@]}"
fi
