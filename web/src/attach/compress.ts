// Photo compression before sending: big photos are scaled to 2560 px and re-encoded as JPEG, which goes
// out only when it is smaller than the picked file.
export const PHOTO_MAX_SIDE = 2560;
export const PHOTO_QUALITY = 0.85;
const PNG_KEEP_BYTES = 1_500_000;
const OTHER_KEEP_BYTES = 1_000_000;

export interface PhotoFacts {
  type: string;
  size: number;
  width: number;
  height: number;
  /** Only asked of PNGs; a failed test counts as transparent. */
  transparent: () => boolean;
}

/** The photo goes out as it was picked. */
export function keepPhoto(p: PhotoFacts): boolean {
  if (p.type === 'image/png') return p.size < PNG_KEEP_BYTES || p.transparent();
  return p.size < OTHER_KEEP_BYTES && Math.max(p.width, p.height) <= PHOTO_MAX_SIDE;
}

/** The size scaled so that the longer side is at most `max`: never up, each side at least 1. */
export function fitWithin(width: number, height: number, max: number): { width: number; height: number } {
  const scale = Math.min(1, max / Math.max(width, height, 1));
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

/** Any alpha below 250 in RGBA pixels. */
export function hasTransparency(rgba: ArrayLike<number>): boolean {
  for (let i = 3; i < rgba.length; i += 4) if (rgba[i] < 250) return true;
  return false;
}

export const jpegName = (name: string): string => (/\.[^./]*$/.test(name) ? name.replace(/\.[^./]*$/, '.jpg') : `${name}.jpg`);

/** Compresses a picked photo in the page; any failure answers the picked file. */
export async function compressPhoto(file: File): Promise<File> {
  let bitmap: ImageBitmap;
  try {
    bitmap = await createImageBitmap(file, { imageOrientation: 'from-image' });
  } catch {
    return file;
  }
  try {
    const facts: PhotoFacts = {
      type: file.type,
      size: file.size,
      width: bitmap.width,
      height: bitmap.height,
      transparent: () => {
        try {
          const probe = canvasOf(48, 48);
          const ctx = probe.getContext('2d')!;
          ctx.drawImage(bitmap, 0, 0, 48, 48);
          return hasTransparency(ctx.getImageData(0, 0, 48, 48).data);
        } catch {
          return true;
        }
      },
    };
    if (keepPhoto(facts)) return file;
    const size = fitWithin(bitmap.width, bitmap.height, PHOTO_MAX_SIDE);
    const canvas = canvasOf(size.width, size.height);
    const ctx = canvas.getContext('2d')!;
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, size.width, size.height);
    ctx.imageSmoothingEnabled = true;
    ctx.imageSmoothingQuality = 'high';
    ctx.drawImage(bitmap, 0, 0, size.width, size.height);
    const blob = await new Promise<Blob | null>((done) => canvas.toBlob(done, 'image/jpeg', PHOTO_QUALITY));
    if (!blob || blob.size >= file.size) return file;
    return new File([blob], jpegName(file.name), { type: 'image/jpeg', lastModified: file.lastModified });
  } catch {
    return file;
  } finally {
    bitmap.close();
  }
}

function canvasOf(width: number, height: number): HTMLCanvasElement {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  return canvas;
}
