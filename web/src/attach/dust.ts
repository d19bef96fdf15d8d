// The moving dust over a spoiler: three seamless tiles of random dots, drawn once per page.
export const DUST_TILE = 256;
export const DUST_LAYERS = [
  { seed: 11, dots: 2700 },
  { seed: 77, dots: 2100 },
  { seed: 33, dots: 1500 },
] as const;
const MODULUS = 2_147_483_647;

/** The generator x ← x × 16807 mod 2³¹ − 1, as numbers in [0, 1). */
export function parkMiller(seed: number): () => number {
  let x = seed % MODULUS;
  if (x <= 0) x += MODULUS - 1;
  return () => {
    x = (x * 16807) % MODULUS;
    return x / MODULUS;
  };
}

export interface Dot {
  x: number;
  y: number;
  r: number;
  alpha: number;
}

export function dustDots(seed: number, count: number, tile = DUST_TILE): Dot[] {
  const next = parkMiller(seed);
  return Array.from({ length: count }, () => ({
    x: next() * tile,
    y: next() * tile,
    r: 0.45 + next() * 0.55,
    alpha: 0.35 + next() * 0.65,
  }));
}

/** Each dot at its place and shifted by one tile each way, so the tile repeats without seams. */
export function seamlessCopies(dot: Dot, tile = DUST_TILE): { x: number; y: number }[] {
  const out: { x: number; y: number }[] = [];
  for (const dx of [-tile, 0, tile]) for (const dy of [-tile, 0, tile]) out.push({ x: dot.x + dx, y: dot.y + dy });
  return out;
}

const tiles = new Map<string, string[]>();

/** The three tiles as image URLs for the theme, made once per page (double resolution). */
export function dustTiles(dark: boolean): string[] {
  const key = dark ? 'dark' : 'light';
  const made = tiles.get(key);
  if (made) return made;
  const urls: string[] = [];
  for (const layer of DUST_LAYERS) {
    const canvas = document.createElement('canvas');
    canvas.width = canvas.height = DUST_TILE * 2;
    const ctx = canvas.getContext('2d');
    if (!ctx) continue;
    ctx.scale(2, 2);
    for (const dot of dustDots(layer.seed, layer.dots)) {
      ctx.fillStyle = dark ? `rgba(235,238,245,${dot.alpha})` : `rgba(20,22,28,${dot.alpha})`;
      for (const at of seamlessCopies(dot)) {
        ctx.beginPath();
        ctx.arc(at.x, at.y, dot.r, 0, Math.PI * 2);
        ctx.fill();
      }
    }
    urls.push(canvas.toDataURL('image/png'));
  }
  tiles.set(key, urls);
  return urls;
}
