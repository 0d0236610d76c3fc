"""The ledger of a batch: the folder ``OUT/.lumivo-BATCH`` in which each file
of the batch (a page, or a multi-page file once joined) is committed once,
however many attempts run it.

An attempt writes its file under a name of its own beside the output
(``.NAME.BATCH.ATTEMPT.part``), records its facts in the ledger, and commits
by hard-linking the file into the ledger under the file's key: only one
attempt can make that link. It then renames the file into place. An attempt
that finds the key taken returns the committed file's facts instead.

The client that runs the batch owns the ledger: ``owner.json`` names its
host and process, and the client touches it while the batch runs. A ledger
whose owner has died (its process is gone, or the file has not been touched
for STALE_AFTER seconds) is stale: its hard links would keep old copies of
the outputs alive, and its files are removed when the next batch on the same
folder starts.
"""
import collections
import json
import os
import re
import shutil
import socket
import time
import uuid

from .errors import LumivoError

PREFIX = ".lumivo-"
OWNER = "owner.json"
#: Seconds without a touch of its owner file after which a ledger is stale.
STALE_AFTER = 120
#: Seconds between the owner's touches.
HEARTBEAT = 10
_SHARD = 1000
# An attempt's partial file, and the temporary file (".PARTIAL.XXXXXX") that
# the page files write it through, which a worker killed mid-write leaves.
_PARTIAL = re.compile(r"^\..+\.([0-9a-f]{12})\.[0-9a-f]{32}\.part(\.again)?"
                      r"(\.[A-Za-z0-9]{6})?$")


class FolderGone(LumivoError):
    """The output folder (and the ledger in it) is no longer there."""


def shard_of(ledger, number):
    return os.path.join(ledger, f"{number // _SHARD:05d}")


def partial_name(output, batch, attempt):
    directory, name = os.path.split(output)
    return os.path.join(directory, f".{name}.{batch}.{attempt}.part")


def _committed_facts(folder, key, place, partial):
    mark = os.path.join(folder, key + ".file")
    if place and not (os.path.exists(place) and os.path.samefile(mark, place)):
        again = f"{partial}.again"
        os.link(mark, again)
        os.replace(again, place)
    inode = os.stat(mark).st_ino
    for name in os.listdir(folder):
        if name.startswith(key + ".") and name.endswith(".json"):
            with open(os.path.join(folder, name)) as f:
                facts = json.load(f)
            if facts.pop("inode") == inode:
                return facts
    raise LumivoError(f"the ledger of {key} has no record of its file")


def committed_file(job, key):
    """For the client, once an attempt at job failed: the facts of its file
    if an attempt committed it (its place made that file), whatever became
    of that attempt's worker; None when none did. Counts no attempt."""
    folder = shard_of(job["ledger"], job["number"])
    if not os.path.exists(os.path.join(folder, key + ".file")):
        return None
    try:
        return _committed_facts(folder, key, job["place"],
                                partial_name(job["place"] or job["output"], job["batch"],
                                             uuid.uuid4().hex))
    except (OSError, LumivoError):
        return None


class Commit:
    """The commit of one file of the batch, on the worker that runs an
    attempt at it: job["place"] is where the file goes (None for a page of a
    multi-page file, which stays in the ledger until the file is joined)."""

    def __init__(self, job, key):
        if not os.path.isdir(job["ledger"]):
            raise FolderGone(job["ledger"])
        self.folder = shard_of(job["ledger"], job["number"])
        self.key = key
        self.mark = os.path.join(self.folder, key + ".file")
        self.place = job["place"]
        self.attempt = uuid.uuid4().hex
        try:
            # The ledger is made by the client; a worker makes only its shards,
            # so a folder renamed away is never made again here.
            os.mkdir(self.folder)
        except FileExistsError:
            pass
        except FileNotFoundError:
            raise FolderGone(job["ledger"]) from None
        open(os.path.join(self.folder, f"{key}.try-{self.attempt}"), "w").close()
        self.partial = partial_name(self.place or job["output"], job["batch"], self.attempt)

    def done(self):
        return os.path.exists(self.mark)

    def committed(self):
        """The facts of the committed file, with its place made that file if
        the committing attempt died before it could."""
        return _committed_facts(self.folder, self.key, self.place, self.partial)

    def commit(self, facts):
        """Commits the file at self.partial with its facts; the committed
        file's facts, this attempt's or an earlier one's."""
        try:
            record = os.path.join(self.folder, f"{self.key}.{self.attempt}.json")
            with open(record + ".part", "w") as out:
                json.dump(dict(facts, inode=os.stat(self.partial).st_ino), out)
            os.replace(record + ".part", record)
            try:
                os.link(self.partial, self.mark)
            except FileExistsError:
                return self.committed()
            if self.place:
                os.replace(self.partial, self.place)
            return facts
        finally:
            self.discard()

    def discard(self):
        try:
            os.remove(self.partial)
        except FileNotFoundError:
            pass


