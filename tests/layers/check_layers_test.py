#!/usr/bin/env python3
"""The layer check on small trees: what it lets through and what it names."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers.py")


def run_check(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as out:
                out.write(text)
        result = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
        return result.returncode, result.stdout


class CheckLayersTest(unittest.TestCase):
    def test_includes_and_libraries(self):
        cases = [
            # (name, files, fails, words the report must hold)
            ("down", {"world/A.cpp": '#include "terrain/T.h"\n', "terrain/T.h": ""}, False, []),
            ("own layer", {"world/A.cpp": '#include "world/B.h"\n', "world/B.h": ""}, False, []),
            ("up", {"terrain/T.cpp": '#include "app/Game.h"\n', "app/Game.h": ""}, True,
             ["terrain/T.cpp: app/Game.h", "terrain reaches up to app"]),
            ("up beside the file", {"core/C.cpp": '#include "../sound/S.h"\n', "sound/S.h": ""}, True,
             ["core/C.cpp: ../sound/S.h"]),
            ("longest folder wins", {"common/math/M.h": '#include "common/renderer/R.h"\n',
                                     "common/renderer/R.h": ""}, True, ["common/math reaches up to common/renderer"]),
            ("program on top", {"app/program/Main.cpp": '#include "frontend/F.h"\n', "frontend/F.h": ""}, False, []),
            ("system and unknown", {"core/C.cpp": '#include <vector>\n#include "nowhere/X.h"\n'}, False, []),
            ("library up", {"terrain/CMakeLists.txt": "quorrin_library(quorrin_terrain DEPS quorrin_core\n"
                                                       "  quorrin_app)\n"}, True,
             ["terrain/CMakeLists.txt: quorrin_app"]),
            ("library down", {"terrain/CMakeLists.txt": "quorrin_library(quorrin_terrain DEPS quorrin_core)\n"},
             False, []),
            ("library up in a comment", {"terrain/CMakeLists.txt": "# quorrin_library(quorrin_terrain DEPS quorrin_app)\n"
                                                                    "quorrin_library(quorrin_terrain)\n"}, False, []),
        ]
        self.check(cases)

    def test_test_programs(self):
        def tests(folder, text):
            return {"tests/" + folder + "/CMakeLists.txt": text}

        cases = [
            # (name, files, fails, words the report must hold)
            ("below", tests("world", "quorrin_test(world_tests LIBS quorrin_world quorrin_terrain quorrin_tools)\n"),
             False, []),
            ("above", tests("terrain", "quorrin_test(terrain_tests LIBS quorrin_terrain\n  quorrin_world quorrin_app)\n"),
             True, ["tests/terrain/CMakeLists.txt: quorrin_world", "tests/terrain reaches up to world",
                    "tests/terrain/CMakeLists.txt: quorrin_app"]),
            ("above, linked afterwards", tests("world", "quorrin_test(world_tests LIBS quorrin_world)\n"
                                                        "target_link_libraries(world_tests PRIVATE quorrin_server)\n"),
             True, ["tests/world/CMakeLists.txt: quorrin_server", "tests/world reaches up to server"]),
            ("the machinery's core below a platform folder",
             tests("gfx", "quorrin_test(gfx_tests LIBS quorrin_platform quorrin_core)\n"), False, []),
            ("above a platform folder", tests("gfx", "quorrin_test(gfx_tests LIBS quorrin_platform quorrin_math)\n"),
             True, ["tests/gfx reaches up to common/math"]),
            ("folder named by its layer's last part",
             tests("renderer", "quorrin_test(renderer_tests LIBS quorrin_renderer quorrin_models)\n"), True,
             ["tests/renderer reaches up to models"]),
            ("whole program on top", tests("game", "quorrin_test(game_tests LIBS quorrin_app quorrin_frontend)\n"),
             False, []),
            ("folder without a layer", tests("misc", "quorrin_test(misc_tests LIBS quorrin_core)\n"), True,
             ["tests/misc/CMakeLists.txt: quorrin_core", "tests/misc has no layer"]),
            ("folder linking nothing of ours", tests("misc", "add_test(NAME misc COMMAND true)\n"), False, []),
            ("above in a comment", tests("terrain", "# quorrin_test(terrain_tests LIBS quorrin_app)\n"
                                                    "quorrin_test(terrain_tests LIBS quorrin_terrain)\n"), False, []),
        ]
        self.check(cases)

    def test_benchmark_programs(self):
        def bench(folder, cmake, sources):
            files = {"bench/" + folder + "/CMakeLists.txt": cmake}
            files.update(sources)
            return files

        scene = {"tests/things/Scene.h": '#include "things/T.h"\n', "things/T.h": ""}
        cases = [
            # (name, files, fails, words the report must hold)
            ("links what it includes", bench("world", "quorrin_benchmark(world_bench LIBS quorrin_world quorrin_core)\n",
                                             {"bench/world/B.cpp": '#include "world/W.h"\n', "world/W.h": ""}),
             False, []),
            ("links above what it includes",
             bench("world", "quorrin_benchmark(world_bench LIBS quorrin_world\n  quorrin_app quorrin_ai)\n",
                   {"bench/world/B.cpp": '#include "world/W.h"\n', "world/W.h": ""}),
             True, ["bench/world/CMakeLists.txt: quorrin_app", "bench/world/CMakeLists.txt: quorrin_ai",
                    "bench/world uses nothing above world"]),
            ("reaches through a test's header",
             bench("terrain", "quorrin_benchmark(terrain_bench LIBS quorrin_terrain quorrin_things)\n",
                   dict(scene, **{"bench/terrain/B.cpp": '#include "tests/things/Scene.h"\n'})),
             False, []),
            ("above what a test's header reaches",
             bench("terrain", "quorrin_benchmark(terrain_bench LIBS quorrin_things)\n"
                              "target_link_libraries(terrain_bench PRIVATE quorrin_app)\n",
                   dict(scene, **{"bench/terrain/B.cpp": '#include "tests/things/Scene.h"\n'})),
             True, ["bench/terrain/CMakeLists.txt: quorrin_app", "bench/terrain uses nothing above things"]),
            ("a higher layer in any of its files",
             bench("world", "quorrin_benchmark(world_bench LIBS quorrin_world quorrin_app)\n",
                   {"bench/world/A.cpp": '#include "world/W.h"\n', "bench/world/B.cpp": '#include "app/G.h"\n',
                    "world/W.h": "", "app/G.h": ""}),
             False, []),
            ("includes nothing of ours", bench("gfx", "quorrin_benchmark(gfx_bench LIBS quorrin_platform)\n",
                                               {"bench/gfx/B.cpp": "#include <vector>\n"}),
             True, ["bench/gfx/CMakeLists.txt: quorrin_platform", "bench/gfx uses no layer"]),
            ("above in a comment",
             bench("world", "# quorrin_benchmark(world_bench LIBS quorrin_app)\n"
                            "quorrin_benchmark(world_bench LIBS quorrin_world)\n",
                   {"bench/world/B.cpp": '#include "world/W.h"\n', "world/W.h": ""}),
             False, []),
        ]
        self.check(cases)

    def check(self, cases):
        for name, files, fails, words in cases:
            with self.subTest(name):
                code, report = run_check(files)
                self.assertEqual(code != 0, fails, report)
                for word in words:
                    self.assertIn(word, report)


if __name__ == "__main__":
    unittest.main()
