#!/usr/bin/env python3
"""Takes the README's screenshot of the browser page: the built site served on 127.0.0.1, opened
in headless chromium, a picture chosen in its file input, the page captured as a PNG.

    tools/web-screenshot.py [--site build/web/site] [--picture PATH] [--preset 72x14|72x28|none]
                            [--size WxH] [--phone] [OUT.png]

The default picture is the demo picture of the quick start, as a picture message; the default
output is docs/web-page.png.
"""

import argparse
import os
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, "tests", "web"))
from browser import Chromium, SiteServer  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output", nargs="?", default=os.path.join(root, "docs", "web-page.png"))
    parser.add_argument("--site", default=os.path.join(root, "build", "web", "site"))
    parser.add_argument("--picture", default=os.path.join(root, "host", "cli", "examples", "harbour.png"))
    parser.add_argument("--preset", default="72x28", help="the page's size preset: 72x14 or 72x28")
    parser.add_argument("--size", default="1100x900", help="the window, WxH")
    parser.add_argument("--phone", action="store_true", help="lay the page out as a phone of --size shows it")
    args = parser.parse_args()
    width, height = (int(v) for v in args.size.split("x"))

    server = SiteServer(args.site)
    browser = Chromium(window=(width, height))
    try:
        browser.open_page(server.url)
        if args.phone:
            browser.emulate_phone(width, height)
        browser.evaluate("LorqWeb.ready.then(() => true)")
        browser.evaluate("document.querySelector('input[name=size][value=\"%s\"]').click()" % args.preset)
        before = int(browser.evaluate("Number(document.body.dataset.conversions || 0)"))
        browser.set_file("#file", args.picture)
        browser.evaluate("""new Promise((done) => { const check = () => {
              const body = document.body.dataset;
              if (Number(body.conversions || 0) > %d && body.state !== 'converting') done(true);
              else setTimeout(check, 10); }; check(); })""" % before)
        browser.screenshot(args.output)
        errors = browser.console_errors()
    finally:
        browser.close()
        server.close()
    if errors:
        sys.exit("web-screenshot: the page reported errors:\n  " + "\n  ".join(errors))
    print(args.output)


if __name__ == "__main__":
    main()
