#!/usr/bin/env python3
"""--preview --dos dosbox-x against DOSBox-X's own shell: as
preview_vs_shell.py does for MS-DOS 2, each prompt line (or batch file of a
few lines) is run at DOSBox-X's prompt (headless, under Xvfb, on fixed
dates by faketime), and every character cell of the prompt's rows must hold
the character --preview shows, in the colours it names. Each screen is
polled until it shows what the preview shows, bounded in time; the last
screen is what a case that never does is judged by.

usage: preview_vs_dosbox_x.py VORLINDEX_BINARY
The DOSBox-X binary is the one VORLINDEX_DOSBOX_X names. Exit status 77
(skipped) when that variable is not set, or Xvfb, xdotool, faketime or PIL
with its X screen grab is missing."""
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox_x  # noqa: E402

TARGET = "dosbox-x"
# How long a case may take to show, at most.
BOUND = 15


def cases(shell):
    """The MS-DOS 2 cases and those of DOSBox's console, and some of
    DOSBox-X's own shell; the case that shows the console's colours after a
    CLS comes last, as the colours stay for what follows."""
    left_out = (
        # DOSBox-X's PROMPT takes the text from the second character after
        # its name: ",;" after the blank stay in the prompt, where the preview
        # skips them (and "=") as DOS does.
        "prompt ,;[",
        # CALL of a file the preview is not shown.
        "call T0",
    )
    again = [c for c in shell.DOSBOX_CASES if c.startswith(shell.AGAIN)]
    # The cases that start at the top-left corner are compared on the
    # MS-DOS 2 shell's screen alone.
    return [c for c in shell.CASES + shell.DOSBOX_CASES
            if not any(x in c for x in left_out) and c not in again
            and not c.startswith(shell.TOP)] + [
        # The time and the date alone, every character of the date compared.
        "prompt $t$g",
        "prompt $d$g",
        # The hour, the time after backspaces over it, text after them.
        "prompt [$t]$h$h$h$h$h$hX$g",
        # A backspace with nothing after it.
        "prompt AB$h",
        # "%" in the text, and a variable the file does not set.
        "prompt 5% of %UNSET% and %%$g",
        # A key redefined (F10 as itself), and $a $c $f $s: "&", "(", ")"
        # and a blank.
        "prompt A$e[0;68;0;68pB[$a$c$f$s$S]$g",
    ] + again


def shape(want, cells, first):
    """The cells of the prompt's rows are blank where the preview's are."""
    for r, row in enumerate(want):
        for c in range(80):
            ch = row[c][0] if c < len(row) else " "
            if (ch == " ") != (cells[first + r][c][0] is None and cells[first + r][c][1] == "black"):
                return None
    return True


def reference_row(shell):
    """The reference prompt on the screen: a full row and 14 cells of the
    next, then blanks but for the cursor; the first of those rows."""
    left = len(shell.GLYPHS) - 80

    def drawn(cell):
        return any(cell[2][0])

    def test(cells):
        for r in range(24):
            if all(drawn(c) for c in cells[r]) and all(drawn(c) for c in cells[r + 1][:left]) \
                    and not any(drawn(c) for c in cells[r + 1][left + 1:]):
                return r
        return None
    return test


def run_cases(binary, dbx, shell, work, date, lines):
    """Runs the reference prompt and each case in DOSBox-X at that date, and
    compares each with --preview --dos dosbox-x at the same date; returns the
    failures."""
    drive = os.path.join(work, "c")
    shell.write_cases(drive, lines)
    conf = os.path.join(work, "dosbox-x.conf")
    with open(conf, "w") as f:
        f.write("[dosbox]\nstartbanner=false\nworking directory option=noprompt\n"
                "[autoexec]\nmount c \"%s\"\nc:\n" % drive)
    failures = []
    box = dosbox_x.DosboxX(dbx, conf, work, prefix=["faketime", date])
    try:
        # DOSBox-X's default prompt, C:\>, on a row of its own: it reads keys.
        box.until("first prompt", lambda c: True if any(
            all(x[0] is not None for x in row[:4]) and all(x[0] is None for x in row[5:])
            for row in c) else None, 60)
        box.type("t0")
        first, cells = box.until("reference prompt", reference_row(shell), BOUND)
        glyphs = shell.glyph_table(cells, first)
        if len(set(glyphs[0].values())) != len(shell.GLYPHS):
            failures.append("the reference prompt does not show every printable character apart")
        for n, line in enumerate(lines, 1):
            want = shell.preview_rows(binary, TARGET, date, os.path.join(drive, "T%d.BAT" % n))
            if not want:
                failures.append("%s: --preview shows no prompt" % line)
                continue
            box.type("T%d" % n)  # as the preview takes the name typed: %0
            row = first
            if line.startswith(shell.AGAIN):
                box.until("prompt of " + line, lambda c: shape(want, c, first), BOUND)
                box.type("cls")
                # After a command typed at the prompt the shell starts a new
                # line before the prompt.
                row = first + 1
            try:
                box.until("screen of " + line, lambda c: True if not shell.compare_rows(
                    line, date, want, c, glyphs, row) else None, BOUND)
            except TimeoutError:
                box.save("case%d" % n)
                failures += shell.compare_rows(line, date, want, box.cells(), glyphs, row)
    finally:
        box.stop()
    return failures


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    binary = os.path.abspath(sys.argv[1])
    dbx = dosbox_x.binary_or_skip(("Xvfb", "xdotool", "faketime"))
    shell = dosbox_x.shell
    work = dosbox_x.scratch("vorlindex-dosbox-x-preview-")
    lines = cases(shell)
    failures = []
    try:
        for d, date in enumerate(shell.DATES):
            run = lines if d == 0 else [c for c in lines if any(x in c for x in shell.DATED)]
            failures += run_cases(binary, dbx, shell, os.path.join(work, "d%d" % d), date, run)
    except (TimeoutError, RuntimeError) as e:
        failures.append(str(e))
    if failures:
        print("\n".join(failures))
        print("screens and DOSBox-X's output kept in " + work)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    print("%d prompts match DOSBox-X's shell cell by cell, %d of them on %d dates"
          % (len(lines), len([c for c in lines if any(x in c for x in shell.DATED)]),
             len(shell.DATES)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
