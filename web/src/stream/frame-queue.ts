// Decodes a view's pictures one at a time and always the newest: a picture that arrives while one is
// being decoded replaces any other still waiting, so a slow page skips pictures instead of falling behind.
export interface Picture {
  image: Blob;
  width: number;
  height: number;
}

export function createFrameQueue<T>(decode: (image: Blob) => Promise<T>, draw: (decoded: T, width: number, height: number) => void) {
  let waiting: Picture | null = null;
  let busy = false;
  let stopped = false;

  async function run(picture: Picture) {
    busy = true;
    let next: Picture | null = picture;
    while (next && !stopped) {
      const current: Picture = next;
      waiting = null;
      try {
        const decoded = await decode(current.image);
        if (!stopped) draw(decoded, current.width, current.height);
      } catch {
        // A picture that does not decode is skipped; the next one may.
      }
      next = waiting;
    }
    busy = false;
  }

  return {
    push(image: Blob, width: number, height: number) {
      if (stopped) return;
      const picture = { image, width, height };
      if (busy) waiting = picture;
      else void run(picture);
    },
    stop() {
      stopped = true;
      waiting = null;
    },
  };
}
