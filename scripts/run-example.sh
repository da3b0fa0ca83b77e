#!/usr/bin/env bash
# Installs what is missing, builds, and analyses the bundled example sources.
# The listing is written to build/example/KVD.LST.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DKVD_BUILD_TESTS=OFF -DKVD_BUILD_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)" --target kvd
mkdir -p build/example
cd build/example
../src/kvd -F -u -c -Z -z -y -n -C -oKVD.LST "$@" ../../examples/lisp/*.lsp
echo
echo "listing: build/example/KVD.LST"
