# shellcheck shell=bash
# Sourced by the test stages (bash): a long step's whole output goes to a log file, and the
# terminal gets a line now and then saying how far it is.
#
#   run_logged LABEL LOG COMMAND...  runs COMMAND with its output (both streams) in LOG, and
#                                    prints "LABEL: ..." about every 10 % of a build (ninja's
#                                    "[n/N]") or of a test run (ctest's "n/N Test"), and every
#                                    failed test at once (a skipped one is no failure).
#                                    The status is COMMAND's.

run_logged() {
    local label="$1" log="$2"
    shift 2
    # The command's own status, whether or not the caller has set -e and pipefail.
    local errexit=0
    [[ $- == *e* ]] && errexit=1
    set +e
    "$@" 2>&1 | tee "$log" | awk -v label="$label" '
        # n of total done: a line when a further tenth is reached, and at the end.
        function step(n, total, what) {
            if (total != last_total) {  # ninja counts its first step, the glob check, apart
                last_total = total
                shown = -1
            }
            if (n == 0) {
                return
            }
            tenth = int(n * 10 / total)
            if (tenth > shown || n == total) {
                shown = tenth
                printf "%s: %s %d of %d\n", label, what, n, total
                fflush()
            }
        }
        /^\[[0-9]+\/[0-9]+\] / {
            split(substr($1, 2, length($1) - 2), count, "/")
            step(count[1] + 0, count[2] + 0, "built")
        }
        /^ *[0-9]+\/[0-9]+ Test +#/ {
            split($1, count, "/")
            if ($0 ~ /\*\*\*/ && $0 !~ /\*\*\*Skipped/) {
                printf "%s: FAILED %s\n", label, $4
                fflush()
            }
            step(count[1] + 0, count[2] + 0, "tests done")
        }'
    local status="${PIPESTATUS[0]}"
    [ "$errexit" -eq 1 ] && set -e
    return "$status"
}
