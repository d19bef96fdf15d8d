import type { Text } from '../lib/lang.svelte';

export interface ConfirmRequest {
  title: Text;
  message?: Text;
  accept?: Text;
  cancel?: Text;
  danger?: boolean;
}

export const confirmation = $state({ current: null as (ConfirmRequest & { id: number }) | null });

let nextId = 1;
const queue: Array<{ request: ConfirmRequest; resolve: (answer: boolean) => void }> = [];

function showHead() {
  const head = queue[0];
  confirmation.current = head ? { ...head.request, id: nextId++ } : null;
}

export function confirmDialog(request: ConfirmRequest): Promise<boolean> {
  return new Promise((resolve) => {
    queue.push({ request, resolve });
    if (!confirmation.current) showHead();
  });
}

/** Answers to a confirmation that is no longer current are ignored. */
export function answerConfirmation(id: number, answer: boolean): void {
  if (!confirmation.current || confirmation.current.id !== id) return;
  const done = queue.shift();
  showHead();
  done?.resolve(answer);
}

export function cancelConfirmations(): void {
  confirmation.current = null;
  for (const { resolve } of queue.splice(0)) resolve(false);
}
