#!/usr/bin/env bash
# The alert rule shipped with the service: promtool accepts it, and its unit
# test (when it fires, for whom) passes.
#   check_alert_rules.sh RULES_FILE RULES_TEST WORK_DIR
set -euo pipefail
rules=$1 rules_test=$2 work=$3

if ! command -v promtool >/dev/null; then
  echo "promtool is not installed (Debian package prometheus): skipped"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
# The test names the rules file beside itself.
cp "$rules" "$work/syncwright-alerts.yml"
cp "$rules_test" "$work/rules_test.yml"
timeout 30 promtool check rules "$work/syncwright-alerts.yml"
timeout 30 promtool test rules "$work/rules_test.yml"
