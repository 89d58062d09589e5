#!/usr/bin/env python3
"""The browser page in a real browser.

Serves the built site on 127.0.0.1, opens it in headless chromium and converts the pictures of
pictures/ through LorqWeb.convert and through the page's own controls; every file must be byte
for byte the one `lorq convert` writes from the same picture with the same options, and the
pixels the page decodes those the command decodes, but for the few known differences of
KNOWN_DIFFERENCES, which must stay within a level.

    web_test.py --site build/web/site --lorq build/dev/lorq [--chromium PATH]
"""

import argparse
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import BrowserError, Chromium, SiteServer, js_bytes  # noqa: E402

PICTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pictures")
SITE_FILES = {"index.html", "lorq-web.js", "lorq-web.wasm"}
SIZE_LIMIT = 1 << 20  # the page's JavaScript and WebAssembly together

# Each picture with options as LorqWeb takes them; every case is converted to OTB and to WBMP.
CASES = [
    ("logo.gif", {}),
    ("logo.gif", {"fit": "72x14"}),
    ("logo.gif", {"canvas": "72x28", "invert": True}),
    ("logo.gif", {"canvas": "72x28", "crop": True, "background": "black", "dither": "off"}),
    ("photo.jpg", {}),
    ("photo.jpg", {"canvas": "72x28"}),
    ("photo.jpg", {"canvas": "72x28", "crop": True, "dither": "atkinson"}),
    ("photo.jpg", {"fit": "72x28", "dither": "fs"}),
    ("photo.jpg", {"canvas": "72x14", "threshold": "40%"}),
    ("photo.jpg", {"canvas": "72x28", "dither": "ordered", "normalize": True}),
    ("photo.jpg", {"fit": "60x45"}),
    ("transparent.png", {"canvas": "72x28", "background": "black"}),
    ("transparent.png", {"fit": "72x14", "invert": True}),
    ("transparent.png", {"canvas": "72x28", "background": "#336699", "dither": "fs"}),
    # Every level of alpha over coloured backgrounds: a pixel read back premultiplied by alpha
    # would be a level off here and there, which a threshold or a diffusion shows.
    ("alpha-ramp.png", {"background": "#336699", "threshold": "50%"}),
    ("alpha-ramp.png", {"background": "#808080", "dither": "fs"}),
    # Pictures whose colours or way up need more than the samples as stored, read alike: a gAMA of
    # 1/2.2 (sRGB's own), 16 bits (their high byte), Adobe's inverted CMYK (multiplied out and
    # rounded down), EXIF orientations 6 and 3 (turned upright).
    ("gamma-0.45.png", {}),
    ("gamma-0.45.png", {"threshold": "50%"}),
    ("sixteen-bit.png", {}),
    ("sixteen-bit.png", {"background": "#336699", "threshold": "50%"}),
    ("cmyk.jpg", {}),
    ("cmyk.jpg", {"canvas": "72x28", "threshold": "50%"}),
    ("orientation-6.jpg", {}),
    ("orientation-6.jpg", {"canvas": "72x28", "threshold": "45%"}),
    ("orientation-3.jpg", {"fit": "72x28"}),
    ("orientation-3.jpg", {"threshold": "50%"}),
]

# Where the browser's decoder and the command's are known to differ, by a level in a few samples:
# both convert to sRGB what a gAMA and a cHRM or an ICC profile say, but each with its own
# approximations (chromium with its own colour library, the command with lcms2). In linear light
# (gAMA 1.0) the stored levels 110 and 120, whose exact sRGB levels are 175.49 and 182.49, come
# out 176 and 183 in the browser and 175 and 182 in the command. With sRGB's primaries in a cHRM
# the browser's conversion is not quite the identity: a dark red beside a strong green comes out
# a level darker there. A JPEG with a wide-gamut profile has a tenth of its green samples a level
# apart. (A JPEG of half a megapixel or more that the command decodes smaller, by libjpeg's block
# scaling, where the browser decodes it whole, would differ as well; the pictures here are smaller.)
KNOWN_DIFFERENCES = [("gamma-1.0.png", {}), ("gamma-1.0.png", {"threshold": "50%"}),
                     ("gamma-0.45-chrm.png", {}), ("gamma-0.45-chrm.png", {"canvas": "72x28", "threshold": "50%"}),
                     ("profile.jpg", {}), ("profile.jpg", {"canvas": "72x28"}), ("profile.jpg", {"threshold": "50%"})]

