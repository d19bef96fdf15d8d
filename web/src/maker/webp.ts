// Animated WebP written by the page: the image chunks of still WebP files the browser encoded, put
// into a RIFF container with VP8X, ANIM and one ANMF chunk per frame.
export interface Chunk {
  name: string;
  data: Uint8Array;
}

const IMAGE_CHUNKS = new Set(['ALPH', 'VP8 ', 'VP8L']);
const ascii = (bytes: Uint8Array, at: number) => String.fromCharCode(...bytes.subarray(at, at + 4));
const u32 = (bytes: Uint8Array, at: number) => (bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (bytes[at + 3] << 24)) >>> 0;

/** The ALPH, "VP8 " and VP8L chunks of a still WebP file, after its 12-byte header. */
export function imageChunks(file: Uint8Array): Chunk[] {
  if (file.length < 12 || ascii(file, 0) !== 'RIFF' || ascii(file, 8) !== 'WEBP') throw new Error('not a WebP file');
  const chunks: Chunk[] = [];
  let at = 12;
  while (at + 8 <= file.length) {
    const name = ascii(file, at);
    const size = u32(file, at + 4);
    const end = at + 8 + size;
    if (end > file.length) throw new Error('cut WebP chunk');
    if (IMAGE_CHUNKS.has(name)) chunks.push({ name, data: file.slice(at + 8, end) });
    at = end + (size & 1);
  }
  return chunks;
}

/** Any ALPH or VP8L chunk means the picture may be transparent. */
export const hasTransparency = (chunks: readonly Chunk[]): boolean => chunks.some((c) => c.name === 'ALPH' || c.name === 'VP8L');

const padded = (n: number) => n + (n & 1);

function chunkBytes(name: string, data: Uint8Array): Uint8Array {
  const out = new Uint8Array(8 + padded(data.length));
  for (let i = 0; i < 4; i++) out[i] = name.charCodeAt(i);
  new DataView(out.buffer).setUint32(4, data.length, true);
  out.set(data, 8);
  return out;
}

function u24(out: Uint8Array, at: number, value: number) {
  out[at] = value & 0xff;
  out[at + 1] = (value >> 8) & 0xff;
  out[at + 2] = (value >> 16) & 0xff;
}

const concat = (parts: readonly Uint8Array[]) => {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
};

export interface AnimatedFrame {
  chunks: Chunk[];
  durationMs: number;
}

/** The animated file: canvas size, looping forever, each frame replacing the last without blending. */
export function animatedWebp(frames: readonly AnimatedFrame[], width: number, height: number): Uint8Array {
  const alpha = frames.some((f) => hasTransparency(f.chunks));
  const vp8x = new Uint8Array(10);
  vp8x[0] = 0x02 | (alpha ? 0x10 : 0);
  u24(vp8x, 4, width - 1);
  u24(vp8x, 7, height - 1);
  const anim = new Uint8Array(6); // background 0, loop count 0 = forever
  const body = [chunkBytes('VP8X', vp8x), chunkBytes('ANIM', anim)];
  for (const frame of frames) {
    const head = new Uint8Array(16);
    u24(head, 6, width - 1);
    u24(head, 9, height - 1);
    u24(head, 12, Math.round(frame.durationMs));
    head[15] = 2;
    body.push(chunkBytes('ANMF', concat([head, ...frame.chunks.map((c) => chunkBytes(c.name, c.data))])));
  }
  const content = concat(body);
  const header = new Uint8Array(12);
  header.set([0x52, 0x49, 0x46, 0x46]);
  new DataView(header.buffer).setUint32(4, 4 + content.length, true);
  header.set([0x57, 0x45, 0x42, 0x50], 8);
  return concat([header, content]);
}
