#!/usr/bin/env python3
"""Checks the deployment files of deploy/ with the tools that will read them.

  unit     systemd-analyze verify passes deploy/vocalith-server@.service without a word (an
           unknown key is only a warning there), and the unit waits longer for a stop than the
           server drains for.
  haproxy  haproxy -c passes deploy/haproxy.cfg without a warning, with a certificate made now,
           with and without the plain port.
A tool that is not installed skips its check (exit 77) and says so.

Usage: DeployTest.py unit|haproxy <repository> <build folder>
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

SkipStatus = 77


def Fail(Message):
	print("FAILED: " + Message)
	sys.exit(1)


def Skip(Tool):
	print("SKIPPED: " + Tool + " is not installed (scripts/setup.sh installs it)")
	sys.exit(SkipStatus)


def Seconds(Text, Name):
	Found = re.search(Name, Text, re.MULTILINE)
	if not Found:
		Fail("no " + Name + " in the unit")
	return int(Found.group(1))


def CheckUnit(Repository, Build):
	if shutil.which("systemd-analyze") is None:
		Skip("systemd-analyze")
	Unit = open(os.path.join(Repository, "deploy", "vocalith-server@.service")).read()
	# A stop is given up, and the replica killed, after TimeoutStopSec: it must outlast the drain.
	Drain = Seconds(Unit, r"--drain-timeout (\d+)")
	StopTimeout = Seconds(Unit, r"^TimeoutStopSec=(\d+)$")
	if StopTimeout <= Drain:
		Fail("TimeoutStopSec=%d does not outlast --drain-timeout %d" % (StopTimeout, Drain))
	# verify wants the program to exist: the unit is checked with this build's server in its place.
	Server = os.path.abspath(os.path.join(Build, "bin", "vocalith-server"))
	if not os.access(Server, os.X_OK):
		Fail("no " + Server + ": build vocalith-server first")
	with tempfile.TemporaryDirectory() as Folder:
		with open(os.path.join(Folder, "vocalith-server@.service"), "w") as Copy:
			Copy.write(Unit.replace("/usr/local/bin/vocalith-server", Server))
		Result = subprocess.run(["systemd-analyze", "verify", os.path.join(Folder, "vocalith-server@8091.service")], capture_output=True, text=True)
	if Result.returncode != 0 or Result.stdout.strip() or Result.stderr.strip():
		Fail("systemd-analyze verify (exit %d):\n%s%s" % (Result.returncode, Result.stdout, Result.stderr))


def CheckHaproxy(Repository):
	if shutil.which("haproxy") is None:
		Skip("haproxy")
	Config = os.path.join(Repository, "deploy", "haproxy.cfg")
	with tempfile.TemporaryDirectory() as Folder:
		Certificate = os.path.join(Folder, "frontend.pem")
		subprocess.run(["bash", os.path.join(Repository, "scripts", "certificate.sh"), Folder], check=True, capture_output=True)
		for Plain in [None, "127.0.0.1:18080"]:
			Environment = dict(os.environ, VOCALITH_TLS_CERTIFICATE=Certificate)
			Environment.pop("VOCALITH_PLAIN_FRONTEND", None)
			if Plain:
				Environment["VOCALITH_PLAIN_FRONTEND"] = Plain
			Result = subprocess.run(["haproxy", "-c", "-f", Config], env=Environment, capture_output=True, text=True)
			Output = Result.stdout + Result.stderr
			if Result.returncode != 0 or "WARNING" in Output or "ALERT" in Output:
				Fail("haproxy -c with the plain port %s (exit %d):\n%s" % (Plain, Result.returncode, Output))


def Main():
	if len(sys.argv) != 4 or sys.argv[1] not in ("unit", "haproxy"):
		print(__doc__)
		return 2
	if sys.argv[1] == "unit":
		CheckUnit(sys.argv[2], sys.argv[3])
	else:
		CheckHaproxy(sys.argv[2])
	print("PASSED")
	return 0


if __name__ == "__main__":
	sys.exit(Main())
