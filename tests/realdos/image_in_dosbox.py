#!/usr/bin/env python3
"""--drive X=IMAGE against DOSBox's own FAT driver: the same keys install the
prompt into an AUTOEXEC.BAT of a few old lines on a host directory drive and
on a FAT disk image (a 1.44 MB floppy, and a partitioned hard disk of
FAT16), both mounted as E: in DOSBox (`mount` and `imgmount`), where the
MS-DOS 2.0 COMMAND.COM types the file and runs it. The screens must be the
same pixel for pixel, and show the prompt built (a light green E:\\ and a
white >) after the file ran; `fsck.fat -n` must find nothing in the images.

usage: image_in_dosbox.py VORLINDEX_BINARY REALDOS_DIR
Exit status 77 (skipped) when DOSBox, Xvfb, xdotool, PIL, mtools,
dosfstools, sfdisk or the real-shell scripts are missing."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import preview_vs_shell as shell  # noqa: E402  (its PIL check and cells)

OLD = b"@ECHO OFF\r\nPROMPT $n$g\r\nECHO old line kept\r\n"
KEYS = b"3c8h>\rQyE"
COMMANDS = ["e:", "type autoexec.bat", "autoexec"]
# DOSBox 0.74 takes a hard disk image's geometry from -size: 512-byte
# sectors, 63 a track, 16 heads, 65 cylinders (32 MiB).
HDD_SIZE = "512,63,16,65"
HDD_BYTES = 512 * 63 * 16 * 65


def make_floppy(path):
    subprocess.run(["mkfs.fat", "-C", path, "1440"], check=True, capture_output=True)
    return "-t floppy"


def make_hdd(path):
    with open(path, "wb") as f:
        f.truncate(HDD_BYTES)
    subprocess.run(["sfdisk", "-q", path], input=b"start=63, type=6\n", check=True,
                   capture_output=True)
    subprocess.run(["mkfs.fat", "-F", "16", "--offset", "63", path,
                    str((HDD_BYTES // 512 - 63) // 2)], check=True, capture_output=True)
    return "-size " + HDD_SIZE


def install(binary, drive, cwd):
    """Runs the program with the keys that put the prompt on E:."""
    run = subprocess.run([binary, "--no-history", "--drive", "E=" + drive], input=KEYS, cwd=cwd,
                         env=dict(os.environ, LANG="C.UTF-8"), capture_output=True, timeout=60)
    if run.returncode != 0:
        raise RuntimeError("vorlindex --drive E=%s failed: %s"
                           % (drive, run.stderr.decode(errors="replace").strip()))


def shell_screen(run_sh, work, env, name, mount_line):
    """The screen after COMMANDS, with E: mounted by `mount_line`."""
    empty = os.path.join(work, "empty")
    os.makedirs(empty, exist_ok=True)
    png = os.path.join(work, name + ".png")
    out = subprocess.run(["bash", run_sh, empty, png] + COMMANDS,
                         env=dict(env, AUTOEXEC_EXTRA=mount_line,
                                  RC_DIR=os.path.join(work, "rc-" + name)),
                         capture_output=True, text=True, timeout=300)
    if out.returncode != 0 or not os.path.exists(png):
        shell.skip("DOSBox did not start: " + out.stderr.strip()[-200:])
    return shell.screen_cells(png)


def prompt_rows(cells):
    """The rows that begin with the prompt built: E:\\ light green, > white."""
    return [r for r, row in enumerate(cells)
            if [c[0] for c in row[:4]] == ["light green"] * 3 + ["white"]]


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    binary, realdos = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    run_sh = os.path.join(realdos, "run.sh")
    if not os.path.exists(run_sh) or not os.path.exists(os.path.join(realdos, "COMMAND.COM")):
        shell.skip("no real-shell scripts at " + realdos)
    for tool in ("dosbox", "Xvfb", "xdotool", "xdpyinfo", "mkfs.fat", "fsck.fat", "mcopy",
                 "sfdisk"):
        if shutil.which(tool) is None:
            shell.skip(tool + " is not installed")
    work = tempfile.mkdtemp(prefix="vorlindex-image-")
    display, xvfb = shell.start_xvfb(260, 320)
    env = dict(os.environ, DISPLAY=display, DOSSHELL=realdos,
               WAIT=os.environ.get("REALDOS_WAIT", "2"))
    failures = []
    try:
        host = os.path.join(work, "host")
        directory = os.path.join(work, "dir")
        os.makedirs(host)
        os.makedirs(directory)
        with open(os.path.join(directory, "AUTOEXEC.BAT"), "wb") as f:
            f.write(OLD)
        install(binary, directory, host)
        want = shell_screen(run_sh, work, env, "dir", 'mount e "%s"' % directory)
        if len(prompt_rows(want)) < 2:
            failures.append("the directory drive's AUTOEXEC.BAT does not show the prompt")
        for name, make in (("floppy", make_floppy), ("hdd", make_hdd)):
            image = os.path.join(work, name + ".img")
            imgmount = 'imgmount e "%s" %s' % (image, make(image))
            old = os.path.join(work, "OLD.BAT")
            with open(old, "wb") as f:
                f.write(OLD)
            target = image if name == "floppy" else image + "@@32256"
            subprocess.run(["mcopy", "-i", target, old, "::AUTOEXEC.BAT"], check=True,
                           capture_output=True)
            install(binary, image, host)
            checked = image
            if name == "hdd":  # fsck.fat reads a file system from its start: the partition's
                checked = os.path.join(work, "partition.img")
                with open(image, "rb") as src, open(checked, "wb") as dst:
                    src.seek(63 * 512)
                    shutil.copyfileobj(src, dst)
            fsck = subprocess.run(["fsck.fat", "-n", checked], capture_output=True, text=True)
            if fsck.returncode != 0:
                failures.append("fsck.fat -n on the %s image: %s" % (name, fsck.stdout.strip()))
            got = shell_screen(run_sh, work, env, name, imgmount)
            # The blinking cursor, after the last prompt, is in either
            # screenshot or not: its cell is not compared.
            rows = prompt_rows(want)
            cursor = (rows[-1], 4) if rows else None
            for r in range(25):
                differ = [c for c in range(80)
                          if got[r][c] != want[r][c] and (r, c) != cursor]
                if differ:
                    c = differ[0]
                    failures.append("%s image: row %d differs from the directory drive's from "
                                    "column %d on" % (name, r, c))
                    break
    except (RuntimeError, subprocess.CalledProcessError) as e:
        failures.append(str(e))
    finally:
        xvfb.terminate()
        xvfb.wait()
    return shell.finish(failures, work, "DOSBox reads the prompt block from a floppy and a hard "
                        "disk image as from a directory drive, cell by cell")


if __name__ == "__main__":
    sys.exit(main())