# The page's controls (selector: value; a radio button or a box is set by True) and the options
# of the command that they stand for.
PAGE_CASES = [
    ("logo.gif", {"input[name=size][value='72x14']": True, "#placement": "fit", "#dither": "auto"},
     {"fit": "72x14"}),
    ("photo.jpg", {"input[name=size][value='72x28']": True, "#placement": "canvas", "#dither": "auto"},
     {"canvas": "72x28"}),
    ("photo.jpg", {"input[name=size][value='72x28']": True, "#placement": "crop", "#dither": "atkinson"},
     {"canvas": "72x28", "crop": True, "dither": "atkinson"}),
    ("photo.jpg", {"input[name=size][value=custom]": True, "#width": "96", "#height": "64", "#placement": "canvas",
                   "#use-threshold": True, "#threshold": "40", "#normalize": True},
     {"canvas": "96x64", "threshold": "40%", "normalize": True}),
    ("transparent.png", {"input[name=size][value='72x28']": True, "#placement": "canvas", "#dither": "fs",
                         "#background": "black", "#invert": True},
     {"canvas": "72x28", "background": "black", "dither": "fs", "invert": True}),
]
# What the page's controls are reset to before each case.
PAGE_DEFAULTS = {"#placement": "canvas", "#dither": "auto", "#use-threshold": False, "#threshold": "50",
                 "#normalize": False, "#invert": False, "#background": "white"}

settings = argparse.Namespace()
browser = None
server = None
scratch = None


def command_options(options):
    """The lorq convert arguments for LorqWeb options."""
    words = []
    for name, value in options.items():
        if value is True:
            words.append("--" + name)
        elif value not in (False, None):
            words += ["--" + name, str(value)]
    return words


def lorq_output(picture, options, output_format):
    """What `lorq convert` writes for the picture with these options."""
    output = os.path.join(scratch, "expected." + output_format)
    run = subprocess.run([settings.lorq, "convert"] + command_options(options) + [picture, output],
                         capture_output=True, text=True)
    if run.returncode != 0:
        raise AssertionError("lorq convert %s failed: %s" % (" ".join(command_options(options)), run.stderr))
    with open(output, "rb") as file:
        data = file.read()
    os.remove(output)
    return data


def page_bytes(expression):
    """The bytes of a Uint8Array the expression's promise gives, through base64."""
    encoded = browser.evaluate("(%s).then((b) => { let s = ''; for (const v of b) s += String.fromCharCode(v);"
                               " return btoa(s); })" % expression)
    return base64.b64decode(encoded)


def page_pixels(data):
    """The width, height and RGBA bytes the page hands the program for a picture file."""
    width, height, encoded = browser.evaluate(
        "LorqWeb.open(%s, {}).then((s) => { let t = ''; for (const v of s.image.data) t += String.fromCharCode(v);"
        " return [s.width, s.height, btoa(t)]; })" % js_bytes(data))
    return width, height, base64.b64decode(encoded)


def command_pixels(picture):
    """The width, height and RGBA bytes of the command's reading of a picture: its PNG output
    without options keeps them, and a plain 8-bit PNG is read by the browser exactly."""
    output = os.path.join(scratch, "decoded.png")
    run = subprocess.run([settings.lorq, "convert", picture, output], capture_output=True, text=True)
    if run.returncode != 0:
        raise AssertionError("lorq convert %s failed: %s" % (picture, run.stderr))
    decoded = page_pixels(read(output))
    os.remove(output)
    return decoded


