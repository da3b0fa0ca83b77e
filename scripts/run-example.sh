#!/usr/bin/env bash
# Installs what is missing, builds, and analyses the bundled example sources.
# Listings: build/example/KVD.LST (LISP) and build/example/scheme/KVD.LST.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DKVD_BUILD_TESTS=OFF -DKVD_BUILD_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)" --target kvd
KVD="$PWD/build/src/kvd"
EX="$PWD/examples"
mkdir -p build/example/scheme
(cd build/example && "$KVD" -F -u -c -Z -z -y -n -C -dirstat "$@" "$EX"/lisp/*.lsp)
(cd build/example/scheme && "$KVD" -XSCHEME -F -u -c -C "$@" "$EX"/scheme/*.scm)
echo
echo "listings: build/example/KVD.LST and build/example/scheme/KVD.LST"
