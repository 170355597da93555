#!/usr/bin/python3
"""How the programs treat what is already at OUTPUT, signals and pipes.

  output_manners.py BMPCHECKER BMPTOOL

- Each case of the README's output table is run with cp and with both
  programs, which must end as cp ends (exit status, what the file holds,
  links kept). As root the cases run as another user, so that permissions
  count; the bind mount is made as root and skipped where mounting fails.
- SIGINT, SIGTERM, SIGHUP and SIGPIPE leave no temporary file, and the
  program ends with the signal.
- "-" reads standard input and writes standard output, byte for byte as the
  file forms do, with nothing else on standard output.
"""

import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

from interop_support import Failures

USER = 65534  # nobody, when run as root


def as_user():
    if os.geteuid() == 0:
        os.setgroups([])
        os.setgid(USER)
        os.setuid(USER)


def run(command, stdin=None, user=False, env=None):
    done = subprocess.run(command, input=stdin, capture_output=True, timeout=120,
                          preexec_fn=as_user if user else None, env=env)
    return done.returncode, done.stdout, done.stderr


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data, mode=0o644):
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, mode)
    if os.geteuid() == 0:
        os.chown(path, USER, USER)


def user_folder(path, mode=0o755):
    os.mkdir(path)
    if os.geteuid() == 0:
        os.chown(path, USER, USER)
    os.chmod(path, mode)


def manners(failures, jobs, work):
    """cp's outcome and ours, case by case, on the same starting state."""
    old = b"old content\n"

    def plain(d):
        write(os.path.join(d, "out.bmp"), old)
        return os.path.join(d, "out.bmp")

    def hard_linked(d):
        out = plain(d)
        os.link(out, os.path.join(d, "other-name.bmp"))
        return out

    def read_only(d):
        out = plain(d)
        os.chmod(out, 0o444)
        return out

    def unwritable_folder(d):
        out = plain(d)
        os.chmod(d, 0o555)
        return out

    def someone_elses(d):
        out = plain(d)
        os.chmod(out, 0o666)
        if os.geteuid() == 0:
            os.chown(out, 0, 0)
        return out

    def dangling(d):
        os.symlink("nothing-here.bmp", os.path.join(d, "out.bmp"))
        return os.path.join(d, "out.bmp")

    def link_to_file(d):
        write(os.path.join(d, "target.bmp"), old)
        os.symlink("target.bmp", os.path.join(d, "out.bmp"))
        return os.path.join(d, "out.bmp")

    def bind_mounted(d):
        out = plain(d)
        write(os.path.join(d, "mounted.bmp"), old)
        if subprocess.run(["mount", "--bind", os.path.join(d, "mounted.bmp"), out],
                          capture_output=True).returncode != 0:
            return None
        return out

    cases = [("a new file", lambda d: os.path.join(d, "out.bmp")),
             ("an existing file", plain),
             ("a file with another hard link", hard_linked),
             ("a read-only file", read_only),
             ("a file in a folder that takes no new files", unwritable_folder),
             ("another user's file that anyone may write", someone_elses),
             ("a dangling symbolic link", dangling),
             ("a symbolic link to a file", link_to_file)]
    if os.geteuid() == 0:
        cases.append(("a bind-mounted file", bind_mounted))
    else:
        print("skipped: a bind-mounted OUTPUT needs root to mount")

    def state(d):
        """Every name in the folder: its kind, content and inode links."""
        found = {}
        for name in sorted(os.listdir(d)):
            path = os.path.join(d, name)
            status = os.lstat(path)
            if stat.S_ISLNK(status.st_mode):
                found[name] = ("link", os.readlink(path))
            else:
                found[name] = ("file", read(path), status.st_nlink, stat.S_IMODE(status.st_mode),
                               status.st_uid)
        return found

    for what, make in cases:
        for name, command, expected, source in jobs:
            outcomes = []
            for program in ("cp", name):
                d = os.path.join(work, "manners-%d" % len(os.listdir(work)))
                user_folder(d)
                out = make(d)
                if out is None:
                    print("skipped: %s: mount --bind failed" % what)
                    break
                if program == "cp":
                    code, _, err = run(["cp", expected, out], user=True)
                else:
                    code, _, err = run(command(source, out), user=True)
                # What cp wrote is the expected file's bytes; map them onto ours.
                seen = state(d)
                if make is bind_mounted:
                    seen["(mounted)"] = read(out)
                    subprocess.run(["umount", out])
                    seen["(beneath)"] = read(out)
                os.chmod(d, 0o755)
                outcomes.append((code != 0, seen, err))
            if len(outcomes) != 2:
                continue
            (cp_failed, cp_state, cp_err), (our_failed, our_state, our_err) = outcomes
            failures.check(cp_failed == our_failed and cp_state == our_state,
                           "%s over %s: cp %s, we %s; cp left %r, we left %r (%r)"
                           % (name, what, "failed" if cp_failed else "wrote",
                              "failed" if our_failed else "wrote",
                              cp_state, our_state, our_err))
            if our_failed:
                failures.check(our_err.decode().startswith(name.split()[0])
                               and ": " in our_err.decode(),
                               "%s over %s: no cause named: %r" % (name, what, our_err))


