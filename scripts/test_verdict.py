#!/usr/bin/env python3
"""Sums up the test command: reads the JUnit files ctest wrote for each suite and prints
what failed, what was skipped and why, one line per suite, and last the verdict of the
whole run, "N passed, N failed" (", N skipped" when any were). A step that failed
before its tests could run (a check, a build) counts as one failure. Exits 1 when
anything failed.

    test_verdict.py [--failed-step NAME]... SUITE=JUNIT.xml...
"""
import sys
import xml.etree.ElementTree as ET

# ctest's marks of a test that reported itself skipped: gtest's "[  SKIPPED ]" matched,
# or the test's SKIP_RETURN_CODE.
SKIP_MARKS = ("SKIP_REGULAR_EXPRESSION_MATCHED", "SKIP_RETURN_CODE")


def skip_reason(case):
    """The reason a skipped test gave: for gtest the lines after its "file:line: Skipped",
    for any other its last line of output."""
    out = case.findtext("system-out") or ""
    lines = out.splitlines()
    for i, line in enumerate(lines):
        if line.endswith(": Skipped"):
            reason = []
            for follow in lines[i + 1:]:
                if follow.startswith("[  SKIPPED ]"):
                    break
                reason.append(follow.strip())
            return " ".join(r for r in reason if r) or "no reason given"
    said = [line.strip() for line in lines if line.strip()]
    return said[-1] if said else "no reason given"


def read_suite(name, path):
    """(passed, failed, skipped, notes) of one suite's JUnit file."""
    try:
        root = ET.parse(path).getroot()
    except (OSError, ET.ParseError) as e:
        return 0, 1, 0, [f"FAILED  {name}: no test results ({e})"]
    passed = failed = skipped = 0
    notes = []
    for case in root.iter("testcase"):
        test = case.get("name", "?")
        status = case.get("status", "")
        if status == "run":
            passed += 1
        elif status == "fail":
            failed += 1
            notes.append(f"FAILED  {name}: {test}")
        elif status == "disabled":
            skipped += 1
            notes.append(f"SKIPPED {name}: {test}: disabled")
        elif status == "notrun":
            node = case.find("skipped")
            message = node.get("message", "") if node is not None else ""
            if message.startswith(SKIP_MARKS):
                skipped += 1
                notes.append(f"SKIPPED {name}: {test}: {skip_reason(case)}")
            else:
                # Not run for want of its program or a fixture: ctest counts it failed.
                failed += 1
                notes.append(f"FAILED  {name}: {test}: not run ({message or 'no reason given'})")
        else:
            failed += 1
            notes.append(f"FAILED  {name}: {test}: status \"{status}\"")
    return passed, failed, skipped, notes


def counts(passed, failed, skipped):
    text = f"{passed} passed, {failed} failed"
    return text + (f", {skipped} skipped" if skipped else "")


def main(argv):
    failed_steps = []
    suites = []
    args = iter(argv)
    for arg in args:
        if arg == "--failed-step":
            failed_steps.append(next(args, "?"))
        elif "=" in arg:
            suites.append(tuple(arg.split("=", 1)))
        else:
            print(f"test_verdict: not SUITE=FILE: {arg}", file=sys.stderr)
            return 2
    total = [0, 0, 0]
    lines = []
    for name, path in suites:
        passed, failed, skipped, notes = read_suite(name, path)
        for note in notes:
            print(note)
        lines.append(f"{name}: {counts(passed, failed, skipped)}")
        total = [total[0] + passed, total[1] + failed, total[2] + skipped]
    for step in failed_steps:
        print(f"FAILED  {step}")
        total[1] += 1
    for line in lines:
        print(line)
    print(counts(*total))
    return 1 if total[1] else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
