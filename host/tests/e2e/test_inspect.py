"""Area and volume in the real program: a model big enough to be measured in the page's worker,
which the page loads from our own scheme under its content policy, gives its numbers in the stats
panel."""

import time

import harness
from model_files import binary_stl, box_triangles

ROWS = 'return [...document.querySelectorAll(".model-measures dd")].map((d) => d.textContent);'


class Inspect(harness.ViewerSuite):
    @classmethod
    def setUpClass(cls):
        cls.desktop = harness.Desktop("inspect").__enter__()
        try:
            # 18 000 closed unit boxes, 216 000 triangles: past the worker's threshold.
            triangles = []
            for i in range(18000):
                triangles += box_triangles(1, 1, 1, origin=(i % 150 * 2.0, i // 150 * 2.0, 0.0))
            cls.model = cls.desktop.file("boxes.stl", binary_stl(triangles))
            cls.viewer = harness.Viewer(cls.desktop, [cls.model])
            cls.viewer.wait_loaded()
        except BaseException:
            cls.tearDownClass()
            raise

    def test_area_and_volume_of_a_big_model_come_from_the_worker(self):
        start = time.time()
        rows = harness.wait_for(
            lambda: (lambda r: r if r and "Measuring…" not in r else None)(self.viewer.eval(ROWS)),
            120, "the area and volume")
        print(f"area and volume shown after {time.time() - start:.1f} s: {rows}")
        self.assertEqual(rows, ["108000.000", "18000.000"])


if __name__ == "__main__":
    harness.main()
