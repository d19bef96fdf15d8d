// Alice and Bob, each in a program of their own: Alice attaches a picture in #general and sends it
// with a line of text; Bob's chat view shows the picture, loaded through the program, and the text.
// Usage (under dbus-run-session): node attachments.mjs <program> <homeserver double>
import { runScenario } from './program.mjs';

const ENTER = '\uE007';
const COMPOSER = '[data-view=chat] textarea[name=composer]';
// A 2 by 2 red PNG.
const PNG_BASE64 =
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEUlEQVR4nGP4z8DwnwGMgRQAH+4D/dJQfRoAAAAASUVORK5CYII=';

await runScenario('attachments', async (lab) => {
  const alice = await lab.openSignedIn('alice', 'demo', COMPOSER);
  const bobLab = await lab.person('bob');
  const bob = await bobLab.openSignedIn('bob', 'demo', COMPOSER);

  // The file goes in through the composer's file input, as the picker would put it there.
  await alice.run(`
    const bytes = Uint8Array.from(atob(${JSON.stringify(PNG_BASE64)}), (c) => c.charCodeAt(0));
    const input = document.querySelector('[data-view=chat] input[type=file][name=attach]');
    const list = new DataTransfer();
    list.items.add(new File([bytes], 'red-dot.png', { type: 'image/png' }));
    input.files = list.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));`);
  await alice.until('the picture in the tray', 'return !!document.querySelector(\'[data-view=chat] [data-tray-item="red-dot.png"]\')', 30_000);
  await alice.type(COMPOSER, `a red dot${ENTER}`);
  await alice.until('the tray emptied', 'return !document.querySelector("[data-view=chat] [data-tray]")', 30_000);

  const picture = await bob.until(
    'alice’s picture in bob’s chat view',
    `const row = [...document.querySelectorAll('[data-view=chat] [data-author="@alice:localhost"]')]
       .find((r) => r.querySelector('[data-attachment=image]') && r.dataset.messageId.startsWith('$'));
     const img = row?.querySelector('[data-attachment=image] img');
     return img && img.complete && img.naturalWidth === 2 && img.src.startsWith('data:image/png;base64,') ? row.dataset.messageId : null;`,
    60_000,
  );
  await bob.until(
    'the text after the picture',
    `const rows = [...document.querySelectorAll('[data-view=chat] [data-author="@alice:localhost"]')];
     const at = rows.findIndex((r) => r.dataset.messageId === ${JSON.stringify(picture)});
     return at >= 0 && rows.slice(at + 1).some((r) => r.querySelector('.brelk-msg__text, .brelk-msg__html')?.textContent === 'a red dot');`,
    30_000,
  );
  await lab.close(alice);
  await bobLab.close(bob);
});
