// Exercises the shell from inside the real web view and reports each result.
const ipc = 'ipc://localhost/';

async function call(command, args, options = {}) {
  const response = await fetch(ipc + encodeURIComponent(command), {
    method: 'POST',
    headers: options.headers || { 'Content-Type': 'application/json' },
    body: options.body !== undefined ? options.body : JSON.stringify(args || {}),
  });
  const type = response.headers.get('content-type') || '';
  const data = type.startsWith('application/json') ? await response.json() : await response.text();
  if (!response.ok) throw new Error(response.status + ' ' + data);
  return data;
}

function report(title, body) {
  return call('brelk_test_notification', { title, body: typeof body === 'string' ? body : JSON.stringify(body) });
}

window.__BRELK__ = {
  emit(name, payload) {
    // The shell also tells every page about focus and size; only the test's event is reported.
    // The shell hands the payload over as its JSON text.
    if (name === 'brelk://smoke') report('event', name + ' ' + JSON.stringify(JSON.parse(payload)));
  },
};

async function attempt(title, run) {
  try {
    await report(title, await run());
  } catch (error) {
    await report(title, 'error ' + error.message);
  }
}

document.addEventListener('visibilitychange', () => report('visibility', document.visibilityState));

(async () => {
  // Other windows of the program (the splash) fall back to this page; only the main one runs the checks.
  if (window.__BRELK_SHELL__?.label !== 'main') return;
  await attempt('csp', async () => (await fetch('/index.html')).headers.get('content-security-policy'));
  await attempt('default-server', () => call('brelk_default_server'));
  await attempt('upload', () =>
    call('brelk_media_upload', null, {
      headers: { 'Content-Type': 'application/octet-stream', 'x-mime': 'image%2Fpng' },
      body: new Uint8Array([1, 2, 3]),
    }));
  await attempt('unknown', () => call('brelk_nope'));
  await attempt('args', () => call('brelk_send', {}));
  await attempt('version', () => call('plugin:app|version'));
  await attempt('page-names', async () => [await call('shell_app_version'), await call('shell_window_state')]);
  await attempt('marker', async () => window.__BRELK_SHELL__.label);
  await attempt('get', async () => (await fetch(ipc + 'brelk_default_server')).status);
  await attempt('current-link', () => call('plugin:deep-link|get_current'));
  await attempt('plain-name', async () =>
    (await fetch(ipc + 'plugin:window|set_title', { method: 'POST', headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ value: 'Заголовок' }) })).status);
  await attempt('acl', () => call('plugin:window|set_size', { width: 1 }));
  await attempt('foreign-frame', () => new Promise((resolve) => {
    const frame = document.createElement('iframe');
    frame.sandbox = 'allow-scripts';
    frame.src = '/assets/foreign.html';
    const timer = setTimeout(() => resolve('no answer'), 10000);
    window.addEventListener('message', (event) => {
      if (event.source === frame.contentWindow) {
        clearTimeout(timer);
        resolve(String(event.data));
      }
    });
    document.body.append(frame);
  }));
  // Only where the update commands are bound.
  const offered = await call('brelk_update_check').catch(() => null);
  if (offered) {
    await report('update-check', offered.available + ' ' + offered.version);
    await attempt('update-verify', () => call('brelk_update_install', { verifyOnly: true }));
    await attempt('update-install', () => call('brelk_update_install'));
  }
  await report('ready', '');
})();
