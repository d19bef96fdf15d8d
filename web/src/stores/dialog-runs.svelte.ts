// The changes a component's dialogs have under way. Each run belongs to the dialog it started from: a dialog
// opened meanwhile (a shortcut, a link) is neither held up by it nor closed or given its error when it ends.
import { errorText } from '../lib/errors';
import { tr } from '../lib/lang.svelte';
import { appState, type Dialog } from './state.svelte';
import { showToast } from './toasts';

export interface DialogRuns<D extends Dialog> {
  /** Whether a change started from this dialog is still under way. */
  busy(dialog: D | null): boolean;
  /**
   * Runs `step` for `dialog`, unless it has one under way. When the step succeeds the dialog closes if it is
   * still shown and `after` gets what the step made; a failure goes to the dialog while it is shown, else to
   * a toast.
   */
  run<T>(dialog: D | null, step: () => Promise<T>, after: (made: T) => void): Promise<void>;
}

/** `showError` shows a text in the dialog now shown; an empty text takes the last one away. */
export function dialogRuns<D extends Dialog>(showError: (text: string) => void): DialogRuns<D> {
  let running = $state.raw<readonly D[]>([]);
  return {
    busy: (dialog) => dialog !== null && running.includes(dialog),
    async run(dialog, step, after) {
      if (!dialog || running.includes(dialog)) return;
      running = [...running, dialog];
      showError('');
      try {
        const made = await step();
        if (appState.dialog === dialog) appState.dialog = null;
        after(made);
      } catch (failure) {
        if (appState.dialog === dialog) showError(errorText(failure));
        else showToast('error', tr('Не получилось: ', 'Failed: ') + errorText(failure));
      } finally {
        running = running.filter((d) => d !== dialog);
      }
    },
  };
}
