# Sourced by the shell tests: a test that cannot run here says why and exits
# 77, which ctest counts as skipped (SKIP_RETURN_CODE 77).
#
# A program the test runs not being installed is a skip on a developer's
# machine, but under CI (CI=true) a failure naming it: CI installs every
# program (scripts/install-deps), so one missing means a test did not run
# that should have.

# skip_missing WHAT [WHERE_FROM]: WHAT (a program, or a file a package
# installs) is not there.
skip_missing() {
  if [[ ${CI:-} == true ]]; then
    echo "FAIL: $1 is missing${2:+ ($2)}; under CI every program a test runs must be installed" >&2
    exit 1
  fi
  echo "$1 is missing${2:+ ($2)}: skipped (under CI=true this fails)"
  exit 77
}

# skip_because REASON: the test cannot run here for a reason other than a
# missing program (not root, for example): a skip, under CI too.
skip_because() {
  echo "$1: skipped"
  exit 77
}
