#!/usr/bin/env python3
"""How long the browser page takes to redraw, control by control, on a phone photo.

Serves the built site on 127.0.0.1, opens it in headless chromium, decodes a 12-megapixel photo
once (made with ImageMagick unless --picture names one) and times LorqWeb.render for each
change a person makes with the page's controls, from the settings before it to those after it:
the median of --runs such changes.

    bench/web_redraw.py [--site build/web/site] [--picture PATH] [--runs N]
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, "tests", "web"))
from browser import Chromium, SiteServer, js_bytes  # noqa: E402

# Each step: what changes, and the options of the render after it. The first of a size, a
# placement or a background scales the photo; the others only finish the kept scaled picture.
BASE = {"to": "otb", "canvas": "72x28"}
STEPS = [
    ("picture message 72x28 (scales)", {}),
    ("threshold 40%", {"threshold": "40%"}),
    ("threshold 60%", {"threshold": "60%"}),
    ("dither atkinson", {"threshold": None, "dither": "atkinson"}),
    ("dither ordered", {"dither": "ordered"}),
    ("dither fs", {"dither": "fs"}),
    ("normalize", {"normalize": True}),
    ("invert", {"invert": True}),
    ("as WBMP", {"to": "wbmp"}),
    ("cropped (scales)", {"crop": True}),
    ("operator logo 72x14 (scales)", {"canvas": "72x14"}),
    ("fit 72x14 (scales)", {"canvas": None, "crop": None, "fit": "72x14"}),
    ("background black (scales)", {"background": "black"}),
]


def photo(folder):
    path = os.path.join(folder, "photo-12mp.jpg")
    subprocess.run(["convert-im6.q16", "-seed", "3", "-size", "1000x750", "plasma:#204080-#f0d090",
                    "-resize", "4000x3000!", "-blur", "0x2", "-quality", "88", path], check=True)
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--site", default=os.path.join(root, "build", "web", "site"))
    parser.add_argument("--picture")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="lorq-web-bench-") as folder:
        picture = args.picture or photo(folder)
        with open(picture, "rb") as file:
            data = file.read()
    server = SiteServer(args.site)
    browser = Chromium()
    try:
        browser.open_page(server.url)
        browser.evaluate("LorqWeb.ready.then(() => true)")
        browser.evaluate("window.picture = %s; true" % js_bytes(data))
        opened = browser.evaluate("""(async () => { const start = performance.now();
            const source = await LorqWeb.open(window.picture);
            return [performance.now() - start, source.width, source.height]; })()""")
        print("%-34s %8.1f ms  (%d x %d)" % ("open: decode and hand over", opened[0], opened[1], opened[2]))
        previous = {"to": "otb", "fit": "1x1"}
        options = dict(BASE)
        for name, change in STEPS:
            options = {k: v for k, v in dict(options, **change).items() if v is not None}
            # The change as a person makes it: from the previous step's settings to these.
            median = browser.evaluate("""(async () => { const times = [];
                for (let i = 0; i < %d; i++) {
                  await LorqWeb.render(%s);
                  const start = performance.now();
                  await LorqWeb.render(%s);
                  times.push(performance.now() - start);
                }
                return times.sort((a, b) => a - b)[times.length >> 1]; })()"""
                                      % (args.runs, json.dumps(previous), json.dumps(options)))
            print("%-34s %8.1f ms" % (name, median))
            previous = options
    finally:
        browser.close()
        server.close()


if __name__ == "__main__":
    main()
