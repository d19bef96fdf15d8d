// The one code request of the page: the code that seals a new entry's hidden fields, or the one that
// opens an entry's. Callers get the code, or null when the user cancels or a new request replaces theirs.

/** "set": a new code, typed twice. "open": the entry's code, tried by `check` before the dialog closes. */
export type CodeAsk = { mode: 'set'; label: string } | { mode: 'open'; label: string; check: (code: string) => Promise<boolean> };

export const MIN_CODE_LENGTH = 4;

export const codeLock = $state<{ ask: CodeAsk | null }>({ ask: null });
let answer: ((code: string | null) => void) | null = null;

export function askCode(ask: CodeAsk): Promise<string | null> {
  endCode(null);
  codeLock.ask = ask;
  return new Promise((resolve) => (answer = resolve));
}

export function endCode(code: string | null): void {
  const done = answer;
  answer = null;
  codeLock.ask = null;
  done?.(code);
}
