// alice moderates bob's voice presence in her server from his context menu in the members list: a
// disconnect and a move each go out as the record bob's client obeys, with their notices, and the moved
// bob shows in the target channel as moving until he is there.
// Usage (under dbus-run-session): node voice-moderation.mjs <program> <homeserver double>
import { runScenario } from './program.mjs';
import { BOB, clickMenuEntry, serverWithBob } from './server-world.mjs';

const CALL_MEMBER = 'org.matrix.msc3401.call.member';
const bobEntry = `[data-view=members] [data-member="${BOB}"]`;

/** A script that finds the channel list's entry of the channel named `name`. */
const channelNamed = (name) => `[...document.querySelectorAll('[data-server-channels] .brelk-channels__item')]
  .find((e) => e.querySelector('.brelk-channels__name')?.textContent.trim() === ${JSON.stringify(name)})`;

await runScenario('voice-moderation', async (lab) => {
  const { window, alice, bob, space } = await serverWithBob(lab, 'Voice Guild');
  const voiceRoom = async (name) => {
    const { room_id: room } = await alice.call('POST', '/createRoom', {
      name,
      preset: 'public_chat',
      creation_content: { type: 'org.zorv.brelk.voice' },
      power_level_content_override: { events: { [CALL_MEMBER]: 0 } },
    });
    await alice.call('PUT', `/rooms/${encodeURIComponent(space)}/state/m.space.child/${encodeURIComponent(room)}`, { via: ['localhost'] });
    await bob.call('POST', `/join/${encodeURIComponent(room)}`, {});
    return room;
  };
  const lounge = await voiceRoom('Lounge');
  const games = await voiceRoom('Games');
  const key = `_${BOB}_E2EDEV`;
  const callMember = (room, content) =>
    bob.call('PUT', `/rooms/${encodeURIComponent(room)}/state/${CALL_MEMBER}/${encodeURIComponent(key)}`, content);
  const inCall = () => ({
    application: 'm.call', call_id: '', scope: 'm.room', device_id: 'E2EDEV', created_ts: Date.now(), expires: 900000,
    'org.zorv.brelk': { muted: false, live: false, camera: false, joined: Date.now() },
  });
  await callMember(lounge, inCall());
  await window.until('bob under the lounge', `return !!${channelNamed('Lounge')}?.querySelector('[data-voice-member="${BOB}"]')`, 30_000);

  const openBobsMenu = async () => {
    await window.click('[data-server-channels] .brelk-channels__title');
    await window.until('bob in the members list', `return !!document.querySelector(${JSON.stringify(bobEntry)})`, 30_000);
    await window.run(`document.querySelector(${JSON.stringify(bobEntry)})
      .dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 400, clientY: 300 }))`);
  };
  const modRecord = () =>
    alice.call('GET', `/rooms/${encodeURIComponent(lounge)}/state/org.zorv.brelk.voice_mod/${encodeURIComponent(`u:${BOB}`)}`);
  const toastSays = (text) => `return [...document.querySelectorAll('.brelk-toast')].some((t) => t.textContent.includes(${JSON.stringify(text)}))`;

  await openBobsMenu();
  await clickMenuEntry(window, 'Disconnect');
  await window.until('the disconnect notice', toastSays('was disconnected'), 30_000);
  const disconnect = await modRecord();
  if (disconnect.action !== 'disconnect') throw new Error(`the record after the disconnect is ${JSON.stringify(disconnect)}`);

  await openBobsMenu();
  await clickMenuEntry(window, 'Games');
  await window.until('the move notice', toastSays('→ “Games”'), 30_000);
  const move = await modRecord();
  if (move.action !== 'move' || move.to !== games || move.to_name !== 'Games') throw new Error(`the record after the move is ${JSON.stringify(move)}`);
  await window.until('bob moving into games', `return !!${channelNamed('Games')}?.querySelector('[data-voice-moving="${BOB}"]')`, 10_000);

  // bob's client obeys: he leaves the lounge's call for the games' one.
  await callMember(lounge, {});
  await callMember(games, inCall());
  await window.until('bob in games, no longer moving', `const games = ${channelNamed('Games')};
    return !!games?.querySelector('[data-voice-member="${BOB}"]') && !games.querySelector('[data-voice-moving]')`, 30_000);
  await lab.close(window);
});
