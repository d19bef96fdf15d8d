// Alice signs in with her password in the real window and joins the demo voice channel; the program then
// crashes (a segfault) in the call, and later is killed outright at the channel list. Each next start
// signs her in again from the saved session, without the sign-in form.
// Usage (under dbus-run-session, with the test sound server):
//   node crash-restart.mjs <program> <homeserver double> <media-server double>
import { runScenario } from './program.mjs';
import { joinLounge, lounge } from './lounge.mjs';

const signedIn = 'return !document.querySelector("[data-view=signIn]") && !!document.querySelector(".brelk-rail [data-server]")';

/** Starts the program again after `signal` ended it; the saved session signs the user in. */
async function restartAfter(lab, signal) {
  await lab.crash(signal);
  const window = await lab.open();
  await window.until(`the session restored after ${signal}`, signedIn);
  if (await window.run('return !!document.querySelector("[data-view=signIn]")')) {
    throw new Error(`after ${signal} the program asked to sign in again`);
  }
  return window;
}

await runScenario(
  'crash-restart',
  async (lab) => {
    let window = await lab.openSignedIn('alice', 'demo');
    await lab.reloadPage(window, '', '?lang=en');
    await joinLounge(window);
    window = await restartAfter(lab, 'SIGSEGV');
    window = await restartAfter(lab, 'SIGKILL');
    await lab.close(window);
  },
  { media: true },
);
