# shellcheck shell=bash
# Reads ctest's JUnit record of a run (ctest --output-junit, or test-results.xml in the
# build folder, which every test preset writes). Sourced by .ci/run and scripts/test-repeat.sh.

# Prints "OUTCOME NAME" for every test in FILE, OUTCOME being passed, failed, skipped or
# disabled. ctest writes a test it could not start (its program missing, a fixture that
# failed) as not run, like a skipped one but without a SKIP_ reason; it counts it as failed,
# and so does this.
ctest_results() { # FILE
    awk '
        function attribute(key) {
            if (!match($0, " " key "=\"[^\"]*\"")) return ""
            return substr($0, RSTART + length(key) + 3, RLENGTH - length(key) - 4)
        }
        function unescape(text) {
            gsub(/&lt;/, "<", text); gsub(/&gt;/, ">", text); gsub(/&quot;/, "\"", text)
            gsub(/&apos;/, "\047", text); gsub(/&amp;/, "\\&", text)
            return text
        }
        function flush() { if (name != "") print outcome, name; name = "" }
        /^\t<testcase / {
            flush()
            name = unescape(attribute("name"))
            status = attribute("status")
            outcome = status == "run" ? "passed" : status == "disabled" ? "disabled" : "failed"
        }
        /^\t\t<skipped message="SKIP_/ { outcome = "skipped" }
        END { flush() }
    ' "$1"
}

# "PASSED FAILED SKIPPED" of FILE.
ctest_counts() { # FILE
    ctest_results "$1" | awk '{ n[$1]++ } END { print n["passed"] + 0, n["failed"] + 0, n["skipped"] + 0 }'
}
