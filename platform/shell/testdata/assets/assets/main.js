// Smoke-test page script: answers the shell's checks through the page bridge.
window.__BRELK__ = window.__BRELK__ || {
  emit(name, payload) {
    window.__BRELK_EVENTS__ = (window.__BRELK_EVENTS__ || []).concat([[name, payload]]);
  },
};
