// The slider's throttle (one call per 100 ms, the newest value wins) and echo guard.
export const THROTTLE_MS = 100;
export const ECHO_GUARD_MS = 1500;

export class SliderFeed {
  private lastCall = -Infinity;
  private lastChange = -Infinity;
  private pending: { value: number; timer: ReturnType<typeof setTimeout> } | null = null;
  pointerDown = false;

  constructor(
    private send: (value: number) => void,
    private now: () => number = () => Date.now(),
  ) {}

  input(value: number): void {
    this.lastChange = this.now();
    const since = this.lastChange - this.lastCall;
    if (since > THROTTLE_MS && !this.pending) {
      this.fire(value);
      return;
    }
    if (this.pending) {
      this.pending.value = value;
      return;
    }
    const timer = setTimeout(() => {
      const v = this.pending!.value;
      this.pending = null;
      this.fire(v);
    }, THROTTLE_MS);
    this.pending = { value, timer };
  }

  /** Release: a pending call is dropped and the final value is sent. */
  commit(value: number): void {
    if (this.pending) clearTimeout(this.pending.timer);
    this.pending = null;
    this.lastChange = this.now();
    this.fire(value);
  }

  /** Outside values are ignored while dragging and for a while after our own change. */
  acceptsOutside(): boolean {
    return !this.pointerDown && this.now() - this.lastChange >= ECHO_GUARD_MS;
  }

  private fire(value: number) {
    this.lastCall = this.now();
    this.send(value);
  }

  dispose() {
    if (this.pending) clearTimeout(this.pending.timer);
    this.pending = null;
  }
}

export const fillPercent = (value: number, min: number, max: number) =>
  ((value - min) / (max - min === 0 ? 1 : max - min)) * 100;
