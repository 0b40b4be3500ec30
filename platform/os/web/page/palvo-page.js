// The page around the game (palvo-puzzle.js, emscripten's glue, and its
// wasm): one copy per browser, the files the title needs fetched before it
// and the rest after, the canvas scaled to the window, the game's keys kept
// from the browser, full screen on F11, a hidden tab silent, and the page
// that says the game has ended. window.palvo tells tests how it stands.
'use strict';
(function () {
  const GameWidth = 800, GameHeight = 600;
  // What the title draws: the game starts once these are in.
  const TitleFiles = ['sozai/title.png', 'sozai/start.png', 'font/palvo-gothic.otf'];
  // Everything else, fetched after the first frame; tools/make_web.sh
  // fills the list in from the folder it ships.
  const LaterFiles = [/*@later@*/];
  // The keys the game reads (and F11, which this page answers), by the
  // key's place on the keyboard: kept from the browser while the game runs.
  const GameKeys = new Set(['Escape', 'F1', 'F5', 'F6', 'F11', 'Enter', 'NumpadEnter', 'Space',
    'KeyH', 'KeyM', 'ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown']);

  const palvo = window.palvo = { state: 'loading', frames: 0, audio: audioState };
  const canvas = document.getElementById('canvas');
  const show = (id, shown) => { document.getElementById(id).hidden = !shown; };
  let releaseLock = () => {};
  let loopBegan = false;

  // --- Sound: browsers start it only after a gesture (emscripten resumes
  // the context on the first click or key); a hidden tab is kept silent.
  const contexts = [];
  const NativeContext = window.AudioContext;
  if (NativeContext) {
    window.AudioContext = class extends NativeContext {
      constructor(...args) {
        super(...args);
        contexts.push(this);
        // Whatever the browser's autoplay rule: silent until the player's
        // first click or key (the START), when emscripten resumes it.
        if (!(navigator.userActivation && navigator.userActivation.hasBeenActive)) this.suspend();
      }
      // The key that resumes a context may also end the game, which closes
      // it before the resume settles: nothing is left to resume then.
      resume() {
        return super.resume().catch(() => {});
      }
    };
  }
  function audioState() {
    const live = contexts.filter((c) => c.state !== 'closed');
    return live.length ? live[live.length - 1].state : 'none';
  }
  const resumeWhenShown = new Set();
  document.addEventListener('visibilitychange', () => {
    for (const c of contexts) {
      if (document.hidden && c.state === 'running') {
        resumeWhenShown.add(c);
        c.suspend();
      } else if (!document.hidden && resumeWhenShown.delete(c)) {
        c.resume();
      }
    }
  });

  // --- The canvas: the largest 4:3 that fits, centred by the style sheet.
  // SDL draws it at the device's pixel ratio; where the scale on top is
  // whole, each pixel becomes an even block.
  function fit() {
    const width = document.documentElement.clientWidth, height = document.documentElement.clientHeight;
    const scale = Math.max(Math.min(width / GameWidth, height / GameHeight), 0.1);
    canvas.style.width = Math.floor(GameWidth * scale) + 'px';
    canvas.style.height = Math.floor(GameHeight * scale) + 'px';
    canvas.classList.toggle('crisp', Math.abs(scale - Math.round(scale)) < 1e-6);
  }
  window.addEventListener('resize', fit);
  fit();

  function toggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (document.documentElement.requestFullscreen)
      document.documentElement.requestFullscreen().catch(() => {});
  }
  function keepKey(e) {
    if (palvo.state !== 'running' || !GameKeys.has(e.code)) return;
    e.preventDefault();
    if (e.type === 'keydown' && e.code === 'F11' && !e.repeat) toggleFullScreen();
  }
  window.addEventListener('keydown', keepKey, true);
  window.addEventListener('keyup', keepKey, true);
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());

  // --- Files: into emscripten's file system, where the game reads them.
  function fetchBytes(path) {
    return fetch(path).then((r) => {
      if (!r.ok) throw new Error(path + ': ' + r.status);
      return r.arrayBuffer();
    }).then((b) => new Uint8Array(b));
  }
  function put(path, bytes) {
    const FS = Module.FS;
    let folder = '';
    for (const part of path.split('/').slice(0, -1)) {
      folder += '/' + part;
      if (!FS.analyzePath(folder).exists) FS.mkdir(folder);
    }
    FS.writeFile('/' + path, bytes);
  }
  // One that fails is given up: the game then treats it as missing.
  function fetchLater() {
    for (const path of LaterFiles) {
      fetchBytes(path).then((bytes) => put(path, bytes), (e) => console.error(String(e)))
        .finally(() => Module.palvoComing.delete(path));
    }
  }

  function failed(why) {
    if (palvo.state === 'ended' || palvo.state === 'refused') return;
    if (why) console.error('palvo-puzzle: ' + why);
    palvo.state = 'ended';
    canvas.hidden = true;
    show('loading', false);
    show('failed', true);
    releaseLock();
  }

  function start() {
    const titleFiles = Promise.all(TitleFiles.map((p) =>
      fetchBytes(p).then((bytes) => [p, bytes], (e) => { console.error(String(e)); return [p, null]; })));
    window.Module = {
      canvas: canvas,
      arguments: [],
      print: (text) => console.log(text),
      printErr: (text) => console.error(text),
      palvoComing: new Set(LaterFiles),
      preRun: [() => {
        Module.addRunDependency('palvo-title-files');
        titleFiles.then((list) => {
          for (const [path, bytes] of list) if (bytes) put(path, bytes);
          Module.removeRunDependency('palvo-title-files');
        });
      }],
      postRun: [() => { if (!loopBegan) failed('the game did not start'); }],
      onAbort: (what) => failed(String(what)),
      palvoLoopBegins() { loopBegan = true; },
      palvoFrameDone() {
        palvo.frames++;
        if (palvo.frames !== 1) return;
        palvo.state = 'running';
        show('loading', false);
        fetchLater();
      },
      palvoEnded() {
        palvo.state = 'ended';
        canvas.hidden = true;
        show('ended', true);
        document.getElementById('again').focus();
        releaseLock();
      },
    };
    const script = document.createElement('script');
    script.src = 'palvo-puzzle.js';
    script.onerror = () => failed('palvo-puzzle.js did not load');
    document.body.appendChild(script);
  }

  document.getElementById('again').addEventListener('click', () => location.reload());

  // One copy per browser: a second tab says so and starts nothing. The
  // lock is held until the game ends or the tab closes. Without the API
  // (a page not served from a secure origin) the game just starts.
  if (navigator.locks && navigator.locks.request) {
    navigator.locks.request('palvo-puzzle', { ifAvailable: true }, (lock) => {
      if (!lock) {
        palvo.state = 'refused';
        canvas.hidden = true;
        show('loading', false);
        show('refused', true);
        return undefined;
      }
      start();
      return new Promise((resolve) => { releaseLock = resolve; });
    });
  } else {
    start();
  }
})();
