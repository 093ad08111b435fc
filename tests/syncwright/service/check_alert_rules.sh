#!/usr/bin/env bash
# The alert rule shipped with the service: promtool accepts it, and its unit
# test (when it fires, for whom) passes.
#   check_alert_rules.sh RULES_FILE RULES_TEST WORK_DIR
set -euo pipefail
rules=$1 rules_test=$2 work=$3

source "$(dirname "$0")/../../support/skip.sh"
command -v promtool >/dev/null || skip_missing promtool "Debian package prometheus"
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
# The test names the rules file beside itself.
cp "$rules" "$work/syncwright-alerts.yml"
cp "$rules_test" "$work/rules_test.yml"
timeout 30 promtool check rules "$work/syncwright-alerts.yml"
timeout 30 promtool test rules "$work/rules_test.yml"
