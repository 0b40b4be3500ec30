#!/usr/bin/env bash
# Builds the image fuzzer with clang: the platform's sources and the target,
# with libFuzzer, AddressSanitizer and UBSan. Usage: build.sh OUTPUT
# GENERATED, where GENERATED holds the platform's generated headers.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
out=$1
generated=$2
packages="sdl2 SDL2_ttf fontconfig libpng libmpg123 x11"
# shellcheck disable=SC2046
clang++ -std=c++20 -O1 -g -fno-omit-frame-pointer -Wall -Wextra \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$top" -I"$generated" $(pkg-config --cflags $packages) \
  "$top"/platform/*.cpp "$top"/tests/fuzz/fuzz_image.cpp \
  $(pkg-config --libs $packages) -o "$out"