def _process_alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return True


def _is_stale(ledger, now):
    """Whether the ledger's owner is gone."""
    owner = os.path.join(ledger, OWNER)
    try:
        touched = os.stat(owner).st_mtime
        with open(owner) as f:
            facts = json.load(f)
    except (OSError, ValueError):
        # Killed before its owner file was written, or a ledger of another
        # kind of batch: judged by the folder's own age.
        try:
            return now - os.stat(ledger).st_mtime > STALE_AFTER
        except OSError:
            return False
    if facts.get("host") == socket.gethostname() and not _process_alive(facts.get("pid", -1)):
        return True
    return now - touched > STALE_AFTER


class Ledger:
    """The client's side of the batch's ledger in out_dir."""

    def __init__(self, out_dir, version):
        self.batch = uuid.uuid4().hex[:12]
        self.path = os.path.join(out_dir, PREFIX + self.batch)
        os.mkdir(self.path)
        self.owner = os.path.join(self.path, OWNER)
        with open(self.owner, "w") as f:
            json.dump({"host": socket.gethostname(), "pid": os.getpid(), "version": version,
                       "started": time.time()}, f)
        self.touched = time.monotonic()

    def exists(self):
        return os.path.isdir(self.path)

    def heartbeat(self):
        now = time.monotonic()
        if now - self.touched >= HEARTBEAT:
            self.touched = now
            try:
                os.utime(self.owner)
            except OSError:
                pass

    def part(self, number):
        """Where the committed page number of a multi-page file waits."""
        return os.path.join(shard_of(self.path, number), f"{number:08d}.file")

    def finish(self, folders):
        """Removes the ledger and what dead attempts of this batch left in
        folders; the number of attempts each page had, by its number."""
        attempts = collections.Counter()
        for folder, _, names in os.walk(self.path, topdown=False):
            for name in names:
                if ".try-" in name and name[0].isdigit():
                    attempts[int(name.split(".", 1)[0])] += 1
        shutil.rmtree(self.path, ignore_errors=True)
        remove_partials(folders, lambda batch: batch == self.batch)
        return dict(attempts)


def remove_partials(folders, of_batch):
    """Removes the partial files in folders of the batches of_batch picks."""
    for folder in folders:
        try:
            names = os.listdir(folder)
        except OSError:
            continue
        for name in names:
            match = _PARTIAL.match(name)
            if match and of_batch(match.group(1)):
                try:
                    os.remove(os.path.join(folder, name))
                except OSError:
                    pass


def clean_stale(out_dir, folders):
    """Removes the stale ledgers in out_dir and the partial files in folders
    of batches that have no live ledger; the names of the ledgers removed."""
    now = time.time()
    removed = []
    live = set()
    for name in os.listdir(out_dir):
        path = os.path.join(out_dir, name)
        if not (name.startswith(PREFIX) and os.path.isdir(path)):
            continue
        if _is_stale(path, now):
            shutil.rmtree(path, ignore_errors=True)
            removed.append(name)
        else:
            live.add(name[len(PREFIX):])
    remove_partials(folders, lambda batch: batch not in live)
    return removed
