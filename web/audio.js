// The show's sound and clock in a web browser (built into nitrate.js ahead of the program).
//
// Sound: the mixer runs on the page's thread and hands each mixed buffer to an AudioWorklet,
// which plays the buffers in order on the browser's audio thread. The page keeps about a
// second mixed ahead of what is heard, refilled whenever the worklet reports progress (about
// forty times a second), so a busy page thread delays the mixing but not the sound: a quarter
// of a second ran dry beside two busy processors. The pictures follow the sound as heard, so
// the lead delays nothing the audience sees. Buffers go over the worklet's message port:
// nothing needs shared memory, so the page works from any static host.
//
// Clock: the show's milliseconds, from the page's monotonic clock, stopped while the page is
// hidden. The sound stops with it (the audio context is suspended) and both go on together:
// the clock only once the context plays again.
var nitrateAudio = (function () {
  'use strict';
  var RATE = 44100;
  var LEAD_FRAMES = 22 * 2048;  // mixed ahead of the worklet's position: about a second
  // Longer than this without a running context: no sound. Firefox on a busy machine takes
  // up to two seconds to get its output going, on a start and again on every resume.
  var START_DEADLINE_MS = 5000;
  var REPORT_FRAMES = 1024;     // the worklet reports its position every this many frames

  // The worklet's code, loaded from a blob: no file of its own on the site.
  function processor() {
    class NitratePlayer extends AudioWorkletProcessor {
      constructor() {
        super();
        this.queue = [];
        this.offset = 0;   // frames of queue[0] already played
        this.played = 0;   // frames of the stream played so far
        this.starved = 0;  // frames of silence played for want of a buffer, once started
        this.last = 0;
        this.stopped = false;
        this.port.onmessage = (e) => {
          if (e.data === 'stop') this.stopped = true;
          else if (e.data === 'flush') this.queue = [], this.offset = 0;
          else this.queue.push(e.data);
        };
      }

      process(inputs, outputs) {
        const left = outputs[0][0], right = outputs[0][1] || outputs[0][0];
        const n = left.length;
        let i = 0;
        while (i < n && this.queue.length) {
          const b = this.queue[0], frames = b.length >> 1;
          const take = Math.min(n - i, frames - this.offset);
          for (let k = 0, s = 2 * this.offset; k < take; ++k, s += 2) {
            left[i + k] = b[s] / 32768;
            right[i + k] = b[s + 1] / 32768;
          }
          i += take;
          this.offset += take;
          this.played += take;
          if (this.offset === frames) {
            this.queue.shift();
            this.offset = 0;
          }
        }
        if (i < n && this.played > 0) this.starved += n - i;
        for (; i < n; ++i) left[i] = right[i] = 0;
        const end = currentFrame + n;
        if (end - this.last >= 1024) {
          this.last = end;
          this.port.postMessage({played: this.played, end: end, starved: this.starved});
        }
        return !this.stopped;
      }
    }
    registerProcessor('nitrate-player', NitratePlayer);
  }

  var context = null, loaded = null, node = null;
  var playing = false;    // the device is open and its buffers are heard
  var paused = true;      // the engine holds the device (it opens paused)
  var mixed = 0;          // frames handed to the worklet since the device opened
  var report = {played: 0, end: 0, starved: 0};
  var mix = null;         // the program's mixer: returns the address of a mixed buffer
  var bufferFrames = 2048;

  // The show's clock: stopped while the page is hidden.
  var stoppedAt = -1, stoppedTotal = 0;
  function now() {
    return (stoppedAt >= 0 ? stoppedAt : performance.now()) - stoppedTotal;
  }
  function stopClock() {
    if (stoppedAt < 0) stoppedAt = performance.now();
  }
  function startClock() {
    if (stoppedAt < 0) return;
    stoppedTotal += performance.now() - stoppedAt;
    stoppedAt = -1;
  }

  // On a gesture (a click, a key, a tap): makes the context, asks it to run and loads the
  // worklet. The promise settles once the context runs or the deadline passed; the device then
  // opens only if it runs. Without an audio output a browser may leave it suspended for ever.
  function prepare() {
    var AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass || !window.AudioWorkletNode) return Promise.resolve(false);
    try {
      if (!context) context = new AudioContextClass({sampleRate: RATE, latencyHint: 'playback'});
    } catch (e) {
      return Promise.resolve(false);
    }
    var resumed = context.resume();
    if (!loaded) {
      var url = URL.createObjectURL(new Blob(['(' + processor.toString() + ')();'],
                                             {type: 'text/javascript'}));
      loaded = context.audioWorklet.addModule(url);
    }
    var deadline = new Promise(function (resolve) { setTimeout(resolve, START_DEADLINE_MS); });
    return Promise.race([Promise.all([resumed, loaded]), deadline]).then(function () {
      return context.state === 'running';
    }, function () { return false; });
  }

  function ready() {
    return !!context && context.state === 'running';
  }

  // Opens the device: mixFunction() mixes one buffer of frames frames and returns its address.
  function open(frames, mixFunction) {
    if (!ready()) return false;
    try {
      node = new AudioWorkletNode(context, 'nitrate-player',
                                  {numberOfInputs: 0, outputChannelCount: [2]});
    } catch (e) {
      return false;
    }
    node.connect(context.destination);
    node.port.onmessage = function (e) {
      report = e.data;
      pump();
    };
    bufferFrames = frames;
    mix = mixFunction;
    mixed = 0;
    report = {played: 0, end: Math.round(context.currentTime * RATE), starved: 0};
    playing = true;
    paused = true;
    return true;
  }

  function pause(yes) {
    paused = !!yes;
    pump();
  }

  // The show's audio lock (a jump holds it): nothing is mixed meanwhile; let go, the page
  // mixes what is missing.
  var locked = false;
  function lock(on) {
    locked = !!on;
    if (!locked) pump();
  }

  // Mixes until the worklet has LEAD_FRAMES ahead of it.
  function pump() {
    if (!playing || paused || locked || stoppedAt >= 0) return;
    while (mixed - report.played < LEAD_FRAMES) {
      var address = mix();
      var copy = HEAP16.slice(address >> 1, (address >> 1) + 2 * bufferFrames);
      node.port.postMessage(copy, [copy.buffer]);
      mixed += bufferFrames;
    }
  }

  // A jump: the buffers mixed ahead are dropped, and what is mixed next is heard at once.
  function flush() {
    if (!playing) return;
    node.port.postMessage('flush');
    mixed = report.played;
  }

  // Milliseconds from now until the buffer about to be mixed is heard: it follows what is
  // queued, and the context's output comes out a little after the context plays it.
  function msUntilHeard() {
    if (!playing) return 0;
    var contextTime = (report.end + mixed - report.played) / RATE;
    var current = context.currentTime;
    if (contextTime < current) contextTime = current;
    var stamp = context.getOutputTimestamp ? context.getOutputTimestamp() : null;
    if (stamp && stamp.performanceTime > 0)
      return stamp.performanceTime + (contextTime - stamp.contextTime) * 1000 - performance.now();
    return (contextTime - current + (context.outputLatency || 0)) * 1000;
  }

  function close() {
    if (!playing) return;
    playing = false;
    node.port.onmessage = null;
    node.port.postMessage('stop');
    node.disconnect();
    node = null;
  }

  // The clock goes on once the context plays again, which may take a second or two; if the
  // page was hidden again meanwhile, it stays stopped until the next time the page shows.
  function visibility() {
    if (document.hidden) {
      stopClock();
      if (context && playing) context.suspend();
    } else if (context && playing) {
      context.resume().then(function () {
        if (document.hidden) return;
        startClock();
        pump();
      }, function () {
        if (!document.hidden) startClock();
      });
    } else {
      startClock();
    }
  }
  document.addEventListener('visibilitychange', visibility);

  return {prepare: prepare, ready: ready, open: open, pause: pause, close: close, now: now,
          flush: flush, refill: pump, lock: lock,
          msUntilHeard: msUntilHeard, starved: function () { return report.starved; }};
})();
