// Injected at document start into every page of the app's windows. The page's own code reaches
// the shell only through window.__WISPS_IPC__ (wrapped by ui/src/shell/native.ts).
(() => {
  if (window.__WISPS_IPC__) return;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc;
  const listeners = new Map(); // event name -> Set of handlers
  const early = new Map();     // event name -> payloads that arrived before anyone listened
  const EARLY_LIMIT = 512;     // per event name; the oldest are dropped past this

  const errorText = (e) => (typeof e === 'string' ? e : e && e.message !== undefined ? String(e.message) : String(e));

  function invoke(cmd, args) {
    if (!channel) return Promise.reject('The shell bridge is not available');
    let message;
    try {
      message = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(errorText(e));
    }
    return channel.postMessage(message).then(
      (reply) => (reply === undefined || reply === null || reply === '' ? null : JSON.parse(reply)),
      (e) => { throw errorText(e); });
  }

  function deliver(event, payload) {
    for (const handler of [...(listeners.get(event) || [])]) {
      try { handler({ event, payload }); } catch (e) { console.error('listener for', event, 'failed:', e); }
    }
  }

  function listen(event, handler) {
    let set = listeners.get(event);
    if (!set) listeners.set(event, (set = new Set()));
    set.add(handler);
    const buffered = early.get(event);
    if (buffered) {
      early.delete(event);
      queueMicrotask(() => buffered.forEach((p) => deliver(event, p)));
    }
    return () => { set.delete(handler); };
  }

  // Called by the shell for every event sent to this page.
  function dispatch(event, payload) {
    const set = listeners.get(event);
    if (set && set.size) { deliver(event, payload); return; }
    let queue = early.get(event);
    if (!queue) early.set(event, (queue = []));
    queue.push(payload);
    if (queue.length > EARLY_LIMIT) queue.shift();
  }

  Object.defineProperty(window, '__WISPS_IPC__', {
    value: Object.freeze({ invoke, listen, label: '@LABEL@', __dispatch: dispatch }),
    writable: false, configurable: false,
  });
  // Events the shell sent before this script ran (see the shell's dispatch expression).
  for (const [event, payload] of window.__WISPS_EARLY__ || []) dispatch(event, payload);
  delete window.__WISPS_EARLY__;
})();
