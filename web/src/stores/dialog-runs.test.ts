import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setLang } from '../lib/lang.svelte';
import { dialogRuns } from './dialog-runs.svelte';
import { appState, toastState, type Dialog } from './state.svelte';
import { dismissToast } from './toasts';

type Rename = Extract<Dialog, { kind: 'channelRename' }>;
const rename = (name: string): Rename => ({ kind: 'channelRename', serverId: '!s', channelId: '!c', name });

/** A step that ends when the test says so. */
function held<T>() {
  let end!: { made: (value: T) => void; fail: (why: Error) => void };
  const step = () => new Promise<T>((made, fail) => (end = { made, fail }));
  return { step, end: () => end };
}

describe('the runs of a dialog', () => {
  let errors: string[];
  beforeEach(() => {
    setLang('en');
    errors = [];
  });
  afterEach(() => {
    for (const t of toastState.toasts) dismissToast(t.id);
    appState.dialog = null;
  });

  // The dialog still shown when its step ends, or another one opened meanwhile.
  it.each([
    { shownAtEnd: 'own', fails: false, dialog: null, error: '', toasts: [] },
    { shownAtEnd: 'other', fails: false, dialog: 'other', error: '', toasts: [] },
    { shownAtEnd: 'own', fails: true, dialog: 'own', error: 'boom', toasts: [] },
    { shownAtEnd: 'other', fails: true, dialog: 'other', error: '', toasts: ['Failed: boom'] },
  ])('a step that ends with $shownAtEnd shown and fails: $fails', async ({ shownAtEnd, fails, dialog, error, toasts }) => {
    const runs = dialogRuns<Rename>((text) => errors.push(text));
    appState.dialog = rename('own');
    // The page holds the dialog as the state gives it back.
    const own = appState.dialog as Rename;
    const { step, end } = held<string>();
    const made: string[] = [];
    const run = runs.run(own, step, (value) => made.push(value));
    if (shownAtEnd === 'other') appState.dialog = rename('other');

    expect(runs.busy(own)).toBe(true);
    if (fails) end().fail(new Error('boom'));
    else end().made('!new');
    await run;

    expect(appState.dialog === null ? null : appState.dialog === own ? 'own' : 'other').toBe(dialog);
    expect(errors.filter(Boolean).join()).toBe(error);
    expect(toastState.toasts.map((t) => t.text)).toEqual(toasts);
    expect(made).toEqual(fails ? [] : ['!new']);
    expect(runs.busy(own)).toBe(false);
  });

  it('holds up a second run of the same dialog, not a run of another', async () => {
    const runs = dialogRuns<Rename>(() => {});
    const [a, b] = [rename('a'), rename('b')];
    const [first, second] = [held<void>(), held<void>()];
    const started: string[] = [];
    const runA = runs.run(a, () => (started.push('a'), first.step()), () => {});
    await runs.run(a, () => (started.push('a again'), first.step()), () => {});
    const runB = runs.run(b, () => (started.push('b'), second.step()), () => {});
    expect([started, runs.busy(a), runs.busy(b)]).toEqual([['a', 'b'], true, true]);

    first.end().made();
    await runA;
    expect([runs.busy(a), runs.busy(b)]).toEqual([false, true]);
    second.end().made();
    await runB;
    expect(runs.busy(b)).toBe(false);
  });
});
