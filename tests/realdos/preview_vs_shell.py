#!/usr/bin/env python3
"""--preview against a real DOS shell: each prompt line (or batch file of a
few lines) is run by the MS-DOS 2.0 COMMAND.COM in DOSBox (headless, under Xvfb), and every character cell of
the prompt's rows in the screenshot must hold the character --preview --dos 2
shows (read by its glyph, against a reference prompt of every printable
character) in the colours it names. DOSBox and the preview both run under
faketime, on fixed dates (a one-digit and a two-digit month and day) at 7
o'clock, so that nothing depends on the day or the hour the test runs; the
digits of $t, which go on ticking, are not compared, those of $d are.

usage: preview_vs_shell.py VORLINDEX_BINARY REALDOS_DIR
Exit status 77 (skipped) when DOSBox, Xvfb, xdotool, faketime, PIL or the
real-shell scripts are missing; nothing is written into REALDOS_DIR."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77


def skip(reason):
    print("SKIPPED: " + reason)
    sys.exit(SKIP)


try:
    from PIL import Image
except ImportError:
    # The system's interpreter may have PIL where the first on PATH has not.
    if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != os.path.realpath(
            "/usr/bin/python3") and not os.environ.get("VORLINDEX_REEXEC"):
        os.environ["VORLINDEX_REEXEC"] = "1"
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    skip("python3 has no PIL (apt-get install python3-pil)")

# A case shown again after a CLS typed at its own prompt.
AGAIN = "again:"
# A case whose prompt starts at the top-left corner (an ESC[1;1H or a
# clear), compared from the screen's first row.
TOP = "top:"

# The prompts, each as the shell was seen to show it. The prompt starts on a
# row of its own after CLS, so only relative cursor moves are used. Each one
# ends in plain colours: the console keeps them for the next case. No
# blinking: a screenshot may catch it dark.
CASES = [
    # Colours; ESC[7m is black on light grey whatever came before.
    "prompt $e[1;31;44mA$e[7mB$e[0mC$e[7;32mD$e[0m$g",
    # Cursor moves overwrite; save and restore.
    "prompt ABCDEF$e[3DX$e[sYY$e[uZ$e[BW$e[AU$e[2CR$g",
    # "%" as a batch file reads it.
    "prompt 100% off, 50%% and %1 x$g",
    # ESC and a character other than "["; unknown SGR numbers.
    "prompt A$exBCD$e$e[1;32mE$e[99;1;31mX$e[0m$g",
    # Delimiters after the command; the hour blank-padded.
    "prompt ,;[$e[1;33m$n$e[0m]$t$h$h$h$h$h$h$g",
    # Concealed text: DOSBox shows it in its colours (ANSI.SYS would not).
    "prompt A$e[1;36;8mHID$e[0mB$g",
    # A raw ">" with a file name: a redirection taken off the line.
    "prompt [>NUL x]$g",
    # No text: DOS's default prompt.
    "prompt",
    # The time and the date as DOS writes them; a tab to the next column of 8.
    "prompt $t $d\t$b$g",
    # The date alone, every digit compared.
    "prompt [$d]$g",
    # A tab at column 76: blanks to the right edge, and the line wraps.
    "prompt " + "a" * 76 + "\tX$g",
    # Batch files of several lines, run as the shell runs them: a variable
    # the file sets, a FOR's item, a GOTO past a line, and CALL, which
    # MS-DOS 2 does not know ("Bad command or file name"; the prompt set
    # before it shows).
    "set NAME=Bob\r\nset prompt=[%NAME%]$g",
    "for %%a in (y) do prompt %%a$g",
    "prompt A$g\r\nif exist T0.BAT goto skip\r\nprompt B$g\r\n:skip",
    "prompt C$g\r\ncall T0",
    # ESC[s saves a row and column of the screen: after a scroll (by line
    # feeds, or by a wrap on the bottom row) ESC[u goes back to them, where
    # other text now is.
    TOP + "prompt $e[1;1H$_$_$_AB$e[sCD$e[25;1H$_1$_2$e[uX$g",
    TOP + "prompt $e[1;1H$_$_$_$_AB$e[sCD$e[25;75Hbbbbbbbbbb$e[uX$g",
    # %0: the command as typed.
    "prompt [%0]$g",
]

# DOSBox's console driver, against --dos dosbox (whose batch rules agree with
# MS-DOS 2's for these lines): no "=", "?" or quote in a sequence, text after
# a bare reset in the colours already in the cells.
DOSBOX_CASES = [
    "prompt A$e[=7lB$e[?7hC$g",
    "prompt A$e[\"x\";\"y\"pB$g",
    "prompt A$e[1;33;44m$e[K$e[0mX$e[0;37mY$g",
    # The screen the prompt leaves: CLS typed under it fills the screen with
    # its closing white, which the text after the opening reset then takes
    # (last: the colours stay for what follows).
    # ESC[1J clears the whole screen as ESC[2J does, in the colours set;
    # the text after the reset takes them from the cells.
    TOP + "prompt $_$_ABC$e[1;33m$e[1JX$e[0mY$g",
    # A tab at column 76 wraps; the next one goes on from the new row.
    "prompt " + "a" * 76 + "\tX\tY$g",
    TOP + "prompt $e[1;1H$_$_$_AB$e[sCD$e[25;1H$_1$_2$e[uX$g",
    AGAIN + "prompt $e[0m$p$g$e[0;1m",
]
# The date and time DOSBox and the preview run at: the first one runs every
# case, the others only those that show the date.
DATES = ["2027-01-05 07:00:00", "2027-11-23 07:00:00", "2028-02-29 07:00:00"]
DATED = ("$d",)
# Where the running clock decides the characters: only those that are not
# digits are compared.
CLOCK = ("$t",)
# Every printable character, as a prompt shows it; its cells teach the test
# each glyph.
GLYPHS = "".join(chr(c) for c in range(33, 127))
REFERENCE = "prompt " + "".join({">": "$g", "<": "$l", "|": "$b", "$": "$$", "%": "%%"}.get(c, c)
                                for c in GLYPHS)

PALETTE = {(0, 0, 0): 'black', (0, 0, 170): 'blue', (0, 170, 0): 'green', (0, 170, 170): 'cyan',
           (170, 0, 0): 'red', (170, 0, 170): 'magenta', (170, 85, 0): 'brown',
           (170, 170, 170): 'light grey', (85, 85, 85): 'dark grey', (85, 85, 255): 'light blue',
           (85, 255, 85): 'light green', (85, 255, 255): 'light cyan', (255, 85, 85): 'light red',
           (255, 85, 255): 'light magenta', (255, 255, 85): 'yellow', (255, 255, 255): 'white'}
COLOURS = "|".join(sorted(PALETTE.values(), key=len, reverse=True))
MARKERS = re.compile("^  (\u27e8[^\u27e9]*\u27e9)+$")
NAME = re.compile(r"\[((?:%s)(?: on (?:%s))?(?:, blinking)?(?:, concealed)?)\]" % (COLOURS, COLOURS))


def expected_rows(preview):
    """The rendering of --preview as rows of (character, fg, bg)."""
    lines = preview.split("\n")
    heads = ("The prompt, as ", "It sets no text: ")
    at = next((i for i, l in enumerate(lines) if l.startswith(heads)), None)
    if at is None:
        return []
    rows = []
    for line in lines[at + 1:]:
        if not line.startswith("  "):
            break
        if MARKERS.match(line):
            continue  # what a screen cannot show, such as a clear
        text, fg, bg, row = line[2:], 'light grey', 'black', []
        i = 0
        while i < len(text):
            m = NAME.match(text, i)
            if m:
                name = m.group(1).split(",")[0]
                fg, _, bg = name.partition(" on ")
                bg = bg or 'black'
                i = m.end()
                continue
            row.append((text[i], fg, bg))
            i += 1
        rows.append(row)
    return rows


def screen_cells(png):
    """Each cell of a 640x400 (or 720x400) screenshot, a file or an image, as (fg or None for a blank, bg, glyph):
    the glyph is the cell's pixels in other colours than its background, as
    two masks, of the whole cell and without its last four scan lines (the
    blinking cursor is there). The colours leave those scan lines out."""
    im = (png if isinstance(png, Image.Image) else Image.open(png)).convert("RGB")
    w, h = im.size
    cw, ch = w // 80, h // 25
    px = im.load()
    cells = []
    for r in range(25):
        row = []
        for c in range(80):
            count = {}
            for y in range(r * ch, (r + 1) * ch - 4):
                for x in range(c * cw, (c + 1) * cw):
                    count[px[x, y]] = count.get(px[x, y], 0) + 1
            ranked = sorted(count.items(), key=lambda kv: -kv[1])
            back = ranked[0][0]
            bg = PALETTE.get(back, str(back))
            fg = PALETTE.get(ranked[1][0], str(ranked[1][0])) if len(ranked) > 1 else None
            mask = tuple(px[x, y] != back for y in range(r * ch, (r + 1) * ch)
                         for x in range(c * cw, (c + 1) * cw))
            row.append((fg, bg, (mask, mask[:(ch - 4) * cw])))
        cells.append(row)
    return cells


def glyph_table(cells, first=1):
    """The characters of the reference prompt by their glyphs: it fills row
    `first` and goes on in the next."""
    full, top = {}, {}
    for i, c in enumerate(GLYPHS):
        mask = cells[first + i // 80][i % 80][2]
        full[mask[0]] = c
        top.setdefault(mask[1], c)
    return full, top


def read_glyph(table, mask):
    """The character a cell shows: a blank when nothing is drawn, "?" for a
    glyph not in the table; where the cursor is drawn over the cell, by the
    part above it."""
    full, top = table
    if not any(mask[0]):
        return " "
    if mask[0] in full:
        return full[mask[0]]
    if not any(mask[1]):
        return " "
    return top.get(mask[1], "?")


def finish(failures, work, passed):
    """The exit status of a check: its failures printed and its screenshots
    in `work` kept, or `passed` printed and `work` removed."""
    if failures:
        print("\n".join(failures))
        print("screenshots kept in " + work)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    print(passed)
    return 0


def start_xvfb(first, last):
    """An Xvfb of its own on the first free display from `first` on, once
    it answers (within 30 s): its DISPLAY and its process."""
    display = ":%d" % next(n for n in range(first, last)
                           if not os.path.exists("/tmp/.X11-unix/X%d" % n))
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(300):
        if subprocess.run(["xdpyinfo", "-display", display], capture_output=True).returncode == 0:
            return display, xvfb
        if xvfb.poll() is not None:
            break
        time.sleep(0.1)  # between looks, not as the wait itself
    xvfb.terminate()
    xvfb.wait()
    skip("Xvfb did not answer on " + display)


def faketime_run(date, argv, **kwargs):
    """subprocess.run of `argv` at `date` through faketime, its output
    captured as text. The faketime wrapper now and then fails before it
    runs anything ("faketime: sem_open: File exists": two runs took the
    same name for their semaphore): such a run is made again."""
    for _ in range(5):
        out = subprocess.run(["faketime", date] + argv, **kwargs)
        if out.returncode == 0 or not (out.stderr or "").startswith("faketime: sem_open"):
            return out
    return out


def preview_rows(binary, target, date, batch):
    """What `--dos TARGET --preview BATCH` shows at that date, as rows of
    cells."""
    # faketime's library goes in front of a sanitizer's runtime, which then
    # has to be told not to mind.
    asan = os.environ.get("ASAN_OPTIONS", "")
    preview_env = dict(os.environ, LANG="C.UTF-8", TZ="UTC",
                       ASAN_OPTIONS=(asan + ":" if asan else "") + "verify_asan_link_order=0")
    preview = faketime_run(date, [binary, "--dos", target, "--preview", batch],
                           capture_output=True, text=True, env=preview_env).stdout
    return expected_rows(preview)


def prompt_lines(case):
    """The lines of a case, without the marks in front of them."""
    for mark in (AGAIN, TOP):
        if case.startswith(mark):
            case = case[len(mark):]
    return case


def write_cases(drive, cases):
    """The reference prompt and each case as a batch file T0.BAT, T1.BAT, ...
    of the drive's directory, which sets the prompt and clears the screen;
    the commands that run them at the prompt, with a screenshot after each."""
    os.makedirs(drive)
    commands = []
    for n, line in enumerate([REFERENCE] + cases):
        again = line.startswith(AGAIN)
        with open(os.path.join(drive, "T%d.BAT" % n), "wb") as f:
            f.write(b"echo off\r\n" + prompt_lines(line).encode() + b"\r\ncls\r\n")
        # Typed as the preview takes a file's name to be typed: %0.
        commands += ["T%d" % n] + (["cls"] if again else []) + ["@shot"]
    return commands


def run_cases(binary, run_sh, work, env, date, cases, target="2"):
    """Runs the reference prompt and each case in DOSBox at that date, and
    compares each with --preview --dos TARGET at the same date; returns the
    failures."""
    drive = os.path.join(work, "c")
    failures = []
    commands = write_cases(drive, cases)
    out = faketime_run(date, ["bash", run_sh, drive, os.path.join(work, "last.png")] + commands,
                       env=dict(env, RC_DIR=os.path.join(work, "rc")), capture_output=True,
                       text=True, timeout=600)
    if out.returncode != 0:
        skip("DOSBox did not start: " + out.stderr.strip()[-200:])
    glyphs = glyph_table(screen_cells(os.path.join(work, "last_1.png")))
    if len(set(glyphs[0].values())) != len(GLYPHS):
        failures.append("the reference prompt does not show every printable character apart")
    for n, line in enumerate(cases, 1):
        shot = os.path.join(work, "last_%d.png" % (n + 1))
        want = preview_rows(binary, target, date, os.path.join(drive, "T%d.BAT" % n))
        if not want:
            failures.append("%s: --preview shows no prompt" % line)
            continue
        failures += compare_rows(line, date, want, screen_cells(shot), glyphs,
                                 0 if line.startswith(TOP) else 1)
    return failures


def compare_rows(line, date, want, cells, glyphs, first=1):
    """The cells of the prompt's rows, from row `first` of the screen on,
    against the rows --preview shows; a failure for each row that differs,
    at its first cell that does."""
    failures = []
    by_clock = any(code in line for code in CLOCK)
    for r, row in enumerate(want):
        for c in range(80):
            ch, fg, bg = row[c] if c < len(row) else (" ", None, "black")
            got_fg, got_bg, mask = cells[first + r][c]
            got_ch = read_glyph(glyphs, mask)
            blank = ch == " "
            same_ch = got_ch == ch or (by_clock and ch.isdigit() and got_ch.isdigit())
            if got_bg != bg or (not blank and got_fg != fg) or (blank and got_fg is not None) \
                    or not same_ch:
                failures.append("%s on %s: row %d col %d: want %r %s on %s, shell shows %r %s on %s"
                                % (line, date[:10], r, c, ch, fg, bg, got_ch, got_fg or "blank",
                                   got_bg))
                break
    return failures


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    binary, realdos = sys.argv[1], sys.argv[2]
    run_sh = os.path.join(realdos, "run.sh")
    if not os.path.exists(run_sh) or not os.path.exists(os.path.join(realdos, "COMMAND.COM")):
        skip("no real-shell scripts at " + realdos)
    for tool in ("dosbox", "Xvfb", "xdotool", "xdpyinfo", "faketime"):
        if shutil.which(tool) is None:
            skip(tool + " is not installed")
    work = tempfile.mkdtemp(prefix="vorlindex-realdos-")
    display, xvfb = start_xvfb(140, 200)
    env = dict(os.environ, DISPLAY=display, TZ="UTC", DOSSHELL=realdos,
               WAIT=os.environ.get("REALDOS_WAIT", "2"))
    failures = []
    try:
        for d, date in enumerate(DATES):
            cases = CASES if d == 0 else [c for c in CASES if any(x in c for x in DATED)]
            failures += run_cases(binary, run_sh, os.path.join(work, "d%d" % d), env, date, cases)
        failures += run_cases(binary, run_sh, os.path.join(work, "dosbox"), env, DATES[0],
                              DOSBOX_CASES, "dosbox")
    finally:
        xvfb.terminate()
        xvfb.wait()
    return finish(failures, work, "%d prompts match the shell cell by cell on %d dates, %d more "
                  "its console" % (len(CASES), len(DATES), len(DOSBOX_CASES)))


if __name__ == "__main__":
    sys.exit(main())