def set_bits(data):
    return sum(bin(byte).count("1") for byte in data)


def differing_pixels(first, second):
    """How many pixels two OTB or WBMP files of the same size and form set differently."""
    return sum(bin(a ^ b).count("1") for a, b in zip(first, second))


def api_convert(data, options, name=None):
    with_name = dict(options, **({"name": name} if name else {}))
    return page_bytes("LorqWeb.convert(%s, %s)" % (js_bytes(data), json.dumps(with_name)))


def picture_path(name):
    return os.path.join(PICTURES, name)


def read(path):
    with open(path, "rb") as file:
        return file.read()


def setUpModule():
    global browser, server, scratch
    scratch = tempfile.mkdtemp(prefix="lorq-web-test-")
    server = SiteServer(settings.site)
    browser = Chromium(settings.chromium)
    browser.open_page(server.url)
    browser.command("Network.enable")
    browser.evaluate("LorqWeb.ready.then(() => true)")


def tearDownModule():
    if browser:
        browser.close()
    if server:
        server.close()
    shutil.rmtree(scratch, ignore_errors=True)


class Site(unittest.TestCase):
    def test_holds_the_page_and_the_program_within_the_size_limit(self):
        self.assertEqual(set(os.listdir(settings.site)), SITE_FILES)
        size = sum(os.path.getsize(os.path.join(settings.site, name)) for name in ("lorq-web.js", "lorq-web.wasm"))
        self.assertLess(size, SIZE_LIMIT, "lorq-web.js and lorq-web.wasm take %d bytes" % size)

    def test_page_loads_only_from_its_own_server_without_errors(self):
        # A fresh load, watched from its first request on.
        start = len(browser.events)
        browser.command("Page.reload")
        browser.wait_for("Page.loadEventFired", start=start)
        browser.evaluate("LorqWeb.ready.then(() => true)")
        requests = [params["request"]["url"] for _, method, params in browser.events[start:]
                    if method == "Network.requestWillBeSent"]
        self.assertIn(server.url + "lorq-web.wasm", requests)
        for url in requests:
            self.assertTrue(url.startswith(server.url) or url.startswith(("data:", "blob:")), url)
        self.assertEqual(browser.console_errors(), [])
        self.assertEqual(browser.evaluate("document.getElementById('message').textContent"), "Ready: choose a picture.")


