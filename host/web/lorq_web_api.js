// LorqWeb: the filter and the lorq command's picture steps, compiled to WebAssembly, for pages and
// tests. Appended to the module's loader in lorq-web.js, it defines globalThis.LorqWeb:
//
//   LorqWeb.ready                      a promise, settled once the program is loaded
//   LorqWeb.convert(bytes, options)    a promise of the OTB or WBMP file, a Uint8Array
//   LorqWeb.info(bytes)                {format: "otb" | "wbmp", width, height} of such a file
//   LorqWeb.open(bytes, options)       for a page: keeps the file as the source; a promise of
//                                      {format: "picture" | "otb" | "wbmp", width, height, image}
//   LorqWeb.render(options)            converts the kept source again: a promise of {bytes,
//                                      preview (ImageData of the file as the filter reads it),
//                                      automatic ("drawing" | "photo" | null: dither auto's choice)}
//
// bytes: a Uint8Array, an ArrayBuffer or a Blob (a File's name tells its format). Options have the
// names and meanings of `lorq convert`'s:
//   to          "otb" | "wbmp" (required)
//   fit         "WxH": scaled down to fit within, proportions kept
//   canvas      "WxH": exactly that size, the picture fitted inside and centred
//   crop        true: with canvas, the picture covers it and the overflow is cut
//   background  "white" (the default) | "black" | "#rrggbb": behind transparent parts and on a canvas
//   dither      "auto" (the default) | "fs" | "atkinson" | "ordered" | "none" ("on", "off": fs, none)
//   threshold   "50%" or 50: no dithering, darker than that share of white is black
//   normalize   true: the levels stretched to the full range first
//   invert      true: black and white swapped
//   from        "otb" | "wbmp" | "png" | "jpeg" | "gif": the input's format, else told by the bytes
//               or the file's name
// The same picture and options give the same bytes as the command.
//
// Pictures are decoded by the browser (EXIF orientation applied, colours as the browser reads
// them), read back as RGBA from a WebGL canvas (else a 2D one) and handed to the program; OTB and
// WBMP files are read by the filter itself.
// Failures reject with a LorqWeb.Failure, whose message says what went wrong in a user's words.
(function () {
  "use strict";

  const RCOK = 0x52434f4b;
  const pictureFormats = ["png", "jpeg", "jpg", "gif"];
  const oneBitNames = {otb: "otb", gsm: "otb", wbmp: "wbmp", wbm: "wbmp"};

  class Failure extends Error {
    constructor(message, code) {
      super(message);
      this.name = "LorqWeb.Failure";
      this.code = code || "";
    }
  }

  let program = null;
  const formatIds = {};

  function lastMessage() {
    return program.UTF8ToString(program._lorq_web_message());
  }

  function fourLetters(code) {
    return String.fromCharCode((code >>> 24) & 255, (code >>> 16) & 255, (code >>> 8) & 255, code & 255);
  }

  // Throws the program's own words for a failure code.
  function check(code) {
    if (code >>> 0 !== RCOK) throw new Failure(lastMessage(), fourLetters(code >>> 0));
  }

  function withCString(text, use) {
    const size = program.lengthBytesUTF8(text) + 1;
    const place = program._malloc(size);
    try {
      program.stringToUTF8(text, place, size);
      return use(place);
    } finally {
      program._free(place);
    }
  }

  const ready = createLorqWebModule().then((loaded) => {
    program = loaded;
    check(program._lorq_web_start());
    for (const name of ["otb", "wbmp"]) {
      formatIds[name] = withCString(name, (place) => program._lorq_web_format(place));
      if (!formatIds[name]) throw new Failure("the filter did not register " + name.toUpperCase());
    }
    return api;
  });

  // One conversion at a time: the program keeps one source between the steps of a conversion.
  let queue = Promise.resolve();
  function serialised(work) {
    const run = queue.then(() => ready).then(work);
    queue = run.catch(() => {});
    return run;
  }

  async function bytesOf(input) {
    if (input instanceof Uint8Array) return input;
    if (input instanceof ArrayBuffer) return new Uint8Array(input);
    if (ArrayBuffer.isView(input)) return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
    if (typeof Blob !== "undefined" && input instanceof Blob) return new Uint8Array(await input.arrayBuffer());
    throw new Failure("give the file as a Uint8Array, an ArrayBuffer or a Blob");
  }

  function extensionOf(name) {
    const dot = name.lastIndexOf(".");
    return dot < 0 ? "" : name.slice(dot + 1).toLowerCase();
  }

  // What a file holds: "picture" for what the browser decodes, else "otb" or "wbmp".
  function kindOf(bytes, from, name) {
    if (from !== undefined) {
      const wanted = String(from).toLowerCase();
      if (pictureFormats.includes(wanted)) return "picture";
      if (oneBitNames[wanted]) return oneBitNames[wanted];
      throw new Failure("from takes otb, wbmp, png, jpeg or gif, not '" + from + "'");
    }
    if (name && oneBitNames[extensionOf(name)]) return oneBitNames[extensionOf(name)];
    if (looksLikePicture(bytes)) return "picture";
    return oneBitFormatOf(bytes) || "picture";
  }

  // PNG, JPEG, GIF, WebP and BMP by their first bytes.
  function looksLikePicture(b) {
    const starts = (...sig) => sig.every((v, i) => b[i] === v);
    return starts(0x89, 0x50, 0x4e, 0x47) || starts(0xff, 0xd8, 0xff) || starts(0x47, 0x49, 0x46, 0x38) ||
           (starts(0x52, 0x49, 0x46, 0x46) && b[8] === 0x57 && b[9] === 0x45) || starts(0x42, 0x4d);
  }

  function outOfMemory() {
    return new Failure("there is not enough memory for this picture", "OMEM");
  }

  function copyIn(bytes) {
    const place = program._lorq_web_input(bytes.length);
    if (!place) throw outOfMemory();
    program.HEAPU8.set(bytes, place);
  }

  // The one-bit format the filter reads these bytes as, or null. Neither has a signature, but a
  // WBMP file is never a well-formed OTB one (its second byte, 0, would be an OTB width of 0), so
  // OTB is tried first.
  function oneBitFormatOf(bytes) {
    if (bytes.length === 0) return null;
    copyIn(bytes);
    for (const name of ["otb", "wbmp"]) {
      if (program._lorq_web_info(formatIds[name]) >>> 0 === RCOK && program._lorq_web_load(formatIds[name]) >>> 0 === RCOK) {
        return name;
      }
    }
    return null;
  }

  // The picture's RGBA exactly as decoded, through a WebGL 2 texture: a 2D canvas keeps its pixels
  // premultiplied by alpha, which loses a level of the colour of partly transparent pixels, and a
  // level can change the result on a background other than white or black. One context serves
  // every picture; null when there is none, or the picture is larger than its textures.
  let exactReader = null;
  function readExactly(bitmap) {
    if (typeof OffscreenCanvas === "undefined") return null;
    if (!exactReader || exactReader.isContextLost()) {
      exactReader = new OffscreenCanvas(1, 1).getContext("webgl2", {premultipliedAlpha: false, antialias: false});
      if (!exactReader) return null;
    }
    const gl = exactReader;
    const limit = gl.getParameter(gl.MAX_TEXTURE_SIZE);
    if (bitmap.width > limit || bitmap.height > limit) return null;
    const texture = gl.createTexture(), framebuffer = gl.createFramebuffer();
    try {
      gl.bindTexture(gl.TEXTURE_2D, texture);
      gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
      gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, gl.RGBA, gl.UNSIGNED_BYTE, bitmap);
      gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
      gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
      if (gl.checkFramebufferStatus(gl.FRAMEBUFFER) !== gl.FRAMEBUFFER_COMPLETE) return null;
      const pixels = new Uint8ClampedArray(bitmap.width * bitmap.height * 4);
      gl.readPixels(0, 0, bitmap.width, bitmap.height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);  // row 0 first
      return gl.getError() === gl.NO_ERROR ? new ImageData(pixels, bitmap.width, bitmap.height) : null;
    } finally {
      gl.bindFramebuffer(gl.FRAMEBUFFER, null);
      gl.deleteFramebuffer(framebuffer);
      gl.deleteTexture(texture);
    }
  }

  function readThroughCanvas(bitmap) {
    const canvas = typeof OffscreenCanvas !== "undefined" ? new OffscreenCanvas(bitmap.width, bitmap.height)
                                                          : Object.assign(document.createElement("canvas"),
                                                                          {width: bitmap.width, height: bitmap.height});
    const context = canvas.getContext("2d", {willReadFrequently: true});
    context.drawImage(bitmap, 0, 0);
    return context.getImageData(0, 0, bitmap.width, bitmap.height);
  }

  async function decodeWithBrowser(bytes) {
    let bitmap;
    try {
      bitmap = await createImageBitmap(new Blob([bytes]), {imageOrientation: "from-image", premultiplyAlpha: "none"});
    } catch (error) {
      throw new Failure("this file is not a picture the browser can read, nor an OTB or WBMP file", "BADI");
    }
    try {
      return readExactly(bitmap) || readThroughCanvas(bitmap);
    } finally {
      bitmap.close();
    }
  }

  // Makes the file the program's source; answers what it is and its size.
  async function loadSource(input, options) {
    const bytes = await bytesOf(input);
    const name = options.name || (typeof File !== "undefined" && input instanceof File ? input.name : "");
    if (bytes.length === 0) throw new Failure("the file is empty", "BADI");
    const kind = kindOf(bytes, options.from, name);
    if (kind === "picture") {
      const image = await decodeWithBrowser(bytes);
      const place = program._lorq_web_source(image.width, image.height);
      if (!place) throw outOfMemory();
      program.HEAPU8.set(image.data, place);
      return {format: "picture", width: image.width, height: image.height, image};
    }
    copyIn(bytes);
    check(program._lorq_web_info(formatIds[kind]));
    check(program._lorq_web_load(formatIds[kind]));
    const width = program._lorq_web_source_width(), height = program._lorq_web_source_height();
    return {format: kind, width, height, image: imageAt(program._lorq_web_source_pixels(), width, height)};
  }

  // A copy of width x height RGBA pixels of the program's memory.
  function imageAt(start, width, height) {
    const pixels = new Uint8ClampedArray(program.HEAPU8.slice(start, start + width * height * 4).buffer);
    return new ImageData(pixels, width, height);
  }

  const ditherMethods = {auto: 0, fs: 1, on: 1, atkinson: 2, ordered: 3, none: 4, off: 4};
  const geometries = {asIs: 0, fit: 1, canvas: 2};

  // "72x14" (or "72X14"): whole numbers from 1 to 65535, as the command takes them.
  function sizeOf(option, value) {
    const match = /^(\d+)[xX](\d+)$/.exec(String(value));
    const width = match ? Number(match[1]) : 0, height = match ? Number(match[2]) : 0;
    if (!match || width < 1 || height < 1 || width > 65535 || height > 65535) {
      throw new Failure(option + " takes a size such as 72x14 or 72x28, not '" + value + "'", "BADA");
    }
    return {width, height};
  }

  // "50%", "50" or 50: a whole percentage of white from 0 to 100.
  function percentOf(value) {
    const match = /^(\d+)%?$/.exec(String(value));
    if (!match || Number(match[1]) > 100) {
      throw new Failure("threshold takes a percentage from 0% to 100%, such as 50%, not '" + value + "'", "BADA");
    }
    return Number(match[1]);
  }

  // "white", "black", "#rrggbb" or "#rgb", read by the same code as the command's --background.
  function colourOf(value) {
    const packed = withCString(String(value), (place) => program._lorq_web_colour(place));
    if (packed < 0) throw new Failure("background takes white, black or #rrggbb, not '" + value + "'", "BADA");
    return packed;
  }

  // The options of one conversion, checked as the command checks its own.
  function settingsOf(options) {
    const to = String(options.to || "").toLowerCase();
    if (!oneBitNames[to]) throw new Failure("to takes otb or wbmp, not '" + (options.to || "") + "'", "BADA");
    const dither = options.dither === undefined ? "auto" : String(options.dither);
    if (!(dither in ditherMethods)) {
      throw new Failure("dither takes auto, fs, atkinson, ordered or none, not '" + dither + "'", "BADA");
    }
    const fit = options.fit !== undefined && options.fit !== null && options.fit !== false;
    const canvas = options.canvas !== undefined && options.canvas !== null && options.canvas !== false;
    if (fit && canvas) throw new Failure("fit and canvas exclude each other: give one", "BADA");
    if (options.crop && !canvas) throw new Failure("crop needs canvas", "BADA");
    const box = fit ? sizeOf("fit", options.fit) : canvas ? sizeOf("canvas", options.canvas) : {width: 0, height: 0};
    const threshold = options.threshold === undefined || options.threshold === null ? -1 : percentOf(options.threshold);
    if (threshold >= 0 && dither !== "auto" && ditherMethods[dither] !== ditherMethods.none) {
      throw new Failure("threshold is a reduction without dithering: it excludes dither fs, atkinson and ordered", "BADA");
    }
    return {
      format: formatIds[oneBitNames[to]],
      geometry: fit ? geometries.fit : canvas ? geometries.canvas : geometries.asIs,
      box,
      crop: options.crop ? 1 : 0,
      background: options.background === undefined ? 0xffffff : colourOf(options.background),
      method: ditherMethods[dither],
      threshold,
      normalize: options.normalize ? 1 : 0,
      invert: options.invert ? 1 : 0,
    };
  }

  // Converts the program's source; answers the file, its preview as the filter reads it back, and
  // what dither auto took the picture for.
  function render(options) {
    const settings = settingsOf(options);
    check(program._lorq_web_convert(settings.format, settings.geometry, settings.box.width, settings.box.height,
                                    settings.crop, settings.background, settings.method, settings.threshold,
                                    settings.normalize, settings.invert));
    const bytes = program.HEAPU8.slice(program._lorq_web_output(), program._lorq_web_output() + program._lorq_web_output_size());
    const preview = imageAt(program._lorq_web_preview(), program._lorq_web_preview_width(),
                            program._lorq_web_preview_height());
    // What dither auto decided, when it decided: "drawing" or "photo".
    const decided = settings.method === ditherMethods.auto && settings.threshold < 0;
    const automatic = decided ? (program._lorq_web_drawing() ? "drawing" : "photo") : null;
    return {bytes, preview, automatic};
  }

  const api = {
    ready,
    Failure,
    convert(bytes, options = {}) {
      return serialised(async () => {
        settingsOf(options);  // a wrong option fails before any decoding
        await loadSource(bytes, options);
        return render(options).bytes;
      });
    },
    info(bytes) {
      return serialised(async () => {
        const data = await bytesOf(bytes);
        const name = typeof File !== "undefined" && bytes instanceof File ? bytes.name : "";
        const format = oneBitNames[extensionOf(name)] || oneBitFormatOf(data);
        if (!format) throw new Failure("this is neither an OTB nor a WBMP file", "BADI");
        copyIn(data);
        check(program._lorq_web_info(formatIds[format]));
        return {format, width: program._lorq_web_info_width(), height: program._lorq_web_info_height()};
      });
    },
    // For the page: keep a file as the source, then convert it again and again as controls move.
    open(bytes, options = {}) {
      return serialised(() => loadSource(bytes, options));
    },
    render(options) {
      return serialised(() => render(options));
    },
  };

  globalThis.LorqWeb = api;
})();
