// Long-poll puller of one frame mailbox: exactly one `brelk_frame` request open at a time.
import { invoke } from '../shell';

export type FrameHandler = (image: Blob, width: number, height: number) => void;

const RETRY_MS = 200;
const MAX_FAILURES = 20;

function asBytes(answer: unknown): Uint8Array | null {
  if (answer instanceof Uint8Array) return answer;
  if (answer instanceof ArrayBuffer) return new Uint8Array(answer);
  if (Array.isArray(answer)) return Uint8Array.from(answer as number[]);
  return null;
}

/** `onClosed` hears that the producer closed the mailbox: the stream or preview is over. */
export function pullFrames(mailbox: number, onFrame: FrameHandler, onClosed: () => void = () => {}): () => void {
  let stopped = false;
  let after = 0n;
  let failures = 0;

  const loop = async () => {
    while (!stopped) {
      try {
        const bytes = asBytes(await invoke('brelk_frame', { id: mailbox, after: Number(after) }));
        failures = 0;
        if (stopped) return;
        if (!bytes || bytes.length <= 16) continue;
        const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
        const width = view.getUint32(0, true);
        const height = view.getUint32(4, true);
        after = view.getBigUint64(8, true);
        const image = new Blob([bytes.slice(16)], { type: 'image/jpeg' });
        try {
          onFrame(image, width, height);
        } catch {
          // A viewer's fault must not stop the stream.
        }
      } catch (err) {
        if (String(err).includes('closed')) {
          if (!stopped) onClosed();
          return;
        }
        failures += 1;
        if (failures > MAX_FAILURES) return;
        await new Promise((resolve) => setTimeout(resolve, RETRY_MS));
      }
    }
  };
  void loop();

  return () => {
    if (stopped) return;
    stopped = true;
    invoke('brelk_frame_close', { id: mailbox }).catch(() => {});
  };
}
