// The time-out length last chosen in this page's life; the dialog opens with it.
export const DEFAULT_TIMEOUT_MINUTES = 10;
export const lastTimeoutChoice = $state({ minutes: DEFAULT_TIMEOUT_MINUTES });
