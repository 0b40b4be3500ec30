// Linked before a test binary that runs under node: SDL's drivers and
// GoogleTest's settings come from the process's environment, which
// emscripten's getenv does not otherwise see.
var Module = typeof Module !== 'undefined' ? Module : {};
Module.preRun = (Module.preRun || []).concat([function () {
  for (var name in process.env) {
    if (/^(SDL|GTEST)_/.test(name)) ENV[name] = process.env[name];
  }
}]);
