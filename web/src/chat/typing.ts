// The composer's typing notices: "typing" at most once every 4 s while the user types, "stopped" 5 s after
// the last keystroke, when the text is emptied and when the composer closes, each stop only after a
// "typing" went out. Only real rooms ("!", not the "!dm-" placeholders), and only when the user's privacy
// settings allow it.

export const TYPING_REPEAT_MS = 4000;
export const TYPING_IDLE_MS = 5000;

export interface TypingDeps {
  send: (roomId: string, on: boolean) => void;
  allowed: () => boolean;
  now: () => number;
  setTimer: (fn: () => void, ms: number) => unknown;
  clearTimer: (handle: unknown) => void;
}

export const typingRoom = (roomId: string) => roomId.startsWith('!') && !roomId.startsWith('!dm-');

export class TypingNotices {
  private lastOn = -Infinity;
  private active = false;
  private idle: unknown = null;

  constructor(
    private readonly roomId: string,
    private readonly deps: TypingDeps,
  ) {}

  /** The composer's text changed. */
  input(text: string): void {
    if (!typingRoom(this.roomId) || !this.deps.allowed()) return;
    if (!text) {
      this.stop();
      return;
    }
    const now = this.deps.now();
    if (!this.active || now - this.lastOn >= TYPING_REPEAT_MS) {
      this.active = true;
      this.lastOn = now;
      this.deps.send(this.roomId, true);
    }
    if (this.idle !== null) this.deps.clearTimer(this.idle);
    this.idle = this.deps.setTimer(() => this.stop(), TYPING_IDLE_MS);
  }

  /** The text was emptied, the message sent or the composer closed. */
  stop(): void {
    if (this.idle !== null) {
      this.deps.clearTimer(this.idle);
      this.idle = null;
    }
    if (!this.active) return;
    this.active = false;
    this.lastOn = -Infinity;
    this.deps.send(this.roomId, false);
  }
}