def hidden_files(folder):
    return [name for name in os.listdir(folder) if name.startswith(".")]


def signals(failures, checker, big, work):
    """Each ending signal, with the temporary file in TMPDIR (waiting to be
    copied into a pipe nobody reads yet) and beside OUTPUT (mid-job)."""
    staging = os.path.join(work, "staging")
    os.mkdir(staging)
    env = dict(os.environ, TMPDIR=staging)
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGPIPE):
        fifo = os.path.join(work, "fifo-%d" % number)
        os.mkfifo(fifo)
        job = subprocess.Popen([checker, big, fifo], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        deadline = time.time() + 60
        while not hidden_files(staging) and time.time() < deadline and job.poll() is None:
            time.sleep(0.01)
        # Opening the pipe for writing waits for a reader, after the file is whole.
        time.sleep(0.3)
        job.send_signal(number)
        code = job.wait(60)
        failures.check(code == -number, "%s while waiting for a reader: exit %d"
                       % (signal.Signals(number).name, code))
        failures.check(not hidden_files(staging), "%s left %r"
                       % (signal.Signals(number).name, hidden_files(staging)))

    # Mid-job, the temporary file beside OUTPUT.
    for number in (signal.SIGINT, signal.SIGTERM):
        beside = os.path.join(work, "beside-%d" % number)
        os.mkdir(beside)
        caught = False
        for attempt in range(20):
            job = subprocess.Popen([checker, big, os.path.join(beside, "out.bmp")],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            while not hidden_files(beside) and job.poll() is None:
                pass
            job.send_signal(number)
            code = job.wait(60)
            if code == -number:
                caught = True
                break
            for name in os.listdir(beside):
                os.unlink(os.path.join(beside, name))
        failures.check(caught, "%s never arrived mid-job" % signal.Signals(number).name)
        failures.check(not os.listdir(beside), "%s mid-job left %r"
                       % (signal.Signals(number).name, os.listdir(beside)))

    # A reader that stops early: SIGPIPE on standard output.
    reader = subprocess.Popen("'%s' '%s' - | head -c 10 > /dev/null; echo ${PIPESTATUS[0]}"
                              % (checker, big), shell=True, executable="/bin/bash", env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    status = reader.communicate(timeout=120)[0].decode().strip()
    failures.check(status == str(128 + signal.SIGPIPE), "a closed pipe: exit %s" % status)
    failures.check(not hidden_files(staging), "a closed pipe left %r" % hidden_files(staging))


def pipes(failures, checker, tool, work):
    card = os.path.join(work, "card.bmp")
    run([tool, "testcard", card, "--size", "61x45", "--bits", "8"])
    data = read(card)
    other = os.path.join(work, "other.bmp")
    run([tool, "testcard", other, "--size", "30x20"])

    def file_form(command, out):
        code, _, err = run(command)
        return code, read(out) if code == 0 else b"", err

    forms = [
        ("bmpchecker", [checker, card, "@out"], [checker, "-", "-"]),
        ("bmptool depth", [tool, "depth", card, "@out", "--bits", "4"],
         [tool, "depth", "-", "-", "--bits", "4"]),
        ("bmptool rescale", [tool, "rescale", card, "@out", "--mode", "P", "--size", "50"],
         [tool, "rescale", "-", "-", "--mode", "P", "--size", "50"]),
        ("bmptool dpi", [tool, "dpi", card, "@out", "--dpi", "96,72"],
         [tool, "dpi", "-", "-", "--dpi", "96,72"]),
        ("bmptool paste", [tool, "paste", card, other, "@out", "--rect", "0,9,0,9", "--at", "3,3"],
         [tool, "paste", "-", other, "-", "--rect", "0,9,0,9", "--at", "3,3"]),
    ]
    for name, by_file, by_pipe in forms:
        out = os.path.join(work, "by-file.bmp")
        expected = file_form([out if a == "@out" else a for a in by_file], out)
        code, piped, err = run(by_pipe, stdin=data)
        failures.check(expected[0] == 0 and code == 0 and piped == expected[1],
                       "%s through pipes: exit %d, %d bytes against %d: %r"
                       % (name, code, len(piped), len(expected[1]), err))
    code, piped, _ = run([tool, "testcard", "-", "--size", "20x10"])
    run([tool, "testcard", os.path.join(work, "tc.bmp"), "--size", "20x10"])
    failures.check(code == 0 and piped == read(os.path.join(work, "tc.bmp")),
                   "bmptool testcard to standard output")

    # The success line goes to standard error when standard output is the image.
    code, out, err = run([checker, card, "-"])
    failures.check(code == 0 and out[:2] == b"BM" and b"painted" in err, "bmpchecker - says %r"
                   % err)
    # info reads a pipe once and shows what a file shows.
    code, by_pipe, _ = run([tool, "info", "-"], stdin=data)
    _, by_file, _ = run([tool, "info", card])
    failures.check(code == 0 and by_pipe == by_file, "info - shows %r, info FILE %r"
                   % (by_pipe, by_file))
    # A pipe cut short: the same warning as a file; refused: the same cause.
    short = data[:len(data) - 200]
    cut = os.path.join(work, "cut.bmp")
    with open(cut, "wb") as f:
        f.write(short)
    _, _, file_err = run([checker, cut, os.path.join(work, "x.bmp")])
    _, _, pipe_err = run([checker, "-", os.path.join(work, "x.bmp")], stdin=short)
    failures.check(b"warning" in pipe_err and pipe_err == file_err.replace(cut.encode(), b"-"),
                   "cut short: file says %r, pipe %r" % (file_err, pipe_err))
    code, _, pipe_err = run([checker, "-", os.path.join(work, "y.bmp")], stdin=b"P6\n1 1\n")
    failures.check(code == 1 and pipe_err == b"bmpchecker: could not read -: not a BMP file (no BM signature)\n",
                   "a refused pipe says %r" % pipe_err)
    # A problem of TMPDIR names TMPDIR.
    env = dict(os.environ, TMPDIR=os.path.join(work, "no-such-folder"))
    for command in ([checker, card, "-"], [tool, "depth", "-", os.path.join(work, "z.bmp"),
                                           "--bits", "8"]):
        code, _, err = run(command, stdin=data, env=env)
        failures.check(code == 1 and b"TMPDIR" in err, "%s: %r" % (command[0], err))


def reachable_programs(checker, tool, work):
    """Copies of the programs (and the module beside bmpchecker) that the
    other user can run: the build folder may sit under a folder only its
    owner may enter, as a mktemp folder is."""
    folder = os.path.join(work, "bin")
    os.mkdir(folder)
    os.chmod(folder, 0o755)
    beside = os.path.dirname(os.path.abspath(checker))
    for name in os.listdir(beside):
        if name.startswith("ZIDUVIDEZUDIZADUV."):
            shutil.copy(os.path.join(beside, name), folder)
    copies = []
    for program in (checker, tool):
        copy = os.path.join(folder, os.path.basename(program))
        shutil.copy(program, copy)
        os.chmod(copy, 0o755)
        copies.append(copy)
    return copies


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    checker, tool = sys.argv[1], sys.argv[2]
    failures = Failures()
    with tempfile.TemporaryDirectory(prefix="quarvel-manners-") as work:
        os.chmod(work, 0o755)
        os.chdir(work)
        if os.geteuid() == 0:
            checker, tool = reachable_programs(checker, tool, work)
        source = os.path.join(work, "in.bmp")
        run([tool, "testcard", source, "--size", "50x40"])
        jobs = []
        for name, command in (
                ("bmpchecker", lambda i, o: [checker, "--quiet", i, o]),
                ("bmptool depth", lambda i, o: [tool, "depth", i, o, "--bits", "8"])):
            expected = os.path.join(work, "expected-%d.bmp" % len(jobs))
            code, _, err = run(command(source, expected))
            failures.check(code == 0, "%s: %r" % (name, err))
            jobs.append((name, command, expected, source))
        manners(failures, jobs, work)
        big = os.path.join(work, "big.bmp")
        run([tool, "testcard", big, "--size", "2000x1500"])
        signals(failures, checker, big, work)
        pipes(failures, checker, tool, work)
    failures.finish()


if __name__ == "__main__":
    sys.exit(main())
