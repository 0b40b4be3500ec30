// Linked before a test binary that runs under node: the process's
// environment becomes the program's (emscripten's getenv otherwise sees a
// fixed one), so ctest's SDL drivers, TMPDIR and GoogleTest's sharding reach it.
var Module = typeof Module !== 'undefined' ? Module : {};
Module.preRun = (Module.preRun || []).concat([function () {
  for (var name in process.env) ENV[name] = process.env[name];
}]);