class Api(unittest.TestCase):
    def test_convert_gives_the_commands_bytes(self):
        for picture, options in CASES:
            for output_format in ("otb", "wbmp"):
                with self.subTest(picture=picture, options=options, to=output_format):
                    expected = lorq_output(picture_path(picture), options, output_format)
                    got = api_convert(read(picture_path(picture)), dict(options, to=output_format))
                    self.assertEqual(got, expected)

    def test_the_page_reads_the_pixels_the_command_reads(self):
        # The decoded RGBA itself, before any step of the conversion.
        for picture in sorted({name for name, _ in CASES}):
            with self.subTest(picture=picture):
                got = page_pixels(read(picture_path(picture)))
                expected = command_pixels(picture_path(picture))
                self.assertEqual(got[:2], expected[:2])
                self.assertTrue(got[2] == expected[2], "%d of %d samples differ" % (
                    sum(a != b for a, b in zip(got[2], expected[2])), len(got[2])))

    def test_known_differences_stay_within_a_level(self):
        for picture in sorted({name for name, _ in KNOWN_DIFFERENCES}):
            with self.subTest(picture=picture, read=True):
                width, height, got = page_pixels(read(picture_path(picture)))
                expected = command_pixels(picture_path(picture))
                self.assertEqual((width, height), expected[:2])
                off = [abs(a - b) for a, b in zip(got, expected[2]) if a != b]
                self.assertLessEqual(max(off, default=0), 1, "samples more than a level apart")
                self.assertLessEqual(len(off), len(got) // 20, "more than 5 % of the samples differ")
                self.assertEqual(got[3::4], expected[2][3::4], "alpha")
        for picture, options in KNOWN_DIFFERENCES:
            for output_format in ("otb", "wbmp"):
                with self.subTest(picture=picture, options=options, to=output_format):
                    expected = lorq_output(picture_path(picture), options, output_format)
                    got = api_convert(read(picture_path(picture)), dict(options, to=output_format))
                    # A valid file of the same size and tone: a level apart tips a pixel over a
                    # threshold now and then, but error diffusion carries it on and changes the
                    # pattern after it (599 of 6912 pixels for profile.jpg), not the share of black.
                    page_file = os.path.join(scratch, "page." + output_format)
                    with open(page_file, "wb") as file:
                        file.write(got)
                    run = subprocess.run([settings.lorq, "info", "--json", page_file], capture_output=True, text=True)
                    self.assertEqual(run.returncode, 0, run.stderr)
                    self.assertEqual(len(got), len(expected))
                    facts = json.loads(run.stdout)
                    one_percent = facts["width"] * facts["height"] // 100
                    self.assertLessEqual(abs(set_bits(got) - set_bits(expected)), one_percent, "the share of black")
                    if "threshold" in options:
                        self.assertLessEqual(differing_pixels(got, expected), one_percent)

    def test_the_browser_has_webgl_2(self):
        # Without it the page reads pictures through a 2D canvas, and the alpha-ramp cases of
        # test_convert_gives_the_commands_bytes come out a level off: this says why.
        self.assertTrue(browser.evaluate("!!new OffscreenCanvas(1, 1).getContext('webgl2')"),
                        "this chromium gives no WebGL 2 context (headless without a software renderer?)")

    def test_without_webgl_a_2d_canvas_reads_the_picture(self):
        # Where there is no WebGL the pixels come from a 2D canvas: exact for opaque pixels and
        # for partly transparent ones over white or black.
        browser.evaluate("""(() => { window.realGetContext = OffscreenCanvas.prototype.getContext;
            OffscreenCanvas.prototype.getContext = function (kind, ...rest) {
              return kind === 'webgl2' ? null : window.realGetContext.call(this, kind, ...rest); };
            return true; })()""")
        try:
            for picture, options in (("photo.jpg", {"canvas": "72x28"}), ("transparent.png", {"background": "black"})):
                with self.subTest(picture=picture):
                    self.assertEqual(api_convert(read(picture_path(picture)), dict(options, to="otb")),
                                     lorq_output(picture_path(picture), options, "otb"))
        finally:
            browser.evaluate("OffscreenCanvas.prototype.getContext = window.realGetContext; true")

    def test_one_bit_files_are_read_by_the_filter(self):
        # The command's own OTB and WBMP files, converted to the other format and given without a
        # name, so that the format is told by the bytes.
        for source_format, target_format in (("otb", "wbmp"), ("wbmp", "otb")):
            with self.subTest(source=source_format):
                one_bit = os.path.join(scratch, "logo." + source_format)
                with open(one_bit, "wb") as file:
                    file.write(lorq_output(picture_path("logo.gif"), {}, source_format))
                for options in ({}, {"invert": True}):
                    expected = lorq_output(one_bit, options, target_format)
                    self.assertEqual(api_convert(read(one_bit), dict(options, to=target_format)), expected)
                facts = browser.evaluate("LorqWeb.info(%s)" % js_bytes(read(one_bit)))
                self.assertEqual(facts, {"format": source_format, "width": 144, "height": 28})

    def test_failures_reject_with_the_reason(self):
        junk = js_bytes(b"this is no picture at all")
        for expression, words in (
                ("LorqWeb.convert(%s, {to: 'otb'})" % junk, "not a picture the browser can read"),
                ("LorqWeb.convert(%s, {to: 'png'})" % junk, "to takes otb or wbmp"),
                ("LorqWeb.convert(%s, {to: 'otb', dither: 'sometimes'})" % junk, "dither takes"),
                ("LorqWeb.convert(new Uint8Array(0), {to: 'otb'})", "empty"),
                ("LorqWeb.info(%s)" % junk, "neither an OTB nor a WBMP file")):
            with self.subTest(expression=expression[:60]):
                message = browser.evaluate("(%s).then(() => 'no failure', (f) => f.message)" % expression)
                self.assertIn(words, message)


class Page(unittest.TestCase):
    """The page as a person uses it: a file chosen in its file input, its controls, its buttons."""

    def setUp(self):
        # Each test on a fresh load of the page (which also allows it ten more downloads).
        browser.navigate(server.url)
        browser.evaluate("LorqWeb.ready.then(() => true)")

    def set_control(self, selector, value):
        """Sets a control as a person would (checked for a box or a radio button, else its value)."""
        browser.evaluate("""(() => { const e = document.querySelector(%s), value = %s;
            if (!e) throw new Error('no control ' + %s);
            if (e.type === 'checkbox' || e.type === 'radio') e.checked = value; else e.value = value;
            e.dispatchEvent(new Event('change', {bubbles: true})); return true; })()"""
                         % (json.dumps(selector), json.dumps(value), json.dumps(selector)))

    def conversions(self):
        return int(browser.evaluate("Number(document.body.dataset.conversions || 0)"))

    def wait_for_conversion(self, after):
        """Waits until a conversion after the given count has ended; answers the page's message."""
        browser.evaluate("""new Promise((done) => { const check = () => {
              const body = document.body.dataset;
              if (Number(body.conversions || 0) > %d && body.state !== 'converting') done(true);
              else setTimeout(check, 10); }; check(); })""" % after)
        return browser.evaluate("document.getElementById('message').textContent")

    def settle(self):
        """Waits until no conversion is running or waiting (one starts as soon as a control changes)."""
        browser.evaluate("""new Promise((done) => { const check = () => {
              if (document.body.dataset.state !== 'converting') done(true); else setTimeout(check, 10); };
              check(); })""")

    def choose(self, path):
        self.settle()
        before = self.conversions()
        browser.set_file("#file", path)
        return self.wait_for_conversion(before)

    def downloads(self):
        return {fmt: browser.download("document.getElementById('save-%s').click()" % fmt) for fmt in ("otb", "wbmp")}

    def test_controls_give_the_commands_bytes(self):
        for picture, controls, options in PAGE_CASES:
            with self.subTest(picture=picture, options=options):
                self.setUp()  # a fresh load for each case's downloads
                for selector, value in dict(PAGE_DEFAULTS, **controls).items():
                    self.set_control(selector, value)
                self.assertEqual(self.choose(picture_path(picture)), "")
                # What dither auto decided is said beside the method (and only for auto).
                decision = browser.evaluate("document.getElementById('decision').textContent")
                automatic = "dither" not in options and "threshold" not in options
                self.assertEqual(decision.split(":")[0],
                                 ("Read as a drawing" if picture == "logo.gif" else "Read as a photo") if automatic else "")
                size = (options.get("canvas") or options.get("fit"))
                for fmt, (name, data) in self.downloads().items():
                    if "canvas" in options:
                        self.assertEqual(name, "%s-%s.%s" % (picture.split(".")[0], size, fmt))
                    self.assertEqual(data, lorq_output(picture_path(picture), options, fmt), fmt)

    def test_keyboard_reaches_the_controls(self):
        # Tab from the top of the page lands on the file input first.
        browser.evaluate("document.activeElement.blur(); window.scrollTo(0, 0); true")
        browser.press("Tab", key_code=9)
        self.assertEqual(browser.evaluate("document.activeElement.id"), "file")
        # Space on a focused box inverts the picture.
        for selector, value in dict(PAGE_DEFAULTS, **{"input[name=size][value=none]": True}).items():
            self.set_control(selector, value)
        self.choose(picture_path("logo.gif"))
        before = self.conversions()
        browser.evaluate("document.getElementById('invert').focus()")
        browser.press(" ", code="Space", key_code=32, text=" ")
        self.wait_for_conversion(before)
        self.assertTrue(browser.evaluate("document.getElementById('invert').checked"))
        for fmt, (name, data) in self.downloads().items():
            self.assertEqual(name, "logo-144x28." + fmt)
            self.assertEqual(data, lorq_output(picture_path("logo.gif"), {"invert": True}, fmt))

    def test_dropped_one_bit_file_is_shown_as_it_is(self):
        # The command's OTB of the logo, dropped on the page: shown at its own size as OTB, and
        # downloaded again as the same OTB and as the command's WBMP of it.
        one_bit = os.path.join(scratch, "dropped.otb")
        with open(one_bit, "wb") as file:
            file.write(lorq_output(picture_path("logo.gif"), {}, "otb"))
        for selector, value in PAGE_DEFAULTS.items():
            self.set_control(selector, value)
        self.settle()
        before = self.conversions()
        browser.drop_file("#drop", one_bit)
        self.wait_for_conversion(before)
        self.assertEqual(browser.evaluate("document.getElementById('source-caption').textContent"),
                         "dropped.otb: OTB, 144 × 28")
        self.assertTrue(browser.evaluate("document.querySelector('input[name=format][value=otb]').checked"))
        downloads = self.downloads()
        self.assertEqual(downloads["otb"], ("dropped-144x28.otb", read(one_bit)))
        self.assertEqual(downloads["wbmp"], ("dropped-144x28.wbmp", lorq_output(one_bit, {}, "wbmp")))

    def test_pasted_picture_is_taken(self):
        # A paste event carrying a picture file, as the clipboard gives one after a copy.
        for selector, value in dict(PAGE_DEFAULTS, **{"input[name=size][value=none]": True}).items():
            self.set_control(selector, value)
        self.settle()
        before = self.conversions()
        browser.evaluate("""(() => { const data = new DataTransfer();
            data.items.add(new File([%s], 'image.gif', {type: 'image/gif'}));
            window.dispatchEvent(new ClipboardEvent('paste', {clipboardData: data})); return true; })()"""
                         % js_bytes(read(picture_path("logo.gif"))))
        self.wait_for_conversion(before)
        self.assertEqual(browser.evaluate("document.getElementById('source-caption').textContent"),
                         "image.gif: picture, 144 × 28")
        self.assertEqual(self.downloads()["otb"], ("image-144x28.otb", lorq_output(picture_path("logo.gif"), {}, "otb")))

    def test_unreadable_file_is_told_in_words(self):
        broken = os.path.join(scratch, "broken.png")
        with open(broken, "wb") as file:
            file.write(b"\x89PNG\r\n\x1a\n but nothing after the signature")
        before = self.conversions()
        browser.set_file("#file", broken)
        browser.evaluate("""new Promise((done) => { const check = () => {
              if (document.getElementById('message').className === 'failure') done(true);
              else setTimeout(check, 10); }; check(); })""")
        message = browser.evaluate("document.getElementById('message').textContent")
        self.assertIn("Cannot read broken.png", message)
        self.assertTrue(browser.evaluate("document.getElementById('save-otb').disabled"))
        self.assertEqual(self.conversions(), before)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--site", required=True, help="the built site folder (build/web/site)")
    parser.add_argument("--lorq", required=True, help="the lorq command whose output is expected")
    parser.add_argument("--chromium", default=shutil.which("chromium") or "/usr/bin/chromium")
    args, rest = parser.parse_known_args()
    settings.__dict__.update(vars(args))
    if not os.access(args.lorq, os.X_OK):
        sys.exit("web_test: no lorq command at %s: build the dev preset first (cmake --build --preset dev)" % args.lorq)
    if not os.access(args.chromium, os.X_OK):
        sys.exit("web_test: no chromium at %s (apt-get install chromium)" % args.chromium)
    for name in SITE_FILES:
        if not os.path.isfile(os.path.join(args.site, name)):
            sys.exit("web_test: %s is not in %s: build the web preset first" % (name, args.site))
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
