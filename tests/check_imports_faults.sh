#!/usr/bin/env bash
# tools/check-imports.sh against small trees: a clean one passes, and each kind of wrong
# include fails it.
#   tests/check_imports_faults.sh CHECK_SCRIPT
set -euo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tree() {  # a clean tree: a service over core, parse and platform
  rm -rf "$work/src"
  mkdir -p "$work/src/core" "$work/src/parse" "$work/src/platform" "$work/src/twitch" "$work/src/hitbox"
  printf '#include <curl/curl.h>\n' > "$work/src/core/pool.hpp"
  printf '#include "core/pool.hpp"\n#include "vendrel.h"\n#include "platform/clock.hpp"\n' > "$work/src/core/exchange.cpp"
  printf '#include "vendrel.h"\n' > "$work/src/core/exchange.hpp"
  printf '#include <string>\n' > "$work/src/parse/json.hpp"
  printf '#include "vendrel.h"\n' > "$work/src/platform/clock.hpp"
  printf '#include "core/exchange.hpp"\n#include "parse/json.hpp"\n#include "twitch/api.hpp"\n' > "$work/src/twitch/api.cpp"
  printf '#include "vendrel.h"\n' > "$work/src/twitch/api.hpp"
  printf '#include "core/exchange.hpp"\n' > "$work/src/hitbox/checks.cpp"
}

tree
"$check" "$work" > /dev/null || { echo "a clean tree fails the check" >&2; exit 1; }

failed=0
expect_refusal() {  # what, file, line
  tree
  printf '%s\n' "$3" >> "$work/src/$2"
  if "$check" "$work" > /dev/null 2>&1; then echo "not found: $1" >&2; failed=1; fi
}
expect_refusal "a service importing another service" hitbox/checks.cpp '#include "twitch/api.hpp"'
expect_refusal "parse importing core" parse/json.hpp '#include "core/exchange.hpp"'
expect_refusal "parse importing the public header" parse/json.hpp '#include "vendrel.h"'
expect_refusal "core importing parse" core/exchange.cpp '#include "parse/json.hpp"'
expect_refusal "platform importing core" platform/clock.hpp '#include "core/exchange.hpp"'
expect_refusal "a service including libcurl" twitch/api.cpp '#include <curl/curl.h>'
expect_refusal "a service including a core header that brings libcurl" twitch/api.cpp '#include "core/pool.hpp"'
expect_refusal "an include that names no module" twitch/api.cpp '#include "api.hpp"'
mkdir -p "$work/src/extra" && tree && mkdir -p "$work/src/extra" && printf '\n' > "$work/src/extra/x.cpp"
if "$check" "$work" > /dev/null 2>&1; then echo "not found: a folder the layer table does not know" >&2; failed=1; fi
exit $failed
