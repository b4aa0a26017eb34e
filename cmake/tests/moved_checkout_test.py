#!/usr/bin/env python3
"""A checkout builds the same wherever it sits: a copy of this source tree
placed under folders named like the ones the build leaves out (a user named
guest, a clone kept in fuzz/) configures to the same targets with the same
sources as the tree where it is.

moved_checkout_test.py CMAKE NINJA SOURCE_DIR [-D...]: the -D options go to
both configures (the compilers and the options of the build running the test)."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CMAKE, NINJA, SOURCE = "cmake", "ninja", None
OPTIONS = []
# Above the checkout, each folder name the build treats specially.
PLACE = os.path.join("home", "guest", "tests", "bench", "fuzz", "tools", "runtime", "hooks", "ov12", "FenRecomp")
# Generated at build time from the sources found (the registry rows per overlay).
GENERATED = ["runtime/guest/registry_manifest.h", "game/registry_manifest/registry_manifest.h"]


def copy_checkout(source, dest):
    """The tracked tree and whatever else lies in it, without build folders and .git."""
    os.makedirs(dest)
    for name in sorted(os.listdir(source)):
        path = os.path.join(source, name)
        if name == ".git" or os.path.exists(os.path.join(path, "CMakeCache.txt")):
            continue
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.copytree(path, os.path.join(dest, name), symlinks=True)
        else:
            shutil.copy2(path, os.path.join(dest, name), follow_symlinks=False)


def configure(source, build):
    query = os.path.join(build, ".cmake", "api", "v1", "query", "codemodel-v2")
    os.makedirs(os.path.dirname(query))
    open(query, "w").close()
    run = subprocess.run([CMAKE, "-S", source, "-B", build, "-G", "Ninja", "-DCMAKE_MAKE_PROGRAM=" + NINJA, *OPTIONS],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if run.returncode != 0:
        raise AssertionError("configuring %s failed:\n%s" % (source, run.stdout[-4000:]))


def generated(build):
    """{path: text} of the files in GENERATED, each made by its own build
    command alone (a build of the target would compile the libraries first)."""
    texts = {}
    for path in GENERATED:
        command = subprocess.run([NINJA, "-C", build, "-t", "commands", "-s", path], check=True,
                                 stdout=subprocess.PIPE, text=True).stdout
        run = subprocess.run(command, shell=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if run.returncode != 0:
            raise AssertionError("making %s failed:\n%s" % (path, run.stdout[-4000:]))
        with open(os.path.join(build, path)) as f:
            texts[path] = f.read()
    return texts


def target_sources(build):
    """{target name: sorted source paths}, from the CMake file API's code model:
    paths inside the source tree come relative to it, generated ones are made
    relative to the build folder."""
    reply = os.path.join(build, ".cmake", "api", "v1", "reply")
    index = max(n for n in os.listdir(reply) if n.startswith("index-"))
    with open(os.path.join(reply, index)) as f:
        model = next(o for o in json.load(f)["objects"] if o["kind"] == "codemodel")
    with open(os.path.join(reply, model["jsonFile"])) as f:
        config = json.load(f)["configurations"][0]
    targets = {}
    for t in config["targets"]:
        with open(os.path.join(reply, t["jsonFile"])) as f:
            paths = [s["path"] for s in json.load(f).get("sources", [])]
        targets[t["name"]] = sorted(
            "<build>/" + os.path.relpath(p, build) if os.path.isabs(p) and p.startswith(build + os.sep) else p
            for p in paths)
    return targets


class MovedCheckout(unittest.TestCase):
    def test_same_targets_and_sources_under_named_folders(self):
        with tempfile.TemporaryDirectory() as scratch:
            moved = os.path.join(scratch, PLACE)
            copy_checkout(SOURCE, moved)
            builds = {}
            for name, source in (("here", SOURCE), ("moved", moved)):
                build = os.path.join(scratch, "build-" + name)
                configure(source, build)
                builds[name] = (target_sources(build), generated(build))
        (here, here_files), (there, there_files) = builds["here"], builds["moved"]
        self.assertGreater(len(here.get("tessarin_core", [])), 100)
        self.assertEqual(sorted(here), sorted(there))
        for name in sorted(here):
            with self.subTest(target=name):
                self.assertEqual(here[name], there[name])
        for path in GENERATED:
            with self.subTest(generated=path):
                self.assertEqual(here_files[path], there_files[path])


if __name__ == "__main__":
    CMAKE, NINJA, SOURCE = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3])
    OPTIONS = sys.argv[4:]
    unittest.main(argv=sys.argv[:1])
