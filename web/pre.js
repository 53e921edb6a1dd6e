// Runs inside the game's module, before the game (emcc --pre-js), where the module's file
// system is at hand.
//
// The data folder (/data: the store prefs.json, analytics.jsonl) lives in the page's IndexedDB
// through emscripten's IDBFS. It is mounted and read in before main runs, so the game boots into
// the level the player reached; Module.throngStorage.flush copies it back out (web/
// BrowserStorage.h). When the browser has no usable IndexedDB (private browsing in some
// browsers, storage turned off, a full quota) a warning says so and the game plays on from the
// in-memory folder, which is then lost with the page.
//
// window.throngTest is what a test reads of the game (web/TestHook.cpp); it only reads.

Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  FS.mkdir('/data');
  var hasIndexedDB = false;
  try {
    hasIndexedDB = typeof indexedDB !== 'undefined' && !!indexedDB;
  } catch (e) {
    // Reading it throws where storage is forbidden (some sandboxed frames).
  }
  if (!hasIndexedDB) {
    console.warn('[warning] this browser offers no browser storage (IndexedDB); the game plays, ' +
                 'but its progress is lost when the page closes');
    return;
  }
  try {
    FS.mount(IDBFS, {}, '/data');
  } catch (e) {
    console.warn('[warning] the browser storage could not be mounted (' + e +
                 '); the game plays, but its progress is lost when the page closes');
    return;
  }
  addRunDependency('throng-data');
  var done = false;
  function readIn(err) {
    if (done) {
      return;
    }
    done = true;
    if (err) {
      console.warn('[warning] the saved progress could not be read from the browser storage (' +
                   (err && err.message ? err.message : err) +
                   '); the game starts from the beginning and may not keep its progress');
    }
    removeRunDependency('throng-data');
  }
  try {
    FS.syncfs(true, readIn);
  } catch (e) {
    readIn(e);
  }
});

Module.throngStorage = (function () {
  var running = false;
  var again = false;
  var failing = false;
  var flushes = 0;  // finished, for tests
  function run() {
    running = true;
    again = false;
    function finished(err) {
      running = false;
      ++flushes;
      if (err) {
        if (!failing) {
          console.warn('[warning] the progress could not be saved to the browser storage (' +
                       (err && err.message ? err.message : err) +
                       '); it is kept while this page stays open');
        }
        failing = true;
      } else if (failing) {
        console.log('[info] the progress is saved to the browser storage again');
        failing = false;
      }
      if (again) {
        run();
      }
    }
    try {
      FS.syncfs(false, finished);
    } catch (e) {
      finished(e);
    }
  }
  return {
    flush: function () {
      if (running) {
        again = true;
      } else {
        run();
      }
    },
    // True while a flush runs or waits.
    busy: function () { return running || again; },
    flushes: function () { return flushes; },
  };
})();

(function () {
  function call(name) {
    var f = Module['_' + name];
    return typeof f === 'function' && runtimeInitialized ? f : null;
  }
  // A C function that fills `count` doubles: the doubles, or null when it returned 0.
  function doubles(name, count, prepare) {
    var f = call(name);
    if (!f) {
      return null;
    }
    var top = stackSave();
    try {
      var out = stackAlloc(count * 8);
      var args = prepare ? prepare() : [];
      args.push(out);
      if (!f.apply(null, args)) {
        return null;
      }
      var values = [];
      for (var i = 0; i < count; ++i) {
        values.push(HEAPF64[(out >> 3) + i]);
      }
      return values;
    } finally {
      stackRestore(top);
    }
  }
  // The arguments of a C function that takes one text, on the stack.
  function textArgument(text) {
    return function () {
      var size = lengthBytesUTF8(text) + 1;
      var bytes = stackAlloc(size);
      stringToUTF8(text, bytes, size);
      return [bytes];
    };
  }
  // A C function that takes a text and fills a rectangle in drawing-buffer pixels, as a page
  // rectangle in CSS pixels {x, y, width, height}.
  function pageRect(name, text) {
    var r = doubles(name, 4, textArgument(text));
    if (!r) {
      return null;
    }
    var canvas = document.getElementById('canvas');
    var box = canvas.getBoundingClientRect();
    var scale = canvas.width > 0 ? box.width / canvas.width : 1;
    return {
      x: box.left + r[0] * scale,
      y: box.top + r[1] * scale,
      width: (r[2] - r[0]) * scale,
      height: (r[3] - r[1]) * scale,
    };
  }
  function integer(name, none) {
    var f = call(name);
    return f ? f() : none;
  }
  window.throngTest = {
    // Frames of play drawn (a paused frame does not count); -1 before the game runs.
    frames: function () { return integer('throng_test_frames', -1); },
    paused: function () { return integer('throng_test_paused', 0) === 1; },
    // The title or the settings panel shows and holds the level.
    frontHolds: function () { return integer('throng_test_front_holds', 0) === 1; },
    // The stored "level" (the next level to play); 0 when absent.
    storedLevel: function () { return integer('throng_test_stored_level', 0); },
    // The build index of the scene being played.
    sceneIndex: function () { return integer('throng_test_scene_index', -1); },
    // The average cost of a frame of play in milliseconds {frame, engine, draw} (the draw
    // part is the GL calls' own time; the GPU's work shows in the frame rate), or null.
    frameCosts: function () {
      var c = doubles('throng_test_frame_costs', 3);
      return c ? {frame: c[0], engine: c[1], draw: c[2]} : null;
    },
    // The player's leader's world position {x, y, z}, or null.
    leaderPosition: function () {
      var p = doubles('throng_test_leader', 3);
      return p ? {x: p[0], y: p[1], z: p[2]} : null;
    },
    // The page rectangle (CSS pixels) of the showing button bound to `method`, or null.
    button: function (method) { return pageRect('throng_test_button', method); },
    // The page rectangle (CSS pixels) of the UI entity of that name on a showing canvas, or null.
    uiRect: function (name) { return pageRect('throng_test_ui_rect', name); },
    // The page rectangle (CSS pixels) of the front end's button for `action` ("OpenSettings",
    // "ToggleMusic", ...) on the screen showing, or null.
    frontButton: function (action) { return pageRect('throng_test_front_button', action); },
    // The page rectangle (CSS pixels) of a box of the front end's 1080 x 1920 canvas (x0, y0,
    // x1, y1 in canvas units, y down), where its screens are drawn; null before the game runs.
    frontBox: function (x0, y0, x1, y1) {
      var m = doubles('throng_test_front_canvas', 3);
      if (!m) {
        return null;
      }
      var canvas = document.getElementById('canvas');
      var box = canvas.getBoundingClientRect();
      var css = canvas.width > 0 ? box.width / canvas.width : 1;
      return {
        x: box.left + (m[1] + x0 * m[0]) * css,
        y: box.top + (m[2] + y0 * m[0]) * css,
        width: (x1 - x0) * m[0] * css,
        height: (y1 - y0) * m[0] * css,
      };
    },
    // The stored integer `key` ("MusicOn", "SoundOn", ...), or null when it is absent.
    storedInt: function (key) {
      var v = doubles('throng_test_stored_int', 1, textArgument(key));
      return v ? v[0] : null;
    },
    // Whether a flush to the browser storage runs or waits, and how many have finished.
    storageBusy: function () { return Module.throngStorage.busy(); },
    storageFlushes: function () { return Module.throngStorage.flushes(); },
  };
})();
