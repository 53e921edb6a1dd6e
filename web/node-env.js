// The node runner sees the environment of the shell that started it (HOME, XDG_DATA_HOME pick
// the default data folder), as the native runner does; emscripten otherwise gives the program
// an environment of its own.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  for (var name in process.env) {
    ENV[name] = process.env[name];
  }
});
