// A new user's second device is verified by comparing emoji: the user signs up in one program (which
// sets up the recovery key and the signing identity), signs in to a second program, asks for the
// check on its devices page, accepts it in the first window, sees the same emoji in the same order in
// both windows and confirms in both; both dialogs end verified and the second device lists itself as
// verified.
// Usage (under dbus-run-session): node verify-emoji.mjs <program> <homeserver double>
import { runScenario } from './program.mjs';

const USER = 'vera';
const PASSWORD = 'a long enough password';

const dialogIn = (state) => `return document.querySelector("[data-verify-state]")?.dataset.verifyState === ${JSON.stringify(state)};`;
const emojisShown = 'const grid = document.querySelector("[data-verify-state] [data-emojis]"); return grid && grid.dataset.emojis';

/** Clicks the verification dialog's button whose visible text is `text`. */
async function pressInDialog(window, text) {
  const pressed = await window.run(`
    const dialog = document.querySelector("[data-verify-state]")?.closest(".zorv-dialog");
    const button = [...(dialog?.querySelectorAll(".zorv-dialog__actions button") ?? [])].find((b) => b.textContent.trim() === ${JSON.stringify(text)});
    button?.click();
    return !!button;`);
  if (!pressed) throw new Error(`no “${text}” in the verification dialog`);
}

/** Waits until the devices page lists `device` as verified, opening the page anew while the signatures
 * of the finished check are still on their way. */
async function listedVerified(window, device, what) {
  const trust = `return document.querySelector('[data-page=devices] [data-device=${JSON.stringify(device)}] [data-trust]')?.dataset.trust === "verified";`;
  for (let attempt = 1; ; attempt++) {
    try {
      return await window.until(what, trust, 10_000);
    } catch (error) {
      if (attempt === 3) throw error;
      await window.run('location.search = "?scene=settings&page=devices&lang=en&again=" + Date.now()');
    }
  }
}

await runScenario('verify-emoji', async (lab) => {
  const first = await lab.open();
  await first.until('the sign-in form', 'return !!document.querySelector("[data-view=signIn][data-mode=login]")');
  await first.clickText('Create an account');
  await first.until('the account step', 'return !!document.querySelector("[data-mode=register] input[name=user]")');
  await first.type('[data-mode=register] input[name=user]', USER);
  await first.type('[data-mode=register] input[name=password]', PASSWORD);
  await first.clickText('Create');
  await first.until('the recovery key', 'return !!document.querySelector(".brelk-auth__key")?.textContent.trim()', 90_000);
  await first.clickText('Continue');
  await first.until('the signed-in view', 'return !document.querySelector("[data-view=signIn]") && !!document.querySelector(".brelk-rail")', 60_000);

  const secondLab = await lab.person('vera-laptop');
  const second = await secondLab.openSignedIn(USER, PASSWORD, '.brelk-rail');
  const secondDevice = await (async () => {
    await second.run('location.search = "?scene=settings&page=devices&lang=en"');
    return second.until('the second program’s own device', 'return document.querySelector("[data-page=devices] [data-current=true]")?.dataset.device', 30_000);
  })();
  await first.run('location.search = "?scene=settings&page=devices&lang=en"');
  await first.until('the first program’s devices page', 'return !!document.querySelector("[data-page=devices] [data-current=true]")', 30_000);

  // The second device asks; the first one is asked and accepts.
  await second.until('the unverified-device banner', 'return [...document.querySelectorAll("[data-page=devices] button")].some((b) => b.textContent.trim() === "Compare emoji")', 30_000);
  await second.clickText('Compare emoji');
  await first.until('the request in the first window', dialogIn('incoming'), 30_000);
  await pressInDialog(first, 'Accept');

  const shownFirst = await first.until('emoji in the first window', emojisShown, 30_000);
  const shownSecond = await second.until('emoji in the second window', emojisShown, 30_000);
  if (shownFirst !== shownSecond || shownFirst.split(',').length !== 7) {
    throw new Error(`the windows show different emoji: ${shownFirst} / ${shownSecond}`);
  }
  await pressInDialog(first, 'They match');
  await pressInDialog(second, 'They match');
  await first.until('the first dialog verified', dialogIn('done'), 30_000);
  await second.until('the second dialog verified', dialogIn('done'), 30_000);
  await pressInDialog(second, 'Done');
  await listedVerified(second, secondDevice, 'the second device listed as verified in its own window');
  await listedVerified(first, secondDevice, 'the second device listed as verified in the first window');

  await secondLab.close(second);
  await lab.close(first);
});
