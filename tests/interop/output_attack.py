#!/usr/bin/python3
"""Another user who owns OUTPUT's folder cannot make the programs write elsewhere.

  output_attack.py BMPCHECKER BMPTOOL

Run as root: the folder belongs to another user, who races every job and
replaces each new name in it (the temporary files, the outputs) with a
symbolic link to a root-owned mode 0600 file elsewhere. That file must come
through every run unchanged: content, mode and owner. Exits 77 (skipped)
when not run as root.
"""

import os
import signal
import stat
import subprocess
import sys
import tempfile
import time

from interop_support import Failures

ATTACKER = 65534  # nobody
RUNS = 20


def racer(folder, victim):
    """As the attacker: every name that appears in `folder` becomes a link to `victim`."""
    os.setgroups([])
    os.setgid(ATTACKER)
    os.setuid(ATTACKER)
    planted = set()
    while True:
        try:
            names = os.listdir(folder)
        except OSError:
            continue
        for name in names:
            if name in planted:
                continue
            path = os.path.join(folder, name)
            try:
                os.unlink(path)
                os.symlink(victim, path)
                planted.add(name)
            except OSError:
                pass


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    if os.geteuid() != 0:
        print("skipped: the attack needs root (a victim file of root's, a folder of another user's)")
        return 77
    checker, tool = sys.argv[1], sys.argv[2]
    failures = Failures()
    with tempfile.TemporaryDirectory(prefix="quarvel-attack-") as work:
        os.chmod(work, 0o755)
        private = os.path.join(work, "private")
        os.mkdir(private, 0o700)
        victim = os.path.join(private, "victim.bmp")
        secret = b"root's own bytes\n" * 100
        with open(victim, "wb") as f:
            f.write(secret)
        os.chmod(victim, 0o600)
        # Large enough that a job takes a while for the racer to act in.
        source = os.path.join(private, "in.bmp")
        subprocess.run([tool, "testcard", source, "--size", "1600x1200"], check=True)
        shared = os.path.join(work, "shared")
        os.mkdir(shared, 0o755)
        os.chown(shared, ATTACKER, ATTACKER)

        jobs = [("bmpchecker", lambda out: [checker, "--quiet", source, out]),
                ("bmptool depth", lambda out: [tool, "depth", source, out, "--bits", "16"])]
        refused = 0
        racer_pid = os.fork()
        if racer_pid == 0:
            try:
                racer(shared, victim)
            finally:
                os._exit(0)
        try:
            time.sleep(0.2)
            for name, command in jobs:
                for run in range(RUNS):
                    out = os.path.join(shared, "out-%s-%d.bmp" % (name.split()[-1], run))
                    done = subprocess.run(command(out), capture_output=True, text=True,
                                          timeout=60)
                    if done.returncode != 0:
                        refused += 1
                        failures.check(done.returncode == 1 and done.stderr.strip() != "",
                                       "%s run %d: exit %d without a cause: %r"
                                       % (name, run, done.returncode, done.stderr))
                    with open(victim, "rb") as f:
                        kept = f.read()
                    status = os.lstat(victim)
                    failures.check(kept == secret and stat.S_IMODE(status.st_mode) == 0o600
                                   and status.st_uid == 0 and status.st_gid == 0,
                                   "%s run %d: the victim changed (%d bytes, mode %o, owner %d)"
                                   % (name, run, len(kept), stat.S_IMODE(status.st_mode),
                                      status.st_uid))
        finally:
            os.kill(racer_pid, signal.SIGKILL)
            os.waitpid(racer_pid, 0)
        print("%d of %d jobs refused because a name was taken over" % (refused, 2 * RUNS))
        # No temporary file of ours stays behind: a hidden name left is the racer's link.
        for name in os.listdir(shared):
            failures.check(not name.startswith(".") or os.path.islink(os.path.join(shared, name)),
                           "a temporary file was left behind: " + name)
    failures.finish()


if __name__ == "__main__":
    sys.exit(main())
