#!/usr/bin/env bash
# Installs the build into a temporary prefix, then builds a host against it twice: through
# find_package(Vendrel) and through pkg-config.
set -euo pipefail
build_dir=$1
source_dir=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
cmake -S "$source_dir/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null
"$work/consumer/consumer"
pc=$(find "$work/prefix" -name vendrel.pc)
PKG_CONFIG_PATH=$(dirname "$pc") cc "$source_dir/consumer/main.c" -o "$work/pc-consumer" \
  $(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --cflags --libs vendrel)
libdir=$(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --variable=libdir vendrel)
LD_LIBRARY_PATH=$libdir "$work/pc-consumer"
# The command line's completions, where bash-completion, zsh and fish look for them.
for completion in bash-completion/completions/vendrel zsh/vendor-completions/_vendrel \
                  fish/vendor_completions.d/vendrel.fish; do
  if [ -f "$build_dir/tools/cli/completions/$(basename "$completion")" ]; then
    grep -q "twitch" "$work/prefix/share/$completion" ||
      { echo "check-install: no completion at share/$completion" >&2; exit 1; }
  fi
done
echo "installed package works through find_package and pkg-config; completions installed"
