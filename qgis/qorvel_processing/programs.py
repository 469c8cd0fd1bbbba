"""Running QORVEL's programs: found on PATH or in the provider's setting, given
argument lists (never a shell line), stopped with SIGINT when the user
cancels, and their one-line errors raised as Processing errors."""

import os
import queue
import re
import shutil
import signal
import subprocess
import threading

from qgis.core import QgsProcessingException

FOLDER_SETTING = "QORVEL_PROGRAMS_FOLDER"
# Read before the setting, so that scripts and tests need no profile.
FOLDER_VARIABLE = "QORVEL_PROGRAMS"


def configured_folder():
    folder = os.environ.get(FOLDER_VARIABLE, "")
    if folder:
        return folder
    try:
        from processing.core.ProcessingConfig import ProcessingConfig

        return ProcessingConfig.getSetting(FOLDER_SETTING) or ""
    except Exception:  # the setting is not registered outside the provider
        return ""


def find(name):
    folder = configured_folder()
    if folder:
        path = os.path.join(folder, name)
        if os.access(path, os.X_OK):
            return path
    path = shutil.which(name)
    if path:
        return path
    raise QgsProcessingException(
        f"{name} was not found: put QORVEL's programs on PATH or set Processing > Options > Providers > "
        f"QORVEL > QORVEL programs folder")


class Stopped(Exception):
    """The user cancelled; the program stopped after saving what it could."""


def _pump(stream, lines):
    for line in iter(stream.readline, ""):
        lines.put(line)
    stream.close()
    lines.put(None)


def _read_all(stream, output):
    output.append(stream.read())
    stream.close()


def run(name, arguments, feedback, on_line=None):
    """Runs program `name` with `arguments`; returns its stdout. Each stderr
    line goes to the log and to on_line(line) (for progress)."""
    command = [find(name)] + [str(a) for a in arguments]
    feedback.pushCommandInfo(" ".join(command))
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                               encoding="utf-8", errors="replace")
    errors = queue.Queue()
    output = []
    threads = [threading.Thread(target=_pump, args=(process.stderr, errors), daemon=True),
               threading.Thread(target=_read_all, args=(process.stdout, output), daemon=True)]
    for thread in threads:
        thread.start()
    said = []
    stopping = False
    open_streams = 1
    while open_streams:
        if feedback.isCanceled() and not stopping:
            stopping = True
            feedback.pushInfo(f"Stopping {name}...")
            process.send_signal(signal.SIGINT)
        try:
            line = errors.get(timeout=0.1)
        except queue.Empty:
            continue
        if line is None:
            open_streams -= 1
            continue
        line = line.rstrip("\n")
        said.append(line)
        feedback.pushConsoleInfo(line)
        if on_line:
            on_line(line)
    status = process.wait()
    for thread in threads:
        thread.join()
    if stopping and status in (130, 143):
        raise Stopped(f"{name} stopped")
    if status != 0:
        # The programs say why in one line prefixed with their name.
        reasons = [l for l in said if l.startswith(f"{name}: ") and ": warning: " not in l]
        reason = reasons[-1] if reasons else (said[-1] if said else f"exit status {status}")
        raise QgsProcessingException(reason)
    return "".join(output)


def progress_reader(feedback, pattern, total_of=None):
    """A line reader that sets the feedback's progress from `pattern`'s
    (done, total) groups."""
    expression = re.compile(pattern)

    def read(line):
        match = expression.search(line)
        if match:
            done = float(match.group(1))
            total = float(match.group(2)) if total_of is None else total_of
            if total > 0:
                feedback.setProgress(min(100.0, 100.0 * done / total))

    return read

