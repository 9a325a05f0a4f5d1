#!/usr/bin/env bash
# Builds one fuzz target with clang in its own build directory (build/fuzz) and
# runs it briefly over its seed corpus.
# Usage: tools/fuzz.sh markup|assets|html|css|selector|sound|url|png|apng|images [seconds, default 20] [extra libFuzzer arguments...]
#   markup: the ZRML document reader
#   assets: the appearances, static-data and sounds parsers
#   html: the HTML tree builder, its outer HTML read back
#   css: the style-sheet reader
#   selector: selector queries over a fixed tree
#   sound: the sound-file reader and the Ogg Vorbis decoder
#   url: the URL reader of HTTP requests and redirects
#   png: the PNG and animated-PNG reader
#   apng: the animated-PNG chunk splitter alone
#   images: the image decoders (PNG, JPEG, GIF)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
which=${1:?usage: tools/fuzz.sh markup|assets|html|css|selector|sound|url|png|apng|images [seconds] [libFuzzer arguments...]}
seconds=${2:-20}
shift $(( $# < 2 ? $# : 2 ))

max_len=4096
# Directories of seeds copied as they are.
seeds=("tests/fuzz/corpus/$which")
case "$which" in
  markup) target=zrml_parser_fuzz ;;
  assets) target=asset_schema_fuzz ;;
  html) target=html_parser_fuzz ;;
  css) target=css_parser_fuzz ;;
  selector) target=selector_fuzz ;;
  # The seeds are whole Ogg Vorbis files.
  sound) target=sound_file_fuzz; max_len=16384 ;;
  url) target=http_url_fuzz ;;
  # The image seeds are whole files; JPEG and GIF seeds sit beside the test images.
  png) target=png_codec_fuzz; max_len=65536 ;;
  apng) target=apng_splitter_fuzz; max_len=65536; seeds=(tests/fuzz/corpus/png) ;;
  images) target=image_decode_fuzz; max_len=65536
    seeds=(tests/fuzz/corpus/png tests/fuzz/corpus/images tests/data/images) ;;
  *) echo "unknown fuzz target: $which" >&2; exit 2 ;;
esac

build=build/fuzz
CC=clang CXX=clang++ cmake -S tools/fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j "$(nproc)" --target "$target"

# The corpus grows in a scratch copy; the seeds in the tree stay as they are.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ "$which" = assets ]; then
  # The seeds are kept as text, named <schema>.<root message>.txtpb, and encoded here.
  for seed in tests/fuzz/corpus/assets/*.txtpb; do
    name=$(basename "$seed" .txtpb)
    schema=${name%%.*}
    protoc -Isrc/protobuf --encode="talvuren.protobuf.$schema.${name#*.}" "$schema.proto" <"$seed" >"$work/$name"
  done
else
  for dir in "${seeds[@]}"; do
    cp "$dir"/* "$work/"
  done
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
"$build/$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
  -artifact_prefix="$build/$which-" "$@" "$work"
