// Another user joins a voice channel of the demo server muted and with the camera on: the channel list of
// the real window lists them under the channel with both marks, and drops them when they leave (the
// membership change alone refreshes the window).
// Usage (under dbus-run-session): node voice-members.mjs <program> <homeserver double>
import { Matrix } from './matrix.mjs';
import { runScenario } from './program.mjs';

const CALL_MEMBER = 'org.matrix.msc3401.call.member';
const member = (user, mark) =>
  `return !!document.querySelector('[data-server-channels] [data-voice-member="${user}"]${mark ? ` [data-mark=${mark}]` : ''}')`;

await runScenario('voice-members', async (lab) => {
  const window = await lab.openSignedIn('alice', 'demo', '.brelk-rail__add');
  const alice = await Matrix.signIn(lab.homeserver, 'alice', 'demo');
  const space = await alice.roomNamed('Zorv Demo');
  const { room_id: lounge } = await alice.call('POST', '/createRoom', {
    name: 'Lounge',
    preset: 'public_chat',
    creation_content: { type: 'org.zorv.brelk.voice' },
    power_level_content_override: { events: { [CALL_MEMBER]: 0 } },
  });
  await alice.call('PUT', `/rooms/${encodeURIComponent(space)}/state/m.space.child/${encodeURIComponent(lounge)}`, { via: ['localhost'] });

  const bob = await Matrix.signIn(lab.homeserver, 'bob', 'demo');
  await bob.call('POST', `/join/${encodeURIComponent(lounge)}`, {});
  const key = `_@bob:localhost_E2EDEV`;
  const path = `/rooms/${encodeURIComponent(lounge)}/state/${CALL_MEMBER}/${encodeURIComponent(key)}`;
  await bob.call('PUT', path, {
    application: 'm.call',
    call_id: '',
    scope: 'm.room',
    device_id: 'E2EDEV',
    created_ts: Date.now(),
    expires: 900000,
    'org.zorv.brelk': { muted: true, live: false, camera: true, joined: Date.now() },
  });

  await window.click(`[data-server="${space}"]`);
  await window.until('bob under the lounge, muted', member('@bob:localhost', 'muted'), 30_000);
  await window.until('bob on camera', member('@bob:localhost', 'camera'), 10_000);

  await bob.call('PUT', path, {});
  await window.until('bob gone from the lounge', `return !(() => { ${member('@bob:localhost')} })()`, 30_000);
  await lab.close(window);
});
