#!/usr/bin/env bash
# Runs every test through ctest in a network namespace of its own with only loopback up, so no
# test sends anything off this machine and the fixed ports of parallel runs stay apart. Needs
# root or user namespaces; where neither is there, ctest runs in the machine's network.
#   scripts/run-tests.sh <build folder> <jobs> [ctest arguments …]
set -u
build=$1
jobs=$2
shift 2
run=(ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@")

if [ -z "${PELORIN_TEST_NETNS:-}" ]; then
  for ns in "unshare --net" "unshare --map-root-user --net"; do
    if $ns true 2>/dev/null; then
      echo "make test: running ctest in a network namespace of its own (loopback only)"
      exec $ns env PELORIN_TEST_NETNS=1 "$0" "$build" "$jobs" "$@"
    fi
  done
  echo "make test: no network namespace available (needs root or user namespaces);" \
       "running ctest in this machine's network"
  exec "${run[@]}"
fi

if ! ip link set lo up; then
  echo "make test: loopback could not be brought up in the test namespace" >&2
  exit 1
fi
echo "make test: interfaces up: $(ip -o link show up | awk -F': ' '{print $2}' | tr '\n' ' ')"
exec "${run[@]}"
