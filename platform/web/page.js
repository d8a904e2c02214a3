// The page around the program: the canvas and its scale, input, animation
// frames, the sound node, the music files, and the start and end lines. The
// program (lumivorten.js, made by Emscripten) is started afresh for every
// run, as a process is on the desktop: its calls come in through the object
// of calls each run gets (lumiPage); the page calls its lumi_* functions.
(function () {
  'use strict';
  var FRAME_W = 421, FRAME_H = 268;
  var PIECE = 1024;  // frames the program renders at a time
  var canvas = document.getElementById('screen');
  var line = document.getElementById('line');
  var context2d = canvas.getContext('2d');
  var image = null;
  var params = new URLSearchParams(window.location.search);

  // What tests and the curious can read: when the program was started and
  // when its first frame was shown, the sound recorded with ?record=N
  // (seconds), the context's rate. The steps of the start-up are also
  // marked on the page's performance timeline (lumivorten:page, :compiled,
  // :instantiated, :main, :first-frame).
  var page = window.lumivorten = {
    mainStartMs: -1,
    firstFrameMs: -1,
    recording: null,
    scale: 1,
    audioRate: function () { return audio.rate; }
  };

  var wasm = null;          // the compiled program, made once (index.html starts it)
  var music = null;         // the fetched files: [{ name, bytes }], a missing one left out
  var program = null;       // the running program, null between runs
  var resume = null;        // lets the waiting program go on
  var startWanted = false;  // a start gesture came before the program was ready
  var running = false;      // between the start gesture and the end
  var ended = false;        // the end line is shown
  var endSignal = { lumivortenEnded: true };

  // Lets the program go on when it waits; its end unwinds to here.
  function goOn() {
    if (resume) resume();
  }
  function unlessEnd(e) {
    if (e !== endSignal) throw e;
  }
  // A call into the running program, after which it goes on.
  function call(name) {
    if (!program) return;
    try {
      program['_' + name].apply(null, Array.prototype.slice.call(arguments, 1));
    } catch (e) {
      unlessEnd(e);
    }
    goOn();
  }

  // --- the canvas at a whole number of device pixels per frame pixel --------
  function layout() {
    var ratio = window.devicePixelRatio || 1;
    var width = Math.floor(window.innerWidth * ratio);
    var height = Math.floor(window.innerHeight * ratio);
    var scale = Math.max(1, Math.floor(Math.min(width / FRAME_W, height / FRAME_H)));
    // Whole CSS pixels for the place: browsers snap a canvas's position to them.
    var left = Math.max(0, Math.floor((width - FRAME_W * scale) / 2 / ratio));
    var top = Math.max(0, Math.floor((height - FRAME_H * scale) / 2 / ratio));
    canvas.style.width = (FRAME_W * scale / ratio) + 'px';
    canvas.style.height = (FRAME_H * scale / ratio) + 'px';
    canvas.style.left = left + 'px';
    canvas.style.top = top + 'px';
    line.style.top = (top + FRAME_H * scale / 2 / ratio) + 'px';
    page.scale = scale;
  }

  function frameRow(event) {
    var r = canvas.getBoundingClientRect();
    return Math.floor((event.clientY - r.top) * FRAME_H / r.height);
  }
  function frameCol(event) {
    var r = canvas.getBoundingClientRect();
    return Math.floor((event.clientX - r.left) * FRAME_W / r.width);
  }

  // --- sound ------------------------------------------------------------------
  // One context and node for the page; each run starts the counting afresh.
  // `sent` frames went out, `played` frames came out by the node's last
  // report at `playedAt`.
  var audio = {
    context: null, node: null, kind: 0, rate: 0, open: false,
    sent: 0, played: 0, playedAt: 0, reported: false, generation: 0, waiting: [], queue: [], offset: 0,
    sinkStart: 0, aheadSeconds: 0.12
  };

  var WORKLET = [
    'class LumivortenFeed extends AudioWorkletProcessor {',
    '  constructor() {',
    '    super();',
    '    this.queue = []; this.offset = 0; this.taken = 0; this.quanta = 0; this.generation = 0;',
    '    this.record = null; this.recorded = 0;',
    '    this.port.onmessage = (e) => {',
    '      const d = e.data;',
    '      if (d.samples) this.queue.push(d.samples);',
    '      else if (d.clear) { this.queue = []; this.offset = 0; this.taken = 0; this.generation = d.clear; }',
    '      else if (d.record) { this.record = new Float32Array(d.record * 2); this.recorded = 0; }',
    '    };',
    '  }',
    '  process(inputs, outputs) {',
    '    const left = outputs[0][0], right = outputs[0][1];',
    '    for (let i = 0; i < left.length; i++) {',
    '      while (this.queue.length && this.offset >= this.queue[0].length) { this.queue.shift(); this.offset = 0; }',
    '      let l = 0, r = 0;',
    '      if (this.queue.length) {',
    '        const b = this.queue[0]; l = b[this.offset]; r = b[this.offset + 1]; this.offset += 2; this.taken++;',
    '      }',
    '      left[i] = l; if (right) right[i] = r;',
    '      if (this.record) {',
    '        this.record[this.recorded++] = l; this.record[this.recorded++] = r;',
    '        if (this.recorded >= this.record.length) {',
    '          this.port.postMessage({ recording: this.record }, [this.record.buffer]);',
    '          this.record = null;',
    '        }',
    '      }',
    '    }',
    '    if (++this.quanta % 4 === 0) this.port.postMessage({ taken: this.taken, generation: this.generation });',
    '    return true;',
    '  }',
    '}',
    "registerProcessor('lumivorten-feed', LumivortenFeed);"
  ].join('\n');

  // The node took `frames` frames of what was sent (silence it had to play
  // for want of blocks does not count).
  function heard(frames) {
    audio.played = frames;
    audio.playedAt = performance.now();
    audio.reported = true;
    if (audio.open) call('lumi_feed_sound');
  }

  function startWorklet() {
    var url = URL.createObjectURL(new Blob([WORKLET], { type: 'text/javascript' }));
    audio.context.audioWorklet.addModule(url).then(function () {
      var node = new AudioWorkletNode(audio.context, 'lumivorten-feed',
        { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2] });
      node.port.onmessage = function (e) {
        if (e.data.recording) page.recording = e.data.recording;
        else if (e.data.generation === audio.generation) heard(e.data.taken);
      };
      node.port.postMessage({ clear: audio.generation });
      var seconds = Number(params.get('record'));
      if (seconds > 0) node.port.postMessage({ record: Math.round(seconds * audio.rate) });
      audio.waiting.forEach(function (b) { node.port.postMessage({ samples: b }, [b.buffer]); });
      audio.waiting = [];
      node.connect(audio.context.destination);
      audio.node = node;
    }, function (error) {
      console.warn('lumivorten: no audio worklet (' + error + '), using a script processor');
      startScriptProcessor();
    });
  }

  function startScriptProcessor() {
    audio.kind = 2;
    audio.queue = audio.waiting;
    audio.waiting = [];
    var node = audio.context.createScriptProcessor(2048, 0, 2);
    node.onaudioprocess = function (e) {
      var taken = 0;
      var left = e.outputBuffer.getChannelData(0), right = e.outputBuffer.getChannelData(1);
      for (var i = 0; i < left.length; i++) {
        while (audio.queue.length && audio.offset >= audio.queue[0].length) { audio.queue.shift(); audio.offset = 0; }
        var l = 0, r = 0;
        if (audio.queue.length) {
          var b = audio.queue[0]; l = b[audio.offset]; r = b[audio.offset + 1]; audio.offset += 2; taken++;
        }
        left[i] = l; right[i] = r;
      }
      heard(audio.played + taken);
    };
    node.connect(audio.context.destination);
    audio.node = node;
  }

  var Context = window.AudioContext || window.webkitAudioContext;
  audio.kind = !Context ? 3 :
    (window.AudioWorkletNode && !params.has('scriptprocessor')) ? 1 : 2;

  // Made or resumed inside a gesture, as browsers ask.
  function wakeSound() {
    if (audio.kind === 3) {
      if (!audio.rate) {
        // No Web Audio: the music runs silent, paced by the clock.
        audio.rate = 44100;
        setInterval(function () { if (audio.open) call('lumi_feed_sound'); }, 40);
      }
      return;
    }
    if (!audio.context) {
      try {
        audio.context = new Context();
      } catch (e) {
        audio.kind = 3;
        wakeSound();
        return;
      }
      audio.rate = audio.context.sampleRate;
      if (audio.kind === 1) startWorklet(); else startScriptProcessor();
    }
    if (audio.context.state !== 'running') audio.context.resume().catch(function () {});
  }

  // The frames played by now: the last report and the time since, never
  // more than were sent.
  function playedNow() {
    if (audio.kind === 3) return (performance.now() - audio.sinkStart) * audio.rate / 1000;
    if (!audio.reported) return 0;
    var live = audio.context && audio.context.state === 'running';
    var since = live ? (performance.now() - audio.playedAt) * audio.rate / 1000 : 0;
    return Math.min(audio.sent, audio.played + since);
  }

  // --- the calls of one run of the program -------------------------------------
  function callsOfARun() {
    var frameRequested = false;
    var shown = false;  // this run has drawn its first frame
    var calls = {
      endSignal: endSignal,
      show: function (rgba, width, height) {
        if (!image || image.width !== width || image.height !== height) {
          image = context2d.createImageData(width, height);
        }
        image.data.set(rgba);
        context2d.putImageData(image, 0, 0);
        shown = true;
        if (page.firstFrameMs < 0) {
          page.firstFrameMs = performance.now();
          performance.mark('lumivorten:first-frame');
        }
        if (!running && !ended) {
          line.textContent = 'Click or press a key to start';
          line.hidden = false;
        }
      },
      setCursor: function (shape) {
        canvas.style.cursor = ['default', 'pointer', 'ns-resize'][shape] || 'default';
      },
      openUrl: function (url) {
        window.open(url, '_blank', 'noopener,noreferrer');
      },
      // Frames keep in step with the display's; the run's first is drawn as
      // soon as the program waits (the browser shows it with its next frame
      // either way).
      requestFrame: function () {
        if (frameRequested) return;
        frameRequested = true;
        var next = function () {
          frameRequested = false;
          call('lumi_animation_frame');
        };
        if (shown) requestAnimationFrame(next); else Promise.resolve().then(next);
      },
      // The program waits: it goes on after `ms` milliseconds (never when
      // negative) or at the page's next call, whichever is first.
      sleep: function (ms, wakeUp) {
        var timer = null;
        resume = function () {
          resume = null;
          if (timer !== null) clearTimeout(timer);
          try {
            wakeUp();
          } catch (e) {
            unlessEnd(e);
          }
        };
        if (ms >= 0) timer = setTimeout(goOn, ms);
      },
      // The run is over: the page shows its last frame dimmed.
      ended: function () {
        program = null;
        resume = null;
        running = false;
        ended = true;
        canvas.classList.add('ended');
        canvas.style.cursor = 'default';
        line.textContent = 'Press any key to start again';
        line.hidden = false;
      },
      // Counting starts afresh: whatever an earlier run left queued is dropped.
      audioOpen: function () {
        audio.waiting = [];
        audio.queue = [];
        audio.offset = 0;
        audio.sent = 0;
        audio.played = 0;
        audio.reported = false;
        audio.generation++;
        if (audio.kind === 1 && audio.node) audio.node.port.postMessage({ clear: audio.generation });
        audio.sinkStart = performance.now();
        audio.open = true;
        return audio.kind;
      },
      audioRate: function () { return audio.rate; },
      audioWanted: function () {
        if (!audio.open || !audio.rate) return 0;
        var ahead = audio.sent - playedNow();
        var want = audio.aheadSeconds * audio.rate - ahead;
        return want > 0 ? Math.ceil(want / PIECE) * PIECE : 0;
      },
      audioPush: function (samples, frames) {
        audio.sent += frames;
        if (audio.kind === 1) {
          if (audio.node) audio.node.port.postMessage({ samples: samples }, [samples.buffer]);
          else audio.waiting.push(samples);
        } else if (audio.kind === 2) {
          if (audio.node) audio.queue.push(samples); else audio.waiting.push(samples);
        }
      },
      // No more blocks; what is queued (the end of the exit fade) still plays.
      audioClose: function () {
        audio.open = false;
      }
    };
    return calls;
  }

  // --- a run: a fresh program with the music in its music/ -----------------
  function fetchMusic(names) {
    return Promise.all(names.map(function (name) {
      return fetch('music/' + encodeURIComponent(name)).then(function (response) {
        if (!response.ok) throw new Error('HTTP ' + response.status);
        return response.arrayBuffer();
      }).then(function (buffer) {
        return { name: name, bytes: new Uint8Array(buffer) };
      }, function (error) {
        // A missing piece stays silent, as a missing file does on the desktop.
        console.warn('lumivorten: music/' + name + ': ' + error.message);
        return null;
      });
    })).then(function (files) {
      return files.filter(function (f) { return f !== null; });
    });
  }

  // The program starts at once, without waiting for its music: the page
  // names every file in its music/ first (empty), and fills each in as it
  // arrives, or takes it away when it cannot be fetched. The program reads
  // a piece only after the start gesture, which waits for every file.
  var musicIn = false;  // the running program has all its music
  function launch() {
    musicIn = false;
    createLumivorten({
      lumiPage: callsOfARun(),
      instantiateWasm: function (imports, receive) {
        wasm.then(function (compiled) {
          performance.mark('lumivorten:compiled');
          return WebAssembly.instantiate(compiled, imports).then(function (instance) {
            performance.mark('lumivorten:instantiated');
            receive(instance, compiled);
          });
        });
        return {};
      }
    }).then(function (M) {
      var names = [];
      for (var i = 0; ; i++) {
        var p = M._lumi_music_file(i);
        if (!p) break;
        names.push(M.UTF8ToString(p));
      }
      M.FS.mkdir('music');
      names.forEach(function (name) { M.FS.writeFile('music/' + name, new Uint8Array(0)); });
      program = M;
      if (page.mainStartMs < 0) page.mainStartMs = performance.now();
      performance.mark('lumivorten:main');
      try {
        M.callMain([]);
      } catch (e) {
        unlessEnd(e);
      }
      // The music is fetched after the first frame, which callMain left to
      // be drawn in the microtask before this one.
      Promise.resolve().then(function () {
        if (!music) music = fetchMusic(names);
        return music;
      }).then(function (files) {
        if (program !== M) return;
        names.forEach(function (name) {
          var file = files.filter(function (f) { return f.name === name; })[0];
          if (file) M.FS.writeFile('music/' + name, file.bytes); else M.FS.unlink('music/' + name);
        });
        musicIn = true;
        if (startWanted) start();
      });
    });
  }

  function start() {
    wakeSound();
    if (!program || !musicIn) {
      startWanted = true;
      return;
    }
    startWanted = false;
    running = true;
    line.hidden = true;
    call('lumi_start');
  }

  function startAgain() {
    ended = false;
    canvas.classList.remove('ended');
    line.hidden = true;
    startWanted = true;
    wakeSound();
    launch();
  }

  // The start gesture, or the key that starts again after the end.
  function gesture() {
    if (ended) startAgain(); else if (!running) start();
  }

  // --- input ---------------------------------------------------------------------
  var NAV_KEYS = { 27: 1, 32: 1, 33: 1, 34: 1, 35: 1, 36: 1, 37: 1, 38: 1, 39: 1, 40: 1 };
  window.addEventListener('keydown', function (e) {
    if (e.ctrlKey && !e.altKey || e.metaKey) return;  // the browser's own shortcuts
    if (!running) {
      if (e.repeat || e.key === 'Tab') return;
      e.preventDefault();
      gesture();
      return;
    }
    var text = e.key.length === 1 ? e.key.charCodeAt(0) : 0;
    if (NAV_KEYS[e.keyCode] || text) e.preventDefault();
    call('lumi_key_down', e.keyCode, e.repeat ? 1 : 0, e.altKey ? 1 : 0, e.ctrlKey ? 1 : 0);
    if (text) call('lumi_key_char', text);
  });

  canvas.addEventListener('pointerdown', function (e) {
    e.preventDefault();
    if (!running) {
      if (e.button === 0) gesture();
      return;
    }
    if (e.button === 0) call('lumi_pointer', 1, frameRow(e), frameCol(e), 1);
    else if (e.button === 2) call('lumi_pointer', 3, frameRow(e), frameCol(e), e.buttons & 1);
  });
  canvas.addEventListener('pointermove', function (e) {
    if (running) call('lumi_pointer', 0, frameRow(e), frameCol(e), e.buttons & 1);
  });
  canvas.addEventListener('pointerup', function (e) {
    if (!running || e.button !== 0) return;
    call('lumi_pointer', 2, frameRow(e), frameCol(e), 0);
    // A finger that lifts leaves nothing hovering.
    if (e.pointerType === 'touch') call('lumi_pointer_left');
  });
  canvas.addEventListener('pointercancel', function () { call('lumi_pointer_left'); });
  canvas.addEventListener('pointerleave', function () { call('lumi_pointer_left'); });
  canvas.addEventListener('contextmenu', function (e) { e.preventDefault(); });
  line.addEventListener('pointerdown', function (e) { e.preventDefault(); gesture(); });

  // Wheel notches: 100 pixels or 3 lines each, forward (away) positive.
  var wheelRest = 0;
  canvas.addEventListener('wheel', function (e) {
    e.preventDefault();
    if (!running) return;
    var unit = e.deltaMode === 1 ? 3 : e.deltaMode === 2 ? 0.03 : 100;
    wheelRest -= e.deltaY / unit;
    var notches = wheelRest > 0 ? Math.floor(wheelRest) : Math.ceil(wheelRest);
    if (notches === 0) return;
    wheelRest -= notches;
    call('lumi_wheel', notches, frameRow(e), frameCol(e));
  }, { passive: false });

  window.addEventListener('resize', layout);
  layout();

  // --- the first run ----------------------------------------------------------------
  performance.mark('lumivorten:page');
  // index.html started compiling the program.
  wasm = window.lumivortenCode;
  launch();
})();
